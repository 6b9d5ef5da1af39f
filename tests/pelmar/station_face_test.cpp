// SPDX-License-Identifier: GPL-3.0-or-later
// The station as remote clients see it, over the controller, a fake port and
// the dialog kept in memory, keyed on a manual clock: each call runs on the
// owner's thread as its control's handler and returns once it has; what a
// client reads is the dialog's state.
#include "engine/station_face.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/engine/fake_link_port.h"
#include "owner_thread.h"
#include "pelmar/dialog_presenter.h"
#include "tests/pelmar/fake_view.h"
#include "schedule/schedule_file.h"
#include "setup_fixture.h"
#include "tests/support/within.h"

namespace pelmar {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using testing::FakeLinkPort;

constexpr auto patience = 10s;

// Presets: 0 ASK, 1 FSK, 2 Hell, 3 WSPR; messages: a Morse one, a WSPR one, none, another.
std::string stationSetupText() {
    return "1\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
           "ASK Morse,0,0,0.1\r\nFSK Morse,1,4,0.1\r\nHell slow,3,4,0.5\r\nWSPR,10,11,1\r\n"
           "p4,0,0,0.1\r\np5,0,0,0.1\r\np6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\np9,0,0,0.1\r\n"
           "EE\r\nK1ABC FN42 37\r\n\r\nBEACON\r\n1\r\n";
}

// The dialog, with the threads that called it.
class RecordingView final : public DialogView {
public:
    std::set<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    testing::FakeView memory;

    void setText(Control c, const std::string& t) override { note(), memory.setText(c, t); }
    std::string text(Control c) override { return note(), memory.text(c); }
    void setEntries(Control l, const std::vector<std::string>& e) override { note(), memory.setEntries(l, e); }
    void selectEntry(Control l, int i) override { note(), memory.selectEntry(l, i); }
    std::string selectedText(Control l) override { return note(), memory.selectedText(l); }
    int selectedIndex(Control l) override { return note(), memory.selectedIndex(l); }
    void focus(Control c) override { note(), memory.focus(c); }
    void setCaret(Control b, std::size_t p) override { note(), memory.setCaret(b, p); }
    void showCarrierIndicator(bool on) override { note(), memory.showCarrierIndicator(on); }
    void messageBox(const std::string& t, const std::string& c) override { note(), memory.messageBox(t, c); }
    // The controller's wiring as it is built, not a call of a client's.
    void connectTypeAhead(TypeAhead& t) override { memory.connectTypeAhead(t); }
    void redrawTypeAhead() override { note(), memory.redrawTypeAhead(); }
    void updateLog(std::size_t d, std::string_view a) override { note(), memory.updateLog(d, a); }
    StationDrawing* stationDrawing() override { return &presenter_; }

private:
    int note() {
        std::lock_guard lock(mutex_);
        threads_.insert(std::this_thread::get_id());
        return 0;
    }
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
    DialogPresenter presenter_{*this};
};

class StationFaceTest : public ::testing::Test {
protected:
    StationFaceTest() : file_("station") {
        file_.write(stationSetupText());
        owner_.run([&] { controller_.initialiseDialog(); });
        std::lock_guard lock(port_.mutex);
        EXPECT_EQ(port_.writes, (std::vector<std::string>{"X", "A00"}));  // the open's own
        port_.writes.clear();
    }
    ~StationFaceTest() override {
        owner_.run([&] { controller_.shutdown(); });
        owner_.stop();
    }
    void startThread() {
        owner_.run([&] { controller_.startTransmitThread(); });
    }
    std::vector<std::string> writes() {
        std::lock_guard lock(port_.mutex);
        return port_.writes;
    }

