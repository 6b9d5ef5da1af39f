// SPDX-License-Identifier: GPL-3.0-or-later
// The clock the keying waits run on: the monotonic clock in the program, a
// manual clock in tests. A wait sleeps on the caller's condition variable until
// a deadline, so whatever notifies that variable (reset, pause, quit) wakes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "engine/thread_annotations.h"

namespace pelmar {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    virtual time_point now() = 0;
    // Sleeps with `lock` released until `deadline` or a notify of `cv`; may
    // return early, so callers re-check their condition and the time.
    virtual void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            time_point deadline) = 0;
};

// How a deadline is slept to is the system's: steady_sleep_posix.cpp (the
// condition variable's own timed wait), steady_sleep_win32.cpp (a
// high-resolution waitable timer for the last stretch).
class SteadyClock final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    time_point deadline) override;
};

// Time moves only when a test says so; the test can see when the code under
// test is asleep and until when.
class ManualClock final : public Clock {
public:
    ManualClock();
    time_point now() override;
    void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    time_point deadline) override;

    void advance(duration by);
    void advanceTo(time_point when);
    // Blocks until a sleeper is asleep (not yet woken by an advance); false on timeout.
    bool waitForSleeper(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The same for a sleep begun after the first `sleepsSeen` sleeps (see sleepCount).
    bool waitForNewSleep(std::size_t sleepsSeen, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    time_point sleeperDeadline();
    std::size_t sleepCount();

private:
    void wakeSleeper();

    Mutex mutex_;
    std::condition_variable changed_;
    time_point now_ GUARDED_BY(mutex_);
    bool asleep_ GUARDED_BY(mutex_) = false;
    time_point deadline_ GUARDED_BY(mutex_){};
    std::size_t sleeps_ GUARDED_BY(mutex_) = 0;
    std::mutex* sleeperMutex_ GUARDED_BY(mutex_) = nullptr;
    std::condition_variable* sleeperCv_ GUARDED_BY(mutex_) = nullptr;
};

}  // namespace pelmar
