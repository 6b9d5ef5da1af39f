// SPDX-License-Identifier: GPL-3.0-or-later
// What the program's text window (the setup editor, the file viewer) says,
// the same in every window: its title, its status line, and its questions.
// No toolkit here.
#pragma once

#include <string>
#include <vector>

#include "pelmar/text_file.h"
#include "serial/port_list.h"

namespace pelmar {

enum class TextWindowMode { view, edit };

// What could not be read, or not whole, is never overwritten: shown only.
TextWindowMode shownMode(const TextFile& file, TextWindowMode asked);
// "*JUV.SET - Pelmar" while changed; " (read only)" after the name when viewed.
std::string textWindowTitle(const std::string& name, bool modified, TextWindowMode mode);
// The status line once the file at `path` (named `name`, in `folder`) is
// loaded, and after it what the setup's port field can name here.
std::string textWindowStatus(const TextFile& file, TextWindowMode mode, const std::string& path,
                             const std::string& name, const std::string& folder,
                             const std::vector<serial::PortEntry>& ports);
// "Serial ports here: 1 = /dev/ttyS0, /dev/ttyUSB0." (a field that is the device itself named once).
std::string serialPortsText(const std::vector<serial::PortEntry>& ports);
// The questions and the failure, each with the file's name in it.
std::string narrowingQuestion(const std::string& name);  // saving would write "?" for some characters
std::string keepChangesQuestion(const std::string& name);
std::string notSavedText(const std::string& name, const std::string& error);

}  // namespace pelmar
