// SPDX-License-Identifier: GPL-3.0-or-later
// Timer slack through prctl, the priority through pthread_setschedparam within
// RLIMIT_RTPRIO (a limits.d line for the dialout group grants it, as for audio
// programs), the CPU through the pinning; a refusal leaves the thread as it was.
#include "engine/wake_up_tuning.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>

namespace pelmar {
namespace {

bool setFifo(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return priority > 0 && ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace

void tuneWakeUps(const WakeUpTuning& tuning, std::optional<int> cpu) {
    if (cpu) pinCallingThread(*cpu);
    if (tuning.exactTimers) ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    if (tuning.realtimePriority <= 0) return;
    const int wanted = std::min(tuning.realtimePriority, ::sched_get_priority_max(SCHED_FIFO));
    rlimit limit{};
    const int allowed = ::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, wanted))
                            : wanted;
    // A privileged process may go beyond its limit; everyone else gets what the limit allows.
    if (!setFifo(wanted) && allowed < wanted) setFifo(allowed);
}

}  // namespace pelmar
