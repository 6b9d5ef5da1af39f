// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own text window on Win32, in place of Notepad: a file from
// the station folder shown read-only, or edited with Save (Ctrl+S) and Close
// (Ctrl+W), a mark in the title while there are unsaved changes and a
// question before they are thrown away. Saving is atomic (pelmar/text_file):
// the old file stays whole when the new one cannot be written.
#pragma once

#include <string>

#include "pelmar/text_window_texts.h"
#include "pelmar/win32/message_loop.h"

namespace pelmar::win32 {

// Opens a window of its own and returns at once; it goes when closed.
void openTextWindow(const std::string& path, TextWindowMode mode, MessageLoop& loop);
// Opens one and runs it until closed (true), or until the program ends (false).
bool runTextWindow(const std::string& path, TextWindowMode mode, MessageLoop& loop);

}  // namespace pelmar::win32
