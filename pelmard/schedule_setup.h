// SPDX-License-Identifier: GPL-3.0-or-later
// SCHEDULE.TXT in the station folder as pelmard takes it: read and checked
// against the setup file, its refusal as log lines; and `--plan`, the
// preview printed from now or from the fixed clock of PELMAR_UTC_NOW.
#pragma once

#include "engine/schedule_load.h"

namespace pelmard {

inline constexpr const char* utcNowVariable = "PELMAR_UTC_NOW";

using pelmar::LoadedSchedule;
using pelmar::loadSchedule;

// `pelmard --plan HOURS`: 0 when printed, 2 when the schedule (or the fixed clock) is refused.
int printPlan(int hours);

}  // namespace pelmard
