// SPDX-License-Identifier: GPL-3.0-or-later
// What Pelmar says, on stderr and in its log box, when the setup file or the
// serial port cannot be had: which file or port, why, and the fix where one
// is known. The comms label keeps its short text; these give the reason.
#pragma once

#include <string>

#include "common/setup_file.h"
#include "serial/serial_port.h"

namespace pelmar {

// "JUV.SET in /home/op: File not found (No such file or directory)".
std::string setupNotice(const std::string& folder, const exciter::LoadedSetupFile& loaded);

// "cannot open the serial port /dev/ttyUSB0: access to the port is denied; ...".
std::string portNotice(const std::string& portName, serial::OpenStatus status);

}  // namespace pelmar
