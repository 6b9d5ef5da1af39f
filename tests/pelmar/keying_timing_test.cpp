// SPDX-License-Identifier: GPL-3.0-or-later
// The keying engine's timing on a manual clock: chained deadlines, stalls,
// "Reset mode", preset changes, the pause gate, and the end request in every wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_view.h"
#include "engine/clock.h"
#include "engine/keying_pump.h"
#include "engine/transmit_control.h"
#include "engine/transmit_thread.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A command and the manual time it was written at.
struct Written {
    std::string command;
    double atMs;
};

// Keys one character on a thread of its own against a manual clock, and
// records each command with the manual time it was written at.
class ManualKeying : public ::testing::Test {
protected:
    ManualKeying() : start_(clock_.now()) {
        shared_.elementSeconds = 0.1;
        shared_.shiftSteps = 5;
        shared_.shiftHex.set("05");
    }
    ~ManualKeying() override {
        control_.requestQuit();
        if (thread_.joinable()) thread_.join();
    }

    void key(int code) {
        thread_ = std::thread([this, code] {
            completed_ = keyCharacter(keyer_, control_, shared_, code);
            finished_ = true;
        });
    }
    // Lets each wait run out, `lateBy` after its deadline; returns the deadlines.
    std::vector<double> runToEnd(Clock::duration lateBy = 0s) {
        std::vector<double> deadlines;
        while (!finished_) {
            if (!clock_.waitForSleeper(20ms)) continue;
            Clock::time_point deadline = clock_.sleeperDeadline();
            deadlines.push_back(ms(deadline - start_));
            clock_.advanceTo(deadline + lateBy);
        }
        thread_.join();
        return deadlines;
    }
    double sleeperAtMs() {
        EXPECT_TRUE(clock_.waitForSleeper());
        return ms(clock_.sleeperDeadline() - start_);
    }
    std::vector<Written> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    std::string commands() {
        std::string text;
        for (const Written& w : written()) text += w.command + " ";
        return text;
    }
    double nowMs() { return ms(clock_.now() - start_); }

    ManualClock clock_;
    Clock::time_point start_;
    std::mutex mutex_;
    std::vector<Written> written_;
    TransmitControl control_{clock_, [this](std::string_view c) {
                                 std::lock_guard lock(mutex_);
                                 written_.push_back({std::string(c), ms(clock_.now() - start_)});
                             }};
    SharedState shared_;
    CharacterKeyer keyer_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> completed_{false};
};

TEST_F(ManualKeying, AskLetterFollowsItsSchedule) {
    key('A');
    std::vector<double> deadlines = runToEnd();
    EXPECT_TRUE(completed_);
    EXPECT_EQ(commands(), "T X T X X ");
    std::vector<double> at;
    for (const Written& w : written()) at.push_back(w.atMs);
    std::vector<double> expectedAt = {0, 100, 200, 500, 600};
    std::vector<double> expectedDeadlines = {100, 200, 500, 600, 900};
    ASSERT_EQ(at.size(), expectedAt.size());
    ASSERT_EQ(deadlines.size(), expectedDeadlines.size());
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], expectedAt[i], 1e-3) << i;
    for (std::size_t i = 0; i < deadlines.size(); ++i) EXPECT_NEAR(deadlines[i], expectedDeadlines[i], 1e-3) << i;
}

struct LateWakeUpCase {
    Clock::duration lateBy;  // every wake-up comes this late
    std::vector<double> deadlines;
};

class LateWakeUps : public ManualKeying, public ::testing::WithParamInterface<LateWakeUpCase> {};

TEST_P(LateWakeUps, WithinTheBoundDoNotAccumulateAndBeyondItShiftTheSchedule) {
    key('A');
    std::vector<double> deadlines = runToEnd(GetParam().lateBy);
    const std::vector<double>& expected = GetParam().deadlines;
    ASSERT_EQ(deadlines.size(), expected.size());
    for (std::size_t i = 0; i < deadlines.size(); ++i) EXPECT_NEAR(deadlines[i], expected[i], 1e-3) << i;
}

INSTANTIATE_TEST_SUITE_P(
    ManualKeying, LateWakeUps,
    ::testing::Values(LateWakeUpCase{900us, {100, 200, 500, 600, 900}},  // caught up: the schedule holds
                      LateWakeUpCase{30ms, {100, 230, 560, 690, 1020}}),  // each element keeps its length
    [](const auto& info) { return info.index == 0 ? std::string("WithinTheBound") : std::string("BeyondIt"); });

