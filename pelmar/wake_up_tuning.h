// How the transmit thread asks the kernel for punctual wake-ups: timers
// without slack and, where the system grants it, a real-time priority. The
// program's one place that sets scheduling; nothing depends on either.
#pragma once

namespace pelmar {

struct WakeUpTuning {
    bool exactTimers = true;     // timer slack of 1 ns instead of the kernel's 50 µs
    int realtimePriority = 10;   // SCHED_FIFO priority, lowered to RLIMIT_RTPRIO; 0: none
    bool operator==(const WakeUpTuning&) const = default;
};

// Applies `tuning` to the calling thread as far as the system allows.
void tuneWakeUps(const WakeUpTuning& tuning);

}  // namespace pelmar
