// SPDX-License-Identifier: GPL-3.0-or-later
// How the transmit thread asks the kernel for punctual wake-ups: timers
// without slack, where the system grants them a real-time priority and a CPU
// wake-up latency request. The program's one place that sets scheduling;
// nothing depends on any of them.
#pragma once

#include "engine/wake_up_latency.h"

namespace pelmar {

struct WakeUpTuning {
    bool exactTimers = true;     // timer slack of 1 ns instead of the kernel's 50 µs
    int realtimePriority = 10;   // SCHED_FIFO priority, lowered to RLIMIT_RTPRIO; 0: none
    LatencyPlan latency{};       // when the thread holds its wake-up latency request
    bool operator==(const WakeUpTuning&) const = default;
};

// Applies `tuning` to the calling thread as far as the system allows.
void tuneWakeUps(const WakeUpTuning& tuning);

}  // namespace pelmar
