// SPDX-License-Identifier: GPL-3.0-or-later
// Calls onto the window's thread: they run there and their caller waits for
// them; once the window closes, waiting callers are let go and nothing more
// runs, so a thread can be joined from the window's thread at any moment.
#include "engine/ui_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pelmar {
namespace {

using namespace std::chrono_literals;

// The test's own thread plays the window's thread; a wake-up is a flag it waits on.
class UiCallsTest : public ::testing::Test {
protected:
    bool waitForWake(std::chrono::milliseconds timeout = 30s) {
        std::unique_lock lock(mutex_);
        bool woken = wakeCv_.wait_for(lock, timeout, [&] { return wakes_ > 0; });
        if (woken) --wakes_;
        return woken;
    }

    std::mutex mutex_;
    std::condition_variable wakeCv_;
    int wakes_ = 0;
    UiCalls calls_{[this] {
        std::lock_guard lock(mutex_);
        ++wakes_;
        wakeCv_.notify_all();
    }};
};

TEST_F(UiCallsTest, ACallFromAnotherThreadRunsOnTheWindowsThreadAndItsCallerWaitsForIt) {
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread worker([&] {
        result = calls_.run([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    ASSERT_TRUE(waitForWake());
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned);  // still waiting: nothing has run it yet
    calls_.runPending();
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(ranOn, ui);

    // On the window's thread a call runs at once, without a wake-up.
    int runs = 0;
    EXPECT_TRUE(calls_.run([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(waitForWake(0ms));
}

TEST_F(UiCallsTest, ClosingLetsAWaitingCallerGoAndItsCallNeverRuns) {
    std::atomic<int> runs{0};
    bool result = true;
    std::thread worker([&] { result = calls_.run([&] { ++runs; }); });
    ASSERT_TRUE(waitForWake());
    calls_.close();
    worker.join();  // would hang if the caller still waited
    EXPECT_FALSE(result);
    calls_.runPending();
    EXPECT_EQ(runs, 0);

    // After the close: dropped at once from another thread, still run on the window's thread.
    std::thread late([&] { result = calls_.run([&] { ++runs; }); });
    late.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(calls_.run([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
}

// A close that comes while the window's thread is running a call (the call
// itself closing, as an ending signal's handler does): its caller waits for
// it to end and is told it ran, and nothing is written into its frame after.
TEST_F(UiCallsTest, ACallAlreadyRunningWhenTheWindowClosesIsWaitedForAndReportedRun) {
    std::atomic<bool> finished{false};
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread worker([&] {
        result = calls_.run([&] {
            calls_.close();
            std::this_thread::sleep_for(20ms);  // the caller, woken by the close, must not return meanwhile
            finished = true;
        });
        returned = true;
    });
    ASSERT_TRUE(waitForWake());
    calls_.runPending();
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(result);
}

// The shutdown of the program: a thread that keeps calling into the window,
// joined from the window's thread right after the close, wherever it is.
TEST_F(UiCallsTest, AThreadCallingWithoutPauseCanBeJoinedAfterTheClose) {
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    int value = 0;  // touched only on the window's thread
    std::thread worker([&] {
        while (!stop) calls_.run([&] { ++value; });
    });
    // Served for a while (200 ms, and at least one call however slow the
    // machine); the limit only guards against a hang.
    const auto start = std::chrono::steady_clock::now();
    while ((std::chrono::steady_clock::now() - start < 200ms || served == 0) &&
           std::chrono::steady_clock::now() - start < 30s) {
        if (waitForWake(10ms)) {
            calls_.runPending();
            ++served;
        }
    }
    calls_.close();
    stop = true;
    worker.join();
    EXPECT_GT(served, 0);
    EXPECT_GT(value, 0);
}

}  // namespace
}  // namespace pelmar
