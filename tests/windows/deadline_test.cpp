// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit thread's waits on Windows: a deadline slept to in a couple of
// calls (the condition variable for the long part, the high-resolution timer
// for the end, never a spin), a notify waking a sleeper long before its
// deadline, and the thread's priority as its tuning asks.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/clock.h"
#include "engine/latency_request.h"
#include "engine/wake_up_tuning.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;

TEST(WindowsDeadlines, ADeadlineIsSleptToInAFewCallsAndNotLeftEarly) {
    SteadyClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    // Past the condition variable's part and under it; with the timer period lowered and not.
    auto latency = makeKernelLatencyRequest();
    for (const auto length : {45ms, 7ms, 45ms}) {
        std::unique_lock<std::mutex> lock(mutex);
        const auto deadline = clock.now() + length;
        int calls = 0;
        while (clock.now() < deadline) {
            clock.sleepUntil(lock, cv, deadline);
            ++calls;
        }
        // The long part once (perhaps woken early once), the timer once: a timer
        // that woke early would show as a run of calls.
        EXPECT_LE(calls, 4) << length.count() << " ms";
        latency->acquire(0);
    }
    latency->release();
}

TEST(WindowsDeadlines, ANotifyWakesASleeperLongBeforeItsDeadline) {
    SteadyClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    std::atomic<bool> asleep{false};
    auto sleeper = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        const auto deadline = clock.now() + 1h;
        asleep = true;
        while (!stop && clock.now() < deadline) clock.sleepUntil(lock, cv, deadline);
    });
    while (!asleep) std::this_thread::yield();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    cv.notify_all();
    EXPECT_EQ(sleeper.wait_for(60s), std::future_status::ready) << "the sleeper did not wake on the notify";
}

TEST(WindowsDeadlines, TheTransmitThreadRunsTimeCriticalWhenAsked) {
    const auto priorityAfter = [](int realtimePriority) {
        int priority = 0;
        std::thread([&] {
            WakeUpTuning tuning;
            tuning.realtimePriority = realtimePriority;
            tuneWakeUps(tuning, std::nullopt);
            priority = ::GetThreadPriority(::GetCurrentThread());
        }).join();
        return priority;
    };
    EXPECT_EQ(priorityAfter(10), THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(priorityAfter(0), THREAD_PRIORITY_NORMAL);
}

}  // namespace
}  // namespace pelmar
