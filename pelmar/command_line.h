// Pelmar's command line: the common options (-C DIR, --help, --version) and
// --schedule.
// The window's main() hands argv to exciter::handleCommandLine with this first.
#pragma once

#include "common/command_line.h"

namespace pelmar {

inline const exciter::OptionSpec scheduleOption[] = {
    {"schedule", 0, nullptr, "key by SCHEDULE.TXT in the station folder; a user's action holds until the next entry"},
};

inline const exciter::ProgramSpec commandLine{
    "pelmar",
    "Pelmar, the window controller of the DDS LF exciter: it keys the exciter in\n"
    "real time in ASK, FSK or dual-shift Morse, multi-tone Hellschreiber or MFSK,\n"
    "and sends WSPR beacon frames on the two-minute UTC slot, from typed text or a\n"
    "stored message sent over and over. It reads JUV.SET in the station folder and\n"
    "opens the serial port named there: the folder given by -C, else the current\n"
    "folder when it has a JUV.SET, else $XDG_CONFIG_HOME/dds-lf-exciter\n"
    "(~/.config/dds-lf-exciter), made with the example setup file the first time.\n",
    scheduleOption};

}  // namespace pelmar
