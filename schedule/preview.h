// SPDX-License-Identifier: GPL-3.0-or-later
// What the station will key over the next hours: the planner stepped on
// simulated UTC, each of its actions taking the time it would on air, and
// the result as lines of text for `--plan`. Pure.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "schedule/planner.h"

namespace schedule {

inline constexpr std::chrono::hours defaultPlanHours{24};

struct PlanEvent {
    enum class Kind {
        entry,       // an entry's preset and source taken up (end: its window's end)
        standBy,     // nothing in force: carrier off (end: the next window's opening, or max)
        frame,       // one slot frame
        messageRun,  // characters of a repeating message, up to an ID or the window's end
        id,          // the Morse identification
    };
    Kind kind = Kind::standBy;
    UtcTime start{};
    UtcTime end{};
    int entry = -1;
    int characters = 0;     // messageRun: how many
    std::string text;       // frame, messageRun: the source; id: its text; standBy: why
};

// Every action from `from` until `span` has passed (the last one may run past it).
std::vector<PlanEvent> simulatePlan(const Schedule& schedule, const exciter::SetupFile& setup, UtcTime from,
                                    KeyingDuration span, StationState state = {});

// One line per event: "2026-12-25 20:00:01  WSPR frame ..." with times in UTC.
std::string renderPlan(const Schedule& schedule, const exciter::SetupFile& setup, UtcTime from,
                       std::chrono::hours hours = defaultPlanHours);

}  // namespace schedule
