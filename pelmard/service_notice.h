// SPDX-License-Identifier: GPL-3.0-or-later
// Telling the service manager where pelmard stands (READY=1, RELOADING=1,
// STOPPING=1, STATUS=...): systemd's sd_notify where libsystemd is built in,
// nothing otherwise; CMake picks the file. Without NOTIFY_SOCKET it does nothing.
#pragma once

#include <string>

namespace pelmard {

void notifyServiceManager(const std::string& state);

}  // namespace pelmard
