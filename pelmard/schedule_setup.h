// SCHEDULE.TXT in the station folder as pelmard takes it: read and checked
// against the setup file, its refusal as log lines; and `--plan`, the
// preview printed from now or from the fixed clock of PELMAR_UTC_NOW.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/setup_file.h"
#include "schedule/schedule_file.h"

namespace pelmard {

inline constexpr const char* utcNowVariable = "PELMAR_UTC_NOW";

struct LoadedSchedule {
    bool present = false;                       // the file is there
    std::optional<schedule::Schedule> schedule; // read and checked, with no error
    std::vector<std::string> errors;            // "line 4: ..." each, or why it could not be read
};

LoadedSchedule loadSchedule(const exciter::SetupFile& setup);

// `pelmard --plan HOURS`: 0 when printed, 2 when the schedule (or the fixed clock) is refused.
int printPlan(int hours);

}  // namespace pelmard