TEST_F(ManualKeying, TheLinesOwnTimeIsNeitherCaughtUpNorAdded) {
    struct Case {
        Clock::duration perWrite;
        std::vector<double> deadlines;
    };
    const Case cases[] = {
        {5ms, {100, 200, 500, 600, 900}},        // a slow line: the schedule holds
        {150ms, {250, 500, 800, 1050, 1350}},    // a write that outlasts a dot: that wait follows it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ms(c.perWrite));
        ManualClock clock;
        const Clock::time_point start = clock.now();
        TransmitControl control(clock, [](std::string_view) {});
        // Time after the write has begun and before the wait, as the line's own time.
        control.setAfterWrite([&] { clock.advance(c.perWrite); });
        std::thread keying([&] { keyCharacter(keyer_, control, shared_, 'A'); });
        std::vector<double> deadlines;
        while (deadlines.size() < c.deadlines.size()) {
            if (!clock.waitForSleeper()) break;
            deadlines.push_back(ms(clock.sleeperDeadline() - start));
            clock.advanceTo(clock.sleeperDeadline());
        }
        control.requestQuit();
        keying.join();
        ASSERT_EQ(deadlines.size(), c.deadlines.size());
        for (std::size_t i = 0; i < deadlines.size(); ++i) EXPECT_NEAR(deadlines[i], c.deadlines[i], 1e-3) << i;
    }
}

TEST_F(ManualKeying, AWaitThatCannotStartInTimeRestartsTheChain) {
    key('A');
    EXPECT_NEAR(sleeperAtMs(), 100, 1e-3);
    clock_.advanceTo(start_ + 350ms);  // later than the whole of the next wait
    EXPECT_NEAR(sleeperAtMs(), 450, 1e-3);
    std::vector<double> rest = runToEnd();
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_NEAR(rest[0], 450, 1e-3);
    EXPECT_NEAR(rest[1], 750, 1e-3);
}

TEST_F(ManualKeying, ResetModeEndsALongDashAtOnce) {
    shared_.elementSeconds = 10;
    key('T');  // one dash: "T", 30 s, "X", 10 s, "X", 30 s
    EXPECT_NEAR(sleeperAtMs(), 30000, 1e-3);
    clock_.advance(5s);
    EXPECT_NEAR(sleeperAtMs(), 30000, 1e-3);
    std::size_t sleeps = clock_.sleepCount();
    control_.resetWait();
    ASSERT_TRUE(clock_.waitForNewSleep(sleeps));
    EXPECT_NEAR(sleeperAtMs(), 15000, 1e-3);  // the next wait is timed from the reset
    EXPECT_EQ(commands(), "T X ");
    EXPECT_NEAR(written()[1].atMs, 5000, 1e-3);
    EXPECT_DOUBLE_EQ(control_.pendingWaitSeconds(), 10);
    std::vector<double> rest = runToEnd();
    EXPECT_EQ(commands(), "T X X ");
    EXPECT_NEAR(rest.back(), 45000, 1e-3);
}

TEST_F(ManualKeying, ResetBetweenWaitsLeavesTheNextWaitAlone) {
    control_.resetWait();
    key('E');
    EXPECT_NEAR(sleeperAtMs(), 100, 1e-3);
    runToEnd();
    EXPECT_EQ(commands(), "T X X ");
}

TEST_F(ManualKeying, NewElementLengthAppliesFromTheNextWait) {
    key('A');
    EXPECT_NEAR(sleeperAtMs(), 100, 1e-3);
    shared_.elementSeconds = 0.2;  // a preset chosen in the middle of the dot
    std::vector<double> deadlines = runToEnd();
    std::vector<double> expected = {100, 300, 900, 1100, 1700};
    ASSERT_EQ(deadlines.size(), expected.size());
    for (std::size_t i = 0; i < deadlines.size(); ++i) EXPECT_NEAR(deadlines[i], expected[i], 1e-3) << i;
}

