// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the exciter's serial line from the DOS-style device text
// "com<port>:<baud>,N,8,1,CS0,DS0" through serial/: the port field as the
// setup file gives it, the baud rate as an integer, no CTS or DSR wait.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serial/serial_port.h"

namespace valdrim {

struct DeviceText {
    std::string portField;
    long baudRate = 0;
};

// Nothing when the text is not of that form or the baud rate is not a whole
// positive number.
std::optional<DeviceText> parseDeviceText(std::string_view text);

struct LineOpening {
    std::unique_ptr<serial::SerialPort> port;  // set on success
    std::string error;                          // "Bad file name" or "Device unavailable"
    std::string detail;                         // what exactly went wrong, for the operator
};

LineOpening openExciterLine(std::string_view deviceText);

}  // namespace valdrim
