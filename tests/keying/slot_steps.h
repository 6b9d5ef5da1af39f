// SPDX-License-Identifier: GPL-3.0-or-later
// Steps a slot frame's keyer as a pump would, for the WSPR and FST4W tests:
// every wait lands on its deadline (one of them late, if asked), everything
// else is recorded with its time from the frame's start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keying/slot_frame.h"

namespace keying {

struct Timed {
    KeyingDuration at;  // from the frame's start
    SlotStep::Kind kind;
    std::string text;
};

// The wait numbered `lateAt` ends `late` after its deadline.
inline std::vector<Timed> run(SlotFrameKeyer& keyer, KeyingTime now, std::int32_t shift, int lateAt = -1,
                              KeyingDuration late = {}) {
    std::vector<Timed> steps;
    int waits = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        SlotStep step = keyer.next(now, shift);
        if (step.kind == SlotStep::Kind::done) return steps;
        if (step.kind == SlotStep::Kind::waitUntil) {
            EXPECT_GT(step.deadline, now) << "a wait that does not move time";
            now = step.deadline + (waits++ == lateAt ? late : KeyingDuration{});
        } else {
            steps.push_back({now - keyer.startsAt(), step.kind, step.text});
        }
    }
    ADD_FAILURE() << "the frame never ended";
    return steps;
}

}  // namespace keying
