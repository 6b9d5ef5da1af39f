// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the setup file's and the serial port's failures.
#include "engine/start_notices.h"

#include "common/message_text.h"
#include "common/station_folder.h"

namespace pelmar {

std::string setupNotice(const std::string& folder, const exciter::LoadedSetupFile& loaded) {
    return exciter::setupFileProblem(folder, loaded.error, loaded.detail) +
           "; the dialog shows no station until it is there (Edit setup file)";
}

std::string portNotice(const std::string& portName, serial::OpenStatus status) {
    std::string port = exciter::escapedForMessage(portName);
    if (const auto device = serial::devicePathForPortField(portName); device && *device != portName)
        port = "COM" + port + " (" + exciter::escapedForMessage(*device) + ")";
    std::string text = "cannot open the serial port " + port + ": " + serial::describe(status);
    // The one failure a user fixes alone: serial devices belong to the group dialout.
    if (status == serial::OpenStatus::accessDenied)
        text += "; add yourself to the group dialout (sudo adduser $USER dialout), then log out and in again";
    return text;
}

}  // namespace pelmar
