// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the setup file's and the serial port's failures.
#include "engine/start_notices.h"

#include <algorithm>

#include "common/message_text.h"
#include "common/station_folder.h"

namespace pelmar {

std::string setupNotice(const std::string& folder, const exciter::LoadedSetupFile& loaded) {
    return exciter::setupFileProblem(folder, loaded.error, loaded.detail) +
           "; the dialog shows no station until it is there (Edit setup file)";
}

std::string portNotice(const std::string& portName, serial::OpenStatus status) {
    std::string port = exciter::escapedForMessage(portName);
    // A port number is said as the COM port it names and the device behind it;
    // that device's path is made from the number, so it is shown as it stands
    // (escaping would double a Windows path's backslashes).
    const auto first = portName.find_first_not_of(' '), last = portName.find_last_not_of(' ');
    const std::string number = first == std::string::npos ? "" : portName.substr(first, last - first + 1);
    const bool isNumber =
        !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (const auto device = serial::devicePathForPortField(portName); isNumber && device)
        port = "COM" + number + " (" + *device + ")";
    std::string text = "cannot open the serial port " + port + ": " + serial::describe(status);
    // The one failure a user fixes alone: serial devices belong to the group dialout.
    if (status == serial::OpenStatus::accessDenied)
        text += "; add yourself to the group dialout (sudo adduser $USER dialout), then log out and in again";
    return text;
}

}  // namespace pelmar
