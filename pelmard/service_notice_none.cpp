// SPDX-License-Identifier: GPL-3.0-or-later
// Built without libsystemd: no service manager is told anything.
#include "pelmard/service_notice.h"

namespace pelmard {

void notifyServiceManager(const std::string&) {}

}  // namespace pelmard
