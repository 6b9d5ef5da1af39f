// SPDX-License-Identifier: GPL-3.0-or-later
// The warning text for the clock's state; see clock_sync.h.
#include "engine/clock_sync.h"

#include <cmath>
#include <cstdio>

namespace pelmar {

std::string clockWarning(const ClockSyncReading& reading) {
    if (!reading.known) return "Clock state unknown";
    if (!reading.synchronised) return "Clock not synchronised";
    if (!(reading.estimatedErrorSeconds <= wsprClockErrorLimitSeconds)) {
        char buffer[48];
        // Rounded up, so a warning never reads as if within the limit.
        std::snprintf(buffer, sizeof buffer, "Clock error %.1f s", std::ceil(reading.estimatedErrorSeconds * 10) / 10);
        return buffer;
    }
    return {};
}

}  // namespace pelmar
