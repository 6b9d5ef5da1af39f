// SPDX-License-Identifier: GPL-3.0-or-later
// When the transmit thread holds its wake-up latency request: the rules alone,
// then the engine keying on a manual clock, every take and release read from a
// fake request or from a keying CPU's file in a test's own folder standing in
// for /sys, and an idle engine over a real line holding nothing.
#include "engine/wake_up_latency.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "tests/engine/fake_latency_request.h"
#include "fake_view.h"
#include "engine/controller.h"
#include "engine/keying_pump.h"
#include "engine/transmit_control.h"
#include "setup_fixture.h"
#include "tests/support/pty_exciter.h"
#include "fake_cpu_folder.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
using testing::LatencyRecord;
using testing::FakeCpuFolder;
using testing::fileText;
using Moment = LatencyPlan::Moment;

// "+" a take, "-" a release, in order.
std::string takesOf(LatencyRecord& record) {
    std::string text;
    for (const LatencyRecord::Event& e : record.events()) text += e.acquired ? "+" : "-";
    return text;
}

struct Rules : ::testing::Test {
    WakeUpLatency make(Moment moment) {
        return WakeUpLatency(std::make_unique<testing::FakeLatencyRequest>(record), {moment, 0});
    }
    std::shared_ptr<LatencyRecord> record = std::make_shared<LatencyRecord>();
    Clock::time_point t0{};
};

TEST_F(Rules, NearDeadlineTakesItOnlyForTheLastTwoMillisecondsAndReleasesAtTheWrite) {
    WakeUpLatency latency = make(Moment::nearDeadline);
    const Clock::time_point deadline = t0 + 20ms;
    latency.waitBegins(20ms);
    EXPECT_EQ(latency.wakeAt(deadline, t0), deadline - 2ms);  // sleeps without it first
    EXPECT_EQ(takesOf(*record), "");
    EXPECT_EQ(latency.wakeAt(deadline, deadline - 2ms), deadline);
    EXPECT_EQ(latency.wakeAt(deadline, deadline - 1ms), deadline);  // an early return takes nothing twice
    EXPECT_EQ(takesOf(*record), "+");
    latency.wrote();
    EXPECT_EQ(takesOf(*record), "+-");
    EXPECT_FALSE(latency.held());
}

TEST_F(Rules, WhileKeyingHoldsAcrossShortWaitsAndWritesUntilALongWait) {
    WakeUpLatency latency = make(Moment::whileKeying);
    for (int i = 0; i < 3; ++i) {
        latency.waitBegins(20ms);
        EXPECT_EQ(latency.wakeAt(t0 + 20ms, t0), t0 + 20ms);
        latency.wrote();
    }
    latency.waitBegins(300ms);  // a dash at 100 ms elements is still short
    EXPECT_EQ(takesOf(*record), "+");
    latency.waitBegins(3s);     // a QRSS dot
    EXPECT_EQ(takesOf(*record), "+-");
    EXPECT_EQ(latency.wakeAt(t0 + 3s, t0 + 2999ms), t0 + 3s);
    EXPECT_EQ(takesOf(*record), "+-");
}

TEST_F(Rules, ASlotFramesWaitReleasesWhatKeyingHeldAndTakesNothing) {
    WakeUpLatency latency = make(Moment::whileKeying);
    latency.waitBegins(20ms);
    latency.slotWaitBegins(20ms);  // an FST4W tick
    EXPECT_EQ(latency.wakeAt(t0 + 20ms, t0 + 19ms), t0 + 20ms);
    EXPECT_EQ(takesOf(*record), "+-");
    LatencyPlan measuring{Moment::whileKeying, 0};
    measuring.inSlotFrames = true;  // as the benchmark measures it
    WakeUpLatency held(std::make_unique<testing::FakeLatencyRequest>(record), measuring);
    held.slotWaitBegins(20ms);
    EXPECT_TRUE(held.held());
}