    testing::SetupFileFixture file_;
    FakeLinkPort::Log port_;
    ManualClock manual_;
    const UtcTime utcStart_ = sys_days{2026y / 3 / 14} + 10h + 30s;
    InjectedUtcClock clock_{manual_, utcStart_};
    FixedClockSync sync_{{true, true, 0.001}};
    RecordingView view_;
    testing::OwnerThreadForTests owner_;
    Controller controller_{view_, clock_, sync_, std::make_unique<FakeLinkPort>(port_),
                           ControllerOptions{file_.path(), 0ms}};
    int reloads_ = 0, exits_ = 0;
    std::thread::id hookThread_;
    StationFace station_{owner_, controller_, view_, sync_,
                         StationHooks{{}, [this] {
                                          ++exits_;
                                          hookThread_ = std::this_thread::get_id();
                                      }}};
};

TEST_F(StationFaceTest, EachCallRunsOnTheOwnersThreadAndReturnsOnceItHasRun) {
    station_.carrierOn();
    EXPECT_EQ(writes(), std::vector<std::string>{"T"});
    EXPECT_EQ(view_.memory.text(Control::statusLabel), "TRANSMIT");
    remote::BeaconState s = station_.beacon();
    EXPECT_TRUE(s.carrier);
    station_.carrierOff();
    EXPECT_EQ(writes(), (std::vector<std::string>{"T", "X"}));
    station_.setFrequency(136000);
    EXPECT_EQ(writes().back(), "F0FAACE");
    EXPECT_EQ(view_.memory.text(Control::frequencyBox), "136,000.00 Hz");
    station_.requestExit();
    EXPECT_EQ(exits_, 1);
    EXPECT_EQ(hookThread_, owner_.id());
    // Nothing reached the dialog from the client's thread.
    EXPECT_EQ(view_.threads(), std::set<std::thread::id>{owner_.id()});

    s = station_.beacon();
    EXPECT_EQ(s.status, remote::BeaconStatus::standby);
    EXPECT_EQ(s.preset, 1);
    EXPECT_EQ(s.presetName, "ASK Morse");
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.message, 0);
    EXPECT_DOUBLE_EQ(s.frequencyHz, 136000.05);  // the word 0FAACE converted back
    EXPECT_FALSE(s.carrier);
    EXPECT_FALSE(s.sending);
    EXPECT_EQ(s.comms, "Connected to COM1");
    EXPECT_EQ(s.clock, "synchronised");
    EXPECT_EQ(s.nextSlot, "");
}

TEST_F(StationFaceTest, AFrequencyIsRoundedToTheStepAndHeldToTheRange) {
    struct Case {
        double hz;
        const char* word;
        double heldHz;  // what the exciter holds: the word converted back, to the hundredth
    };
    const Case cases[] = {{136000, "F0FAACE", 136000.05}, {137777.7, "F0FDF3B", 137777.73}, {1e9, "F4CCCCD", 666666.69},
                          {-5, "F000000", 0},             {1e308, "F4CCCCD", 666666.69}};
    for (const Case& c : cases) {
        station_.setFrequency(c.hz);
        EXPECT_EQ(writes().back(), c.word) << c.hz;
        EXPECT_NEAR(station_.beacon().frequencyHz, c.heldHz, 1e-6) << c.hz;
    }
    const std::size_t written = writes().size();
    station_.setFrequency(std::nan(""));  // no number: nothing changes
    station_.setFrequency(INFINITY);
    EXPECT_EQ(writes().size(), written);
    EXPECT_EQ(station_.lowestHz(), 0);
    EXPECT_NEAR(station_.highestHz(), 666666.67, 0.01);
}

TEST_F(StationFaceTest, PresetsAndMessagesGoByTheirNumbersAndNoOtherIsTaken) {
    EXPECT_TRUE(station_.setPreset(2));
    KeyingParameters p = controller_.keyingParameters();
    EXPECT_EQ(p.keyingMode, 1);
    EXPECT_EQ(p.shiftHex, "04");
    remote::BeaconState s = station_.beacon();
    EXPECT_EQ(s.preset, 2);
    EXPECT_EQ(s.presetName, "FSK Morse");
    EXPECT_EQ(s.mode, 1);
    for (int wrong : {0, 11, -1}) EXPECT_FALSE(station_.setPreset(wrong)) << wrong;
    EXPECT_EQ(station_.beacon().preset, 2);

    EXPECT_TRUE(station_.selectMessage(4));
    s = station_.beacon();
    EXPECT_EQ(s.message, 4);
    EXPECT_FALSE(s.carrier);  // Select message colours the status, but tells the exciter nothing
    for (int wrong : {0, 5}) EXPECT_FALSE(station_.selectMessage(wrong)) << wrong;
    EXPECT_EQ(station_.beacon().message, 4);
    station_.selectKeyboard();
    s = station_.beacon();
    EXPECT_EQ(s.message, 0);
    EXPECT_FALSE(s.carrier);
    EXPECT_TRUE(writes().empty());  // none of these writes to the exciter
}

