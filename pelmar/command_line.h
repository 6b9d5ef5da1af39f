// Pelmar's command line: the common options only (-C DIR, --help, --version).
// The window's main() hands argv to exciter::handleCommandLine with this first.
#pragma once

#include "common/command_line.h"

namespace pelmar {

inline const exciter::ProgramSpec commandLine{
    "pelmar",
    "Pelmar, the window controller of the DDS LF exciter: it keys the exciter in\n"
    "real time in ASK, FSK or dual-shift Morse, multi-tone Hellschreiber or MFSK,\n"
    "from typed text or a stored message sent over and over. It reads JUV.SET in\n"
    "the station folder and opens the serial port named there: the folder given by\n"
    "-C, else the current folder when it has a JUV.SET, else\n"
    "$XDG_CONFIG_HOME/dds-lf-exciter (~/.config/dds-lf-exciter), made with the\n"
    "example setup file the first time.\n",
    {}};

}  // namespace pelmar
