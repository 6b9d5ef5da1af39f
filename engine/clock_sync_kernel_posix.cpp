// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's clock discipline, read with adjtimex and no mode bits set (so
// nothing is changed and no privilege is needed): the only place that
// includes <sys/timex.h>.
#include <sys/timex.h>

#include "engine/clock_sync.h"

namespace pelmar {

ClockSyncReading KernelClockSync::read() {
    struct timex state = {};
    const int clockState = ::adjtimex(&state);
    if (clockState == -1) return {};
    ClockSyncReading reading;
    reading.known = true;
    reading.synchronised = clockState != TIME_ERROR && (state.status & STA_UNSYNC) == 0;
    reading.estimatedErrorSeconds = static_cast<double>(state.esterror) / 1e6;  // microseconds
    return reading;
}

}  // namespace pelmar
