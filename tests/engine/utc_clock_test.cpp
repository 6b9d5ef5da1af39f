// SPDX-License-Identifier: GPL-3.0-or-later
// UTC injected into a keying clock: set at a chosen moment, it moves only as
// the keying clock moves, so a slot's start lands where the schedule put it.
#include "engine/utc_clock.h"

#include <gtest/gtest.h>

#include "common/setup_file.h"
#include "keying/wspr_schedule.h"

namespace pelmar {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(InjectedUtc, FollowsTheKeyingClockToTheSlotItWasCarriedTo) {
    const UtcTime at = UtcTime(sys_days{2026y / 3 / 14}) + hours(10) + minutes(1) + seconds(36) + 600ms;
    ManualClock keying;
    InjectedUtcClock clock(keying, at);
    EXPECT_EQ(clock.utcNow(), at);
    const UtcTime start = keying::nextWsprStart(clock.utcNow(), exciter::defaultWsprDutyCycle);
    const Clock::time_point anchor = keying::onKeyingClock(start, clock.utcNow(), clock.now());
    EXPECT_EQ(anchor - keying.now(), 24400ms);
    keying.advanceTo(anchor);
    EXPECT_EQ(clock.utcNow(), start);
}

}  // namespace
}  // namespace pelmar
