// SPDX-License-Identifier: GPL-3.0-or-later
// The monotonic clock's sleep on Windows. A condition variable's timed wait
// wakes only on the system timer's tick (15.6 ms, or 1 ms while the period is
// lowered), so it is used for all but the last stretch before the deadline,
// where a notify still wakes the sleeper at once; that last stretch is slept
// on a high-resolution waitable timer, which keeps to the deadline whatever
// the tick. A notify in it is seen when the timer fires.
#include <windows.h>

#include <chrono>

#include "engine/clock.h"

namespace pelmar {
namespace {

// Longer than one default tick, so the condition variable, however late its
// tick wakes it, leaves the deadline itself to the timer.
constexpr std::chrono::milliseconds lastStretch{20};

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803), which mingw-w64's headers lack.
constexpr DWORD highResolutionTimer = 0x00000002;

// One per thread that sleeps: the transmit thread's, made on its first sleep.
struct DeadlineTimer {
    DeadlineTimer() {
        handle = ::CreateWaitableTimerExW(nullptr, nullptr, highResolutionTimer, TIMER_ALL_ACCESS);
        // Before Windows 10 1803 there is no high-resolution timer: an ordinary one, to the tick.
        if (!handle) handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    ~DeadlineTimer() {
        if (handle) ::CloseHandle(handle);
    }
    HANDLE handle = nullptr;
};

}  // namespace

void SteadyClock::sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= decltype(left)::zero()) return;
    if (left > lastStretch) {
        cv.wait_until(lock, deadline - lastStretch);
        return;  // the caller checks its condition, and sleeps the rest here again
    }
    thread_local DeadlineTimer timer;
    LARGE_INTEGER due;
    // Relative, in 100 ns units, rounded up so the wake is never early.
    due.QuadPart = -static_cast<LONGLONG>((std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() + 99) / 100);
    if (!timer.handle || !::SetWaitableTimerEx(timer.handle, &due, 0, nullptr, nullptr, nullptr, 0)) {
        cv.wait_until(lock, deadline);
        return;
    }
    lock.unlock();
    ::WaitForSingleObject(timer.handle, INFINITE);
    lock.lock();
}

}  // namespace pelmar
