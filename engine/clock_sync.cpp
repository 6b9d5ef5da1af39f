// SPDX-License-Identifier: GPL-3.0-or-later
// The warning text for the clock's state, and what the Windows time
// service's state means for it; see clock_sync.h.
#include "engine/clock_sync.h"

#include <algorithm>
#include <cctype>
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

ClockSyncReading timeServiceReading(const TimeServiceState& service) {
    ClockSyncReading reading;
    reading.known = service.found;
    std::string type = service.syncType;
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    // A stopped service, or one told to take the time from nowhere, keeps nothing.
    reading.synchronised = service.found && service.running && !type.empty() && type != "nosync";
    return reading;
}

}  // namespace pelmar
