// SPDX-License-Identifier: GPL-3.0-or-later
// The manual clock: a settable time and a record of the one sleeper, so a
// test can step the keying through its waits without wall-clock time.
#include "engine/clock.h"

namespace pelmar {

ManualClock::ManualClock() : now_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)) {}

Clock::time_point ManualClock::now() {
    MutexLock lock(mutex_);
    return now_;
}

void ManualClock::sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                             time_point deadline) {
    {
        MutexLock guard(mutex_);
        if (now_ >= deadline) return;
        asleep_ = true;
        deadline_ = deadline;
        ++sleeps_;
        sleeperMutex_ = lock.mutex();
        sleeperCv_ = &cv;
    }
    changed_.notify_all();
    // The caller holds `lock` until the wait below begins, and an advance takes
    // that same mutex before it notifies: no wake-up falls in between.
    cv.wait(lock);
    MutexLock guard(mutex_);
    asleep_ = false;
}

void ManualClock::advance(duration by) {
    {
        MutexLock guard(mutex_);
        now_ += by;
    }
    wakeSleeper();
}

void ManualClock::advanceTo(time_point when) {
    {
        MutexLock guard(mutex_);
        if (when > now_) now_ = when;
    }
    wakeSleeper();
}

void ManualClock::wakeSleeper() {
    std::mutex* sleeperMutex = nullptr;
    std::condition_variable* sleeperCv = nullptr;
    {
        MutexLock guard(mutex_);
        asleep_ = false;
        sleeperMutex = sleeperMutex_;
        sleeperCv = sleeperCv_;
    }
    if (!sleeperMutex) return;
    { std::lock_guard pass(*sleeperMutex); }
    sleeperCv->notify_all();
}

bool ManualClock::waitForSleeper(std::chrono::milliseconds timeout) {
    MutexLock lock(mutex_);
    return changed_.wait_for(lock.unique(), timeout, [this]() REQUIRES(mutex_) { return asleep_; });
}

bool ManualClock::waitForNewSleep(std::size_t sleepsSeen, std::chrono::milliseconds timeout) {
    MutexLock lock(mutex_);
    return changed_.wait_for(lock.unique(), timeout, [&]() REQUIRES(mutex_) { return asleep_ && sleeps_ > sleepsSeen; });
}

Clock::time_point ManualClock::sleeperDeadline() {
    MutexLock guard(mutex_);
    return deadline_;
}

std::size_t ManualClock::sleepCount() {
    MutexLock guard(mutex_);
    return sleeps_;
}

}  // namespace pelmar