TEST_F(StationFaceTest, AClientsMorseSpeedHoldsOverMorsePresetsOnlyUntilTakenBack) {
    station_.setPreset(1);
    station_.overrideMorseElement(0.3);
    EXPECT_DOUBLE_EQ(controller_.keyingParameters().elementSeconds, 0.3);
    station_.setPreset(2);  // FSK Morse: still the client's speed
    EXPECT_DOUBLE_EQ(controller_.keyingParameters().elementSeconds, 0.3);
    station_.setPreset(3);  // Hell: its own
    EXPECT_DOUBLE_EQ(controller_.keyingParameters().elementSeconds, 0.5);
    station_.setPreset(1);
    station_.overrideMorseElement(-1);  // not a length: ignored
    station_.overrideMorseElement(std::nan(""));
    EXPECT_DOUBLE_EQ(controller_.keyingParameters().elementSeconds, 0.3);
    station_.overrideMorseElement(std::nullopt);
    EXPECT_DOUBLE_EQ(controller_.keyingParameters().elementSeconds, 0.1);
}

// Typed text keys at the client's speed; stopping writes "X" at once and
// drops what was still to come.
TEST_F(StationFaceTest, TypedTextKeysAndStopSendingEndsItAtOnce) {
    startThread();
    station_.setPreset(1);
    station_.overrideMorseElement(0.25);
    station_.typeText("EEE");  // starts the sending, as a client cannot click SEND DATA
    ASSERT_TRUE(manual_.waitForSleeper(patience));
    // The thread's "T", then the E's dot, and its wait of one element.
    EXPECT_EQ(writes(), (std::vector<std::string>{"T", "T"}));
    EXPECT_EQ(manual_.sleeperDeadline() - manual_.now(), 250ms);
    EXPECT_TRUE(station_.typedTextPending());
    EXPECT_TRUE(station_.beacon().sending);
    station_.stopSending();
    EXPECT_EQ(writes(), (std::vector<std::string>{"T", "T", "X"}));
    EXPECT_EQ(view_.memory.text(Control::typeAheadBox), "");
    EXPECT_FALSE(station_.typedTextPending());
    EXPECT_FALSE(station_.beacon().sending);
    manual_.advance(10s);  // paused: the rest of the dot reaches nothing
    EXPECT_EQ(writes().size(), 3u);
    EXPECT_NE(view_.threads().count(owner_.id()), 0u);
}

TEST_F(StationFaceTest, TypedTextWaitsUpToItsLimit) {
    EXPECT_EQ(station_.typeText(std::string(remoteTypeAheadLimit - 10, 'E')), remoteTypeAheadLimit - 10);
    EXPECT_EQ(station_.typeText(std::string(100, 'T')), 10u);  // the front that fitted
    EXPECT_EQ(station_.typeText("T"), 0u);
    const std::string box = view_.memory.text(Control::typeAheadBox);
    EXPECT_EQ(box.size(), remoteTypeAheadLimit);
    EXPECT_EQ(box.substr(box.size() - 10), std::string(10, 'T'));
    EXPECT_TRUE(station_.typedTextPending());
}

