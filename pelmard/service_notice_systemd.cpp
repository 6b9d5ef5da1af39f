// SPDX-License-Identifier: GPL-3.0-or-later
// The service manager's notices through libsystemd.
#include <systemd/sd-daemon.h>

#include "pelmard/service_notice.h"

namespace pelmard {

void notifyServiceManager(const std::string& state) { sd_notify(0, state.c_str()); }

}  // namespace pelmard
