// SPDX-License-Identifier: GPL-3.0-or-later
// How the transmit thread asks the kernel for punctual wake-ups: timers
// without slack, where the system grants them a real-time priority, a CPU of
// its own to key on and a wake-up latency request on that CPU (or, where its
// file is not ours, on the whole machine). The program's one place that sets
// scheduling; nothing depends on any of them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/latency_request.h"
#include "engine/wake_up_latency.h"

namespace pelmar {

struct WakeUpTuning {
    bool exactTimers = true;     // timer slack of 1 ns instead of the kernel's 50 µs
    int realtimePriority = 10;   // SCHED_FIFO priority, lowered to RLIMIT_RTPRIO; 0: none
    LatencyPlan latency{};       // when the thread holds its wake-up latency request
    bool pin = false;            // keys on one CPU, whose wake-up latency alone is then asked for (the programs: on)
    std::optional<int> keyingCpu;  // --keying-cpu; none: the last online CPU this process may use
    bool operator==(const WakeUpTuning&) const = default;
};

// What was chosen at start, for the log.
struct WakeUpNotices {
    std::string cpuWarning;  // the CPU asked for could not be had (empty: it could, or none was asked)
    std::string latency;     // which wake-up latency request is in force (empty: the caller gave one)
};

struct WakeUpStart {
    std::optional<int> cpu;  // where the thread is pinned
    std::unique_ptr<LatencyRequest> request;
    WakeUpNotices notices;
};

// Chooses the CPU and the request before the thread starts; a `given` request
// is taken as it is (tests, the benchmark).
WakeUpStart prepareWakeUps(const WakeUpTuning& tuning, std::unique_ptr<LatencyRequest> given,
                           const LatencyPaths& paths = {});

// Applies `tuning` to the calling thread as far as the system allows, pinned to `cpu` if given.
void tuneWakeUps(const WakeUpTuning& tuning, std::optional<int> cpu);

}  // namespace pelmar