TEST_F(StationFaceTest, InWsprTheNextSlotIsTheOneTheCountdownEndsAt) {
    startThread();
    station_.setPreset(4);
    station_.selectMessage(2);
    station_.sendData();
    ASSERT_TRUE(manual_.waitForSleeper(patience));  // counting down to 10:02:01
    const remote::BeaconState s = station_.beacon();
    EXPECT_EQ(s.status, remote::BeaconStatus::wait);
    EXPECT_EQ(s.waitUntil, "2026-03-14T10:02:01Z");
    EXPECT_EQ(view_.memory.text(Control::statusLabel), "WAIT 01:31");
    EXPECT_EQ(s.mode, 10);
    EXPECT_EQ(s.message, 2);
    EXPECT_EQ(s.nextSlot, "2026-03-14T10:02:01Z");
}

// The carrier as the exciter was last told: the idle typed source standing by
// again (its label and colour) leaves a carrier switched on by hand on.
TEST_F(StationFaceTest, TheCarrierIsWhatTheExciterWasLastTold) {
    startThread();
    station_.sendData();
    station_.carrierOn();
    for (int standBys = 0; standBys < 2; ++standBys) {
        ASSERT_TRUE(manual_.waitForSleeper(patience));
        manual_.advanceTo(manual_.sleeperDeadline());
    }
    ASSERT_TRUE(manual_.waitForSleeper(patience));
    EXPECT_EQ(view_.memory.text(Control::statusLabel), "STANDBY");
    EXPECT_TRUE(station_.beacon().carrier);
    station_.carrierOff();
    EXPECT_FALSE(station_.beacon().carrier);
}

TEST_F(StationFaceTest, ReloadReadsTheFileAgainUnlessTheProgramDoesItsOwn) {
    file_.write(stationSetupText().replace(stationSetupText().find("BEACON"), 6, "NEWTEXT"));
    station_.reload();
    EXPECT_EQ(view_.memory.entries(Control::messageCombo).back(), "NEWTEXT");
    StationFace own(owner_, controller_, view_, sync_, StationHooks{[this] { ++reloads_; }, {}});
    own.reload();
    own.requestExit();  // no exit hook: ignored
    EXPECT_EQ(reloads_, 1);
}

TEST_F(StationFaceTest, OnceTheOwnerNoLongerTakesCallsTheyReturnAndDoNothing) {
    owner_.close();
    const auto returned = testing_support::within(30s, [&] {
        station_.carrierOn();
        station_.typeText("E");
        return station_.beacon().comms;
    });
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(*returned, "");  // the empty reading: nothing was asked of the controller
    EXPECT_TRUE(writes().empty());
}

