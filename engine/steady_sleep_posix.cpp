// SPDX-License-Identifier: GPL-3.0-or-later
// The monotonic clock's sleep on POSIX systems: the condition variable's
// timed wait, whose timer the kernel fires to the microsecond (with the
// transmit thread's slack taken away, see wake_up_tuning.h).
#include "engine/clock.h"

namespace pelmar {

void SteadyClock::sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline) {
    cv.wait_until(lock, deadline);
}

}  // namespace pelmar
