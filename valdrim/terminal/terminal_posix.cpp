// SPDX-License-Identifier: GPL-3.0-or-later
// VALDRIM's terminal on POSIX: the ncursesw one.
#include "valdrim/terminal/curses_terminal.h"
#include "valdrim/terminal/terminal.h"

namespace valdrim {

std::optional<std::string> unusableTerminal() { return CursesTerminal::unusableTerminal(); }

std::unique_ptr<Device> openTerminal(std::unique_ptr<serial::SerialPort> line) {
    return std::make_unique<CursesTerminal>(std::move(line));
}

const char* defaultStationFolderText() {
    return "$XDG_CONFIG_HOME/dds-lf-exciter (~/.config/dds-lf-exciter)";
}

}  // namespace valdrim
