// SPDX-License-Identifier: GPL-3.0-or-later
// VALDRIM's terminal on Windows: the console.
#include "valdrim/terminal/console_terminal_win32.h"
#include "valdrim/terminal/terminal.h"

namespace valdrim {

std::optional<std::string> unusableTerminal() { return ConsoleTerminal::unusableConsole(); }

std::unique_ptr<Device> openTerminal(std::unique_ptr<serial::SerialPort> line) {
    return std::make_unique<ConsoleTerminal>(std::move(line));
}

const char* defaultStationFolderText() { return "%APPDATA%\\dds-lf-exciter"; }

}  // namespace valdrim
