// SPDX-License-Identifier: GPL-3.0-or-later
// SCHEDULE.TXT in the station folder as both faces take it: read whole
// (bounded) and checked against the setup file; the errors as the log says them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/setup_file.h"
#include "schedule/schedule_file.h"

namespace pelmar {

struct LoadedSchedule {
    bool present = false;                        // the file is there
    std::optional<schedule::Schedule> schedule;  // read and checked, with no error
    // Each said after the file's name: "line 4: ...", or why it could not be
    // read ("is a FIFO, not a regular file").
    std::vector<std::string> errors;
};

// From the current folder, which is the station folder.
LoadedSchedule loadSchedule(const exciter::SetupFile& setup);

}  // namespace pelmar
