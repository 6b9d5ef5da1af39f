// SPDX-License-Identifier: GPL-3.0-or-later
// The clock check: the warning for each state of the kernel's clock and of
// the Windows time service, and the kernel read itself (adjtimex with no mode
// bits: a query, never a change).
#include "engine/clock_sync.h"

#include <gtest/gtest.h>

namespace pelmar {
namespace {

TEST(ClockSync, WarnsUnlessSynchronisedWithinTheLimit) {
    struct Case { ClockSyncReading reading; const char* warning; } cases[] = {
        {{false, false, 0}, "Clock state unknown"},
        {{true, false, 0.001}, "Clock not synchronised"},  // the flag stands, whatever the estimate
        {{true, true, 0.004}, ""},
        {{true, true, 1.0}, ""},
        {{true, true, 1.01}, "Clock error 1.1 s"},  // rounded up, never shown as within the limit
        {{true, true, 2.5}, "Clock error 2.5 s"},
        {{true, true, 16.0}, "Clock error 16.0 s"},
    };
    for (const auto& c : cases) {
        FixedClockSync source(c.reading);
        EXPECT_EQ(clockWarning(source.read()), c.warning) << c.reading.estimatedErrorSeconds;
    }
}

TEST(ClockSync, TheWindowsTimeServiceKeepsTheClockOnlyRunningWithASource) {
    struct Case { TimeServiceState service; const char* warning; } cases[] = {
        {{false, false, ""}, "Clock state unknown"},
        {{true, false, "NTP"}, "Clock not synchronised"},
        {{true, true, "NoSync"}, "Clock not synchronised"},
        {{true, true, "nosync"}, "Clock not synchronised"},
        {{true, true, ""}, "Clock not synchronised"},   // no source configured
        {{true, true, "NTP"}, ""},
        {{true, true, "NT5DS"}, ""},
        {{true, true, "AllSync"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clockWarning(timeServiceReading(c.service)), c.warning)
            << c.service.found << c.service.running << " " << c.service.syncType;
}

TEST(ClockSync, KernelStateIsReadable) {
    ClockSyncReading reading = KernelClockSync().read();
    EXPECT_TRUE(reading.known);
}

}  // namespace
}  // namespace pelmar