// A client waiting for its typed text (\wait_morse, cwdaemon's echo) is told
// once, when the box has been keyed empty and the typed source stands by, or
// when the sending pauses; at once when nothing typed is keyed. The owner
// checks as pelmard's loop does after each status change.
class TypedWatcherTest : public StationFaceTest {
protected:
    void check() {
        owner_.run([&] { station_.checkTypedWatchers(); });
    }
    // Until the thread sleeps again after `seen` sleeps, or nothing typed is pending.
    bool nextStep(std::size_t seen) {
        const auto end = steady_clock::now() + patience;
        while (steady_clock::now() < end) {
            if (manual_.sleepCount() > seen || !station_.typedTextPending()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    int told_ = 0;
    std::function<void()> watcher_ = [this] { ++told_; };
};

TEST_F(TypedWatcherTest, NothingTypedTellsAtOnce) {
    station_.whenTypedTextKeyed(watcher_);
    EXPECT_EQ(told_, 1);
    check();
    EXPECT_EQ(told_, 1);
}

TEST_F(TypedWatcherTest, TextBeingKeyedTellsOnceTheBoxIsKeyedEmptyAndTheSourceStandsBy) {
    startThread();
    station_.setPreset(1);
    station_.overrideMorseElement(0.25);
    station_.typeText("EE");
    ASSERT_TRUE(manual_.waitForSleeper(patience));
    station_.whenTypedTextKeyed(watcher_);
    EXPECT_EQ(told_, 0);
    int steps = 0;
    while (station_.typedTextPending()) {
        check();
        ASSERT_EQ(told_, 0) << "told while " << view_.memory.text(Control::typeAheadBox) << " / "
                            << view_.memory.text(Control::statusLabel);
        ASSERT_LT(++steps, 50);
        const std::size_t seen = manual_.sleepCount();
        manual_.advanceTo(manual_.sleeperDeadline());
        ASSERT_TRUE(nextStep(seen));
    }
    EXPECT_GT(steps, 2) << "both dots and their gaps were waited for";
    EXPECT_EQ(view_.memory.text(Control::statusLabel), "STANDBY");
    check();
    EXPECT_EQ(told_, 1);
    check();
    EXPECT_EQ(told_, 1) << "once only";
}

TEST_F(TypedWatcherTest, AStopTellsAtOnce) {
    startThread();
    station_.setPreset(1);
    station_.overrideMorseElement(0.25);
    station_.typeText("EEEE");
    ASSERT_TRUE(manual_.waitForSleeper(patience));
    station_.whenTypedTextKeyed(watcher_);
    check();
    EXPECT_EQ(told_, 0);
    station_.stopSending();
    check();
    EXPECT_EQ(told_, 1);
    EXPECT_EQ(writes().back(), "X");
}

}  // namespace
}  // namespace pelmar

namespace pelmar {
namespace {

// \get_beacon's schedule lines: the entry in force and the next one while a
// schedule is followed, a user's hold once a control is used, the refusal of
// one that cannot be followed, nothing without one.
TEST_F(StationFaceTest, TheBeaconSaysTheEntryInForceTheNextAndAUsersHold) {
    EXPECT_EQ(station_.beacon().schedule, "");
    EXPECT_EQ(station_.beacon().nextEntry, "");
    const schedule::ScheduleParse parsed =
        schedule::parseSchedule("Sat 10:00-11:00 1 message 1\ndaily 12:00-24:00 4 message 2 every 2\n", controller_.setup());
    ASSERT_TRUE(parsed.schedule) << (parsed.errors.empty() ? "" : schedule::errorText(parsed.errors[0]));
    owner_.run([&] { controller_.followSchedule(parsed.schedule); });  // 2026-03-14 is a Saturday, 10:00:30
    remote::BeaconState s = station_.beacon();
    EXPECT_EQ(s.schedule, "Sat 10:00-11:00 preset 1 message 1 (line 1)");
    EXPECT_EQ(s.nextEntry, "2026-03-14T12:00:00Z daily 12:00-24:00 preset 4 message 2 every 2 (line 2)");
    EXPECT_EQ(s.source, remote::BeaconSource::schedule);  // what the schedule keys, not the dialog's choice
    EXPECT_EQ(s.scheduleSource, "message 1");
    // A client's carrier holds while it is on, at most to the entry's end; a
    // client's message to the entry's end.
    station_.carrierOn();
    EXPECT_EQ(station_.beacon().schedule, "held by the user until 2026-03-14T11:00:00Z");
    station_.carrierOff();
    EXPECT_EQ(station_.beacon().schedule, "Sat 10:00-11:00 preset 1 message 1 (line 1)");
    station_.selectMessage(2);
    s = station_.beacon();
    EXPECT_EQ(s.schedule, "held by the user until 2026-03-14T11:00:00Z");
    EXPECT_EQ(s.source, remote::BeaconSource::message);
    owner_.run([&] { controller_.followSchedule(std::nullopt, "line 2: \"x\" is not a list of days"); });
    EXPECT_EQ(station_.beacon().schedule, "refused: line 2: \"x\" is not a list of days");
    owner_.run([&] { controller_.followSchedule(std::nullopt); });
    EXPECT_EQ(station_.beacon().schedule, "");
    // A schedule the station has and cannot follow says why.
    owner_.run([&] { controller_.followSchedule(std::nullopt, "line 2: \"dayly\" is not a list of days"); });
    EXPECT_EQ(station_.beacon().schedule, "refused: line 2: \"dayly\" is not a list of days");
}

}  // namespace
}  // namespace pelmar