TEST_F(ManualKeying, AWaitThatRanOutDuringAPauseEndsOnResumeAndTimesAfresh) {
    key('T');
    EXPECT_NEAR(sleeperAtMs(), 300, 1e-3);
    control_.pause();
    clock_.advanceTo(start_ + 1000ms);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(commands(), "T ");  // held: nothing more reaches the line
    std::size_t sleeps = clock_.sleepCount();
    control_.resume();
    ASSERT_TRUE(clock_.waitForNewSleep(sleeps));
    EXPECT_NEAR(sleeperAtMs(), 1100, 1e-3);
    ASSERT_EQ(written().size(), 2u);
    EXPECT_NEAR(written()[1].atMs, 1000, 1e-3);
    runToEnd();
    EXPECT_EQ(commands(), "T X X ");
}

TEST_F(ManualKeying, AWaitResumedInTimeKeepsItsDeadline) {
    key('T');
    EXPECT_NEAR(sleeperAtMs(), 300, 1e-3);
    control_.pause();
    clock_.advanceTo(start_ + 100ms);
    std::size_t sleeps = clock_.sleepCount();
    control_.resume();
    ASSERT_TRUE(clock_.waitForNewSleep(sleeps));
    EXPECT_NEAR(sleeperAtMs(), 300, 1e-3);
    std::vector<double> rest = runToEnd();
    EXPECT_NEAR(rest.front(), 300, 1e-3);
    EXPECT_NEAR(written()[1].atMs, 300, 1e-3);
}

TEST_F(ManualKeying, EndRequestEndsAWaitAndAHeldCommand) {
    shared_.elementSeconds = 1000;
    key('T');
    sleeperAtMs();
    control_.requestQuit();
    thread_.join();
    EXPECT_FALSE(completed_);
    EXPECT_EQ(commands(), "T ");
}

// A window whose log update waits `stall` for the window's own thread, on the manual clock.
class StallingView : public testing::FakeView {
public:
    StallingView(ManualClock& clock, Clock::duration stall) : clock_(clock), stall_(stall) {}
    void updateLog(std::size_t dropFront, std::string_view append) override {
        if (append == "T") clock_.advance(stall_);
        FakeView::updateLog(dropFront, append);
    }

private:
    ManualClock& clock_;
    Clock::duration stall_;
};

// The transmit thread keys the typed "ET" in ASK at 20 ms units, with the
// window stalling before the "T" is keyed; returns the line's commands.
std::vector<Written> keyEtAfterStall(Clock::duration stall) {
    ManualClock clock;
    const Clock::time_point start = clock.now();
    std::mutex mutex;
    std::vector<Written> written;
    TransmitControl control(clock, [&](std::string_view c) {
        std::lock_guard lock(mutex);
        written.push_back({std::string(c), ms(clock.now() - start)});
    });
    SharedState shared;
    shared.elementSeconds = 0.02;
    StallingView view(clock, stall);
    view.connectTypeAhead(shared.typeAhead);  // as the controller wires it
    view.type("ET");
    control.setSendState(SendState::sending);
    InjectedUtcClock utc(clock, std::chrono::system_clock::now());
    TransmitThread thread(control, shared, view, utc);
    thread.start();
    auto count = [&] {
        std::lock_guard lock(mutex);
        return written.size();
    };
    for (auto until = std::chrono::steady_clock::now() + 30s; count() < 8 && std::chrono::steady_clock::now() < until;)
        if (clock.waitForSleeper(20ms)) clock.advanceTo(clock.sleeperDeadline());
    thread.quitAndJoin();
    return written;
}

TEST(StalledTransmitThread, AStallShiftsTheScheduleInsteadOfShorteningTheNextElement) {
    // E keys "T" 0, "X" 20, "X" 40 and ends at 100 ms; the dash of T should last 60 ms.
    struct Case {
        double stallMs;
        double dashStartMs;  // when the dash's "T" is written
        double dashMs;       // its length on the line
    };
    const Case cases[] = {
        {0.5, 100.5, 59.5},  // ordinary jitter: caught up, the schedule keeps its place
        {10, 110, 60},       // longer stalls shift what follows, the dash keeps its length
        {30, 130, 60},
        {50, 150, 60},
        {59, 159, 60},
        {100, 200, 60},      // longer than the whole dash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stallMs);
        std::vector<Written> w = keyEtAfterStall(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(c.stallMs)));
        ASSERT_EQ(w.size(), 8u);
        std::string commands;
        for (const Written& x : w) commands += x.command + " ";
        EXPECT_EQ(commands, "T T X X T T X X ");
        EXPECT_NEAR(w[4].atMs, 100, 1e-3);  // the thread's "T", before the stall
        EXPECT_NEAR(w[5].atMs, c.dashStartMs, 1e-3);
        EXPECT_NEAR(w[6].atMs - w[5].atMs, c.dashMs, 1e-3);
        EXPECT_NEAR(w[7].atMs - w[6].atMs, 20, 1e-3);
    }
}