// Whatever the moment, nothing is held through a long wait, idling, or with no request planned.
struct ReleaseCase {
    const char* name;
    Moment moment;
    Clock::duration wait;
    bool idleAfter;
};
class ReleaseRules : public Rules, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseRules, NothingHeldAfterwards) {
    const ReleaseCase c = GetParam();
    WakeUpLatency latency = make(c.moment);
    latency.waitBegins(20ms);
    latency.wakeAt(t0 + 20ms, t0 + 19ms);  // taken here, unless there is no request planned
    if (c.wait > 0s) {
        latency.waitBegins(c.wait);
        latency.wakeAt(t0 + c.wait, t0 + c.wait - 1ms);  // a long wait's last millisecond takes nothing either
    }
    if (c.idleAfter) latency.idle();
    EXPECT_FALSE(latency.held());
    EXPECT_FALSE(record->held());
    EXPECT_EQ(takesOf(*record), c.moment == Moment::none ? "" : "+-");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReleaseRules,
                         ::testing::Values(ReleaseCase{"NearDeadlineQrssDot", Moment::nearDeadline, 3s, false},
                                           ReleaseCase{"WhileKeyingQrssDot", Moment::whileKeying, 3s, false},
                                           ReleaseCase{"WhileKeyingWordSpace", Moment::whileKeying, 700ms, false},
                                           ReleaseCase{"NearDeadlineIdle", Moment::nearDeadline, 0s, true},
                                           ReleaseCase{"WhileKeyingIdle", Moment::whileKeying, 0s, true},
                                           ReleaseCase{"NonePlanned", Moment::none, 0s, false}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

// The engine keying one character on a thread of its own, on a manual clock,
// with the request recording the manual time of each take and release.
class KeyingHolds : public ::testing::Test {
protected:
    ~KeyingHolds() override {
        control_.requestQuit();
        if (thread_.joinable()) thread_.join();
    }
    void start(Moment moment, double elementSeconds, std::unique_ptr<LatencyRequest> request = nullptr) {
        if (!request) request = std::make_unique<testing::FakeLatencyRequest>(record_, &clock_);
        latency_ = std::make_unique<WakeUpLatency>(std::move(request), LatencyPlan{moment, 0});
        control_.setWakeUpLatency(*latency_);
        shared_.elementSeconds = elementSeconds;
        shared_.shiftSteps = 5;
        shared_.shiftHex.set("05");
    }
    void key(int code) {
        thread_ = std::thread([this, code] {
            keyCharacter(keyer_, control_, shared_, code);
            finished_ = true;
        });
    }
    void runToEnd() {
        while (!finished_)
            if (clock_.waitForSleeper(20ms)) clock_.advanceTo(clock_.sleeperDeadline());
        thread_.join();
    }

    ManualClock clock_;
    std::mutex mutex_;
    std::vector<Clock::time_point> writes_;
    TransmitControl control_{clock_, [this](std::string_view) {
                                 std::lock_guard lock(mutex_);
                                 writes_.push_back(clock_.now());
                             }};
    std::shared_ptr<LatencyRecord> record_ = std::make_shared<LatencyRecord>();
    std::unique_ptr<WakeUpLatency> latency_;
    SharedState shared_;
    CharacterKeyer keyer_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
};

TEST_F(KeyingHolds, EachCommandAfterAShortWaitIsWrittenUnderARequestTakenTwoMillisecondsBefore) {
    start(Moment::nearDeadline, 0.02);
    key('A');  // T, then X T X X each after a wait, then the letter space
    runToEnd();
    const std::vector<LatencyRecord::Event> events = record_->events();
    ASSERT_EQ(writes_.size(), 5u);
    ASSERT_EQ(events.size(), 2 * 4u + 1) << takesOf(*record_);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(events[2 * i].acquired) << i;
        EXPECT_EQ(events[2 * i].microseconds, 0) << i;
        EXPECT_EQ(writes_[i + 1] - events[2 * i].at, 2ms) << i;
        EXPECT_FALSE(events[2 * i + 1].acquired) << i;
        EXPECT_EQ(events[2 * i + 1].at, writes_[i + 1]) << i;
    }
    EXPECT_TRUE(record_->held());  // from the letter space's last 2 ms until what comes next
    std::thread idling([this] { control_.sleepFor(100ms); });  // the typed source's idle pause
    ASSERT_TRUE(clock_.waitForSleeper());
    EXPECT_FALSE(record_->held());
    clock_.advance(100ms);
    idling.join();
}

TEST_F(KeyingHolds, AQrssCharacterTakesNothing) {
    start(Moment::nearDeadline, 3);
    key('E');
    runToEnd();
    EXPECT_EQ(takesOf(*record_), "");
}

TEST_F(KeyingHolds, APauseReleasesARequestHeldWhileKeying) {
    start(Moment::whileKeying, 0.02);
    key('T');
    ASSERT_TRUE(clock_.waitForSleeper());  // in the dash, held
    EXPECT_TRUE(record_->held());
    control_.pause();  // wakes the wait, which finds the gate shut and releases before it waits there
    EXPECT_TRUE(record_->waitForHeld(false));
    control_.resume();
    runToEnd();
    EXPECT_EQ(takesOf(*record_), "+-+");  // taken again by the letter space
}

TEST_F(KeyingHolds, ASlotFramesTicksHoldNothing) {
    start(Moment::whileKeying, 0.02);
    thread_ = std::thread([this] {
        unsigned pausesSeen = 0;
        control_.passGate(&pausesSeen);
        control_.keyingWait(0.02);
        control_.waitUntil(clock_.now() + 20ms, pausesSeen);  // an FST4W tick
        finished_ = true;
    });
    ASSERT_TRUE(clock_.waitForNewSleep(0));
    EXPECT_TRUE(record_->held());
    clock_.advanceTo(clock_.sleeperDeadline());
    ASSERT_TRUE(clock_.waitForNewSleep(1));
    EXPECT_FALSE(record_->held()) << takesOf(*record_);
    clock_.advanceTo(clock_.sleeperDeadline());
    thread_.join();
    EXPECT_EQ(takesOf(*record_), "+-");
}

TEST_F(KeyingHolds, TheKeyingCpusFileSaysNoIdleStateWhileKeyingAndIsGivenBackAfter) {
    FakeCpuFolder sys({3});
    start(Moment::whileKeying, 0.02, makeCpuLatencyRequest(3, nullptr, sys.path()));
    key('A');
    ASSERT_TRUE(clock_.waitForSleeper());  // in the dot
    EXPECT_EQ(sys.value(3), "n/a");
    runToEnd();
    EXPECT_EQ(sys.value(3), "n/a");  // held until what follows the letter space
    std::thread idling([this] { control_.sleepFor(100ms); });
    ASSERT_TRUE(clock_.waitForSleeper());
    EXPECT_EQ(sys.value(3), "0");
    clock_.advance(100ms);
    idling.join();
}

// Some thread of this process may run on `cpu` alone.
bool aThreadPinnedTo(int cpu) {
    const std::string wanted = "Cpus_allowed_list:\t" + std::to_string(cpu) + "\n";
    for (int attempt = 0; attempt < 200; ++attempt) {  // the thread pins itself as it starts
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            if (fileText(task.path() / "status").find(wanted) != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The whole engine over a pty with the fake request: idle it holds nothing,
// keying 20 ms ASK it takes and releases, and in standby again holds nothing.
TEST(IdleEngine, HoldsNoRequestIdleAndAfterKeying) {
    testing_support::PtyExciter exciter;
    testing::SetupFileFixture file("latency");
    file.write(exciter.slavePath() + "\r\n9600\r\n20000000\r\n136500\r\n0\r\nASK fast,0,5,0.02\r\n"
               "p1,0,0,0.1\r\np2,0,0,0.1\r\np3,0,0,0.1\r\np4,0,0,0.1\r\np5,0,0,0.1\r\np6,0,0,0.1\r\n"
               "p7,0,0,0.1\r\np8,0,0,0.1\r\np9,0,0,0.1\r\nA\r\nB\r\nC\r\nD\r\n");
    testing::FakeView view;
    SystemUtcClock clock;
    FixedClockSync clockSync({true, true, 0.001});
    auto record = std::make_shared<LatencyRecord>();
    Controller controller(view, clock, clockSync, makeSerialLinkPort(), ControllerOptions{file.path(), 0ms});
    WakeUpTuning pinned;  // as the programs start it
    pinned.pin = true;
    const WakeUpNotices notices =
        controller.startTransmitThread(pinned, std::make_unique<testing::FakeLatencyRequest>(record));
    EXPECT_EQ(notices.latency, "") << "the request given is the one taken";
    const KeyingCpu cpu = chooseKeyingCpu(std::nullopt);
    if (allowedCpus().size() > 1 && cpu.cpu) {
        EXPECT_TRUE(aThreadPinnedTo(*cpu.cpu)) << "the keying thread on CPU " << *cpu.cpu;
    }
    controller.initialiseDialog();
    view.selectEntry(Control::modePresetCombo, 0);
    controller.onModePreset();
    EXPECT_TRUE(exciter.waitForText("XA00", 10s));  // the open's own, from the dialog's thread
    EXPECT_TRUE(exciter.staysQuiet(300ms));
    EXPECT_EQ(takesOf(*record), "") << "idle, nothing may be asked";

    controller.onSendData();
    view.type("EE");
    ASSERT_TRUE(view.waitForText(Control::logBox, "EE", 10s));
    ASSERT_TRUE(view.waitForText(Control::statusLabel, "STANDBY", 30s));
    EXPECT_NE(takesOf(*record), "");
    EXPECT_FALSE(record->held()) << takesOf(*record);
    controller.shutdown();
    EXPECT_FALSE(record->held());
}

// The kernel's request holds the device open exactly while taken; where the
// device cannot be opened (not root, no udev rule) it does nothing.
bool deviceOpen() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == "/dev/cpu_dma_latency") return true;
    }
    return false;
}

TEST(KernelLatencyRequest, HoldsTheDeviceOpenOnlyWhileTaken) {
    std::unique_ptr<LatencyRequest> request = makeKernelLatencyRequest();
    request->release();  // nothing held: nothing happens
    ASSERT_FALSE(deviceOpen());
    request->acquire(0);
    if (::access("/dev/cpu_dma_latency", W_OK) != 0) {
        EXPECT_FALSE(deviceOpen());
        GTEST_SKIP() << "/dev/cpu_dma_latency is not writable here: the request stays a no-op";
    }
    EXPECT_TRUE(deviceOpen());
    request->acquire(0);  // again: still the one request
    request->release();
    EXPECT_FALSE(deviceOpen());
    request->acquire(0);
    request.reset();  // the end of the program releases it too
    EXPECT_FALSE(deviceOpen());
}

}  // namespace
}  // namespace pelmar

