// SPDX-License-Identifier: GPL-3.0-or-later
// Punctual wake-ups on Windows: the transmit thread at
// THREAD_PRIORITY_TIME_CRITICAL where a real-time priority is asked for (any
// user may set it within a normal-priority process). Timers have no slack to
// take away here; the high-resolution timer of steady_sleep_win32.cpp keeps
// to the deadline instead.
#include <windows.h>

#include "engine/thread_pinning.h"
#include "engine/wake_up_tuning.h"

namespace pelmar {

void tuneWakeUps(const WakeUpTuning& tuning, std::optional<int> cpu) {
    if (cpu) pinCallingThread(*cpu);
    if (tuning.realtimePriority > 0) ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace pelmar