TEST(WaitChain, CatchesUpOnlyOrdinaryLateness) {
    using std::chrono::microseconds;
    const Clock::time_point t0{std::chrono::hours(1)};
    WaitChain chain;
    EXPECT_EQ(chain.startFor(t0, t0, 100ms), t0);  // unlinked: from the command
    chain.endedAt(t0);
    struct Case {
        Clock::duration began, now, length, expected;  // after t0
    };
    const Case cases[] = {
        {microseconds(900), microseconds(900), 100ms, 0ms},       // within 1 ms: chained
        {microseconds(1100), microseconds(1100), 100ms, microseconds(1100)},  // beyond: from the command
        {20ms, 20ms, 100ms, 20ms},
        {microseconds(400), microseconds(400), 5ms, 0ms},         // a tenth of a short wait
        {microseconds(600), microseconds(600), 5ms, microseconds(600)},
        {microseconds(200), 30ms, 100ms, 0ms},      // a slow write is the line's time, not lateness
        {microseconds(200), 150ms, 100ms, 150ms},   // a write that outlasted the wait: from its end
    };
    for (const Case& c : cases)
        EXPECT_EQ(chain.startFor(t0 + c.began, t0 + c.now, c.length), t0 + c.expected) << ms(c.began);
    chain.unlink();
    EXPECT_EQ(chain.startFor(t0 + microseconds(100), t0 + microseconds(100), 100ms), t0 + microseconds(100));
    EXPECT_EQ(waitLength(-1), Clock::duration::zero());
    EXPECT_EQ(waitLength(std::numeric_limits<double>::quiet_NaN()), Clock::duration::zero());
    EXPECT_GT(waitLength(1e300), std::chrono::hours(24 * 365));
}

// The gate on the real clock: what pause() promises about writes in flight.
TEST(PauseGate, PauseReturnsOnlyAfterAWriteInFlightAndHoldsTheNext) {
    SteadyClock clock;
    std::atomic<int> started{0}, finished{0};
    TransmitControl control(clock, [&](std::string_view) {
        ++started;
        std::this_thread::sleep_for(100ms);  // a slow write
        ++finished;
    });
    std::thread transmit([&] {
        for (int i = 0; i < 5; ++i) control.send("T");
    });
    while (started == 0) std::this_thread::sleep_for(1ms);
    control.pause();
    int writes = started.load();
    EXPECT_EQ(finished.load(), writes);  // no write was under way when pause returned
    EXPECT_LT(writes, 5);
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(started.load(), writes);   // and none began since
    control.resume();
    transmit.join();
    EXPECT_EQ(finished.load(), 5);
}

TEST(PauseGate, EndRequestReachesEveryWaitingState) {
    SteadyClock clock;
    auto endsPromptly = [&](auto&& wait) {
        TransmitControl control(clock, [](std::string_view) {});
        control.setSendState(SendState::paused);
        std::atomic<bool> done{false};
        std::thread t([&] {
            wait(control);
            done = true;
        });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(done.load());
        auto before = std::chrono::steady_clock::now();
        control.requestQuit();
        t.join();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);  // a guard against a hang, not a speed
    };
    endsPromptly([](TransmitControl& c) { EXPECT_FALSE(c.waitUntilSending()); });
    endsPromptly([](TransmitControl& c) { EXPECT_EQ(c.keyingWait(1000), WaitEnd::quit); });
    endsPromptly([](TransmitControl& c) { EXPECT_FALSE(c.sleepFor(1000s)); });
    endsPromptly([](TransmitControl& c) {
        unsigned pausesSeen = 0;
        c.passGate(&pausesSeen);
        EXPECT_EQ(c.waitUntil(std::chrono::steady_clock::now() + 1000s, pausesSeen), UntilEnd::quit);
    });
    endsPromptly([](TransmitControl& c) {
        c.pause();
        EXPECT_FALSE(c.send("T"));
    });
    endsPromptly([](TransmitControl& c) {
        c.pause();
        EXPECT_EQ(c.keyingWait(0.01), WaitEnd::quit);
    });
}

}  // namespace
}  // namespace pelmar
