// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's terminal for VALDRIM's start: ncursesw on POSIX
// (terminal_posix.cpp), the console on Windows (terminal_win32.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "serial/serial_port.h"
#include "valdrim/device.h"

namespace valdrim {

// Why this terminal cannot show the screen; nothing when it can. Touches
// nothing, so it can be asked before the port is opened.
std::optional<std::string> unusableTerminal();

// Takes over the terminal (std::runtime_error when it cannot) with the line
// behind it; destroying the device gives the terminal back and closes the line.
std::unique_ptr<Device> openTerminal(std::unique_ptr<serial::SerialPort> line);

// Where the station folder is when none is named, for the usage text.
const char* defaultStationFolderText();

}  // namespace valdrim
