// SPDX-License-Identifier: GPL-3.0-or-later
// WSPR through the whole engine (controller, transmit thread, pump) on a
// manual clock with UTC injected: frames on their slots under the duty cycle,
// typed lines and stored messages, refusals, pause, Reset mode, a change of
// mode and the end request, every command stamped with the UTC it went out at.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "pelmar/dialog_presenter.h"
#include "common/exciter_commands.h"
#include "common/wspr_encoder.h"
#include "slot_thread_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using testing::FakeView;
using testing::utc;
using testing::Written;

// Presets: 0 fast ASK, 1 WSPR with the exciter's 11-step tone spacing. The
// messages: a good one, a call that does not pack, an empty one, another good one.
std::string wsprThreadSetup(const std::string& dutyCycle) {
    return "1\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
           "ASK fast,0,5,0.02\r\nWSPR,10,11,1\r\np2,0,0,0.1\r\np3,0,0,0.1\r\np4,0,0,0.1\r\n"
           "p5,0,0,0.1\r\np6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\np9,0,0,0.1\r\n"
           "K1ABC FN42 37\r\nN0CALL FN42 37\r\n\r\nG4XYZ IO91 0\r\n" +
           dutyCycle + "\r\n";
}

// The commands of one frame of `message`: a tone per symbol, the first
// keying the carrier too (one command opens the frame), "X", "A00".
std::vector<std::string> frameOf(const std::string& message) {
    exciter::WsprSymbols symbols = *exciter::encodeWspr(*exciter::parseWsprMessage(message).message).symbols;
    std::vector<std::string> commands;
    for (std::uint8_t s : symbols) commands.push_back(exciter::carrierOnAtShiftCommand(s * 11));
    commands.push_back("X");
    commands.push_back("A00");
    return commands;
}
constexpr std::size_t frameLength = 162 + 2;

class WsprThread : public testing::SlotThread {
protected:
    WsprThread() : SlotThread("wspr-thread") {}
    void start(const std::string& dutyCycle = "1", FakeView* view = nullptr) { startWith(wsprThreadSetup(dutyCycle), view); }
    // Each symbol of the frame beginning at `first` on its deadline from `slot`.
    void expectOnTime(std::size_t first, UtcTime slot) {
        std::vector<testing::Written> w = written();
        ASSERT_GE(w.size(), first + frameLength);
        EXPECT_EQ(w[first].at, slot);
        for (int i = 0; i <= 162; ++i) EXPECT_EQ(w[first + i].at, slot + wsprSymbolOffset(i)) << "step " << i;
    }
};

TEST_F(WsprThread, StoredMessageKeysAFrameOnEachSlotTheDutyCycleAllows) {
    start("2");
    selectMessage(0);
    controller_->onSendData();
    ASSERT_TRUE(runUntilWritten(2 * frameLength));
    EXPECT_EQ(commands(0, frameLength), frameOf("K1ABC FN42 37"));
    expectOnTime(0, utc(10, 2, 1));
    EXPECT_EQ(commands(frameLength, frameLength), frameOf("K1ABC FN42 37"));
    expectOnTime(frameLength, utc(10, 6, 1));  // one slot in two
    std::vector<std::string> status = view_.statusHistory();
    ASSERT_GE(status.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(status.begin(), status.begin() + 6),
              (std::vector<std::string>{"TRANSMIT", "WAIT 00:03", "WAIT 00:02", "WAIT 00:01", "TRANSMIT",
                                        "WAIT 02:10"}));  // from the first frame's end, 10:03:51.6
    EXPECT_EQ(view_.text(Control::logBox), "K1ABC FN42 37 K1ABC FN42 37 ");
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to COM1");  // the clock keeps UTC
}

TEST_F(WsprThread, TypedLinesAreTakenAsTheirFramesBeginAndKeyedOnce) {
    start("1");
    view_.type("g4xyz io91 0\nK1ABC FN42 37");
    controller_->onSendData();
    ASSERT_TRUE(runUntilStatus("WAIT 00:01"));
    EXPECT_EQ(view_.text(Control::typeAheadBox), "g4xyz io91 0\nK1ABC FN42 37");  // still the operator's
    ASSERT_TRUE(runUntilWritten(2 * frameLength));
    ASSERT_TRUE(runUntilStatus("STANDBY"));
    EXPECT_EQ(commands(0, frameLength), frameOf("G4XYZ IO91 0"));
    expectOnTime(0, utc(10, 2, 1));
    EXPECT_EQ(commands(frameLength, frameLength), frameOf("K1ABC FN42 37"));
    expectOnTime(frameLength, utc(10, 4, 1));
    EXPECT_EQ(view_.text(Control::typeAheadBox), "");
    EXPECT_EQ(view_.text(Control::logBox), "G4XYZ IO91 0 K1ABC FN42 37 ");
    EXPECT_EQ(written().size(), 2 * frameLength);  // the standby writes nothing
}

struct RefusalCase {
    const char* name;
    const char* typed;  // none: the stored message `message`
    int message;
    bool countsDown;    // refused only as its frame begins
    const char* reason;
};

class WsprRefusal : public WsprThread, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WsprRefusal, IsShownOnceAndKeysNothingUntilTheMessageIsMended) {
    const RefusalCase& c = GetParam();
    start("1");
    if (c.typed) view_.type(c.typed);
    else selectMessage(c.message);
    controller_->onSendData();
    ASSERT_TRUE(runUntilStatus(statusText(StationStatus{StatusKind::refused})));
    const std::vector<std::string> status = view_.statusHistory();
    EXPECT_EQ(std::count(status.begin(), status.end(), "WAIT 00:01"), c.countsDown ? 1 : 0);
    const Clock::time_point refused = keying_.now();
    ASSERT_TRUE(runUntil([&] { return keying_.now() - refused >= 3s; }));
    EXPECT_EQ(view_.text(Control::logBox), std::string("[not sent: ") + c.reason + "] ");
    EXPECT_EQ(view_.text(Control::statusLabel), statusText(StationStatus{StatusKind::refused}));
    EXPECT_TRUE(written().empty());
    if (c.typed) {
        EXPECT_EQ(view_.text(Control::typeAheadBox), c.typed);  // left to be mended
        view_.setText(Control::typeAheadBox, "K1ABC FN42 37");
    } else {
        selectMessage(0);
    }
    ASSERT_TRUE(runUntilWritten(1));
    EXPECT_EQ(written()[0].at, utc(10, 4, 1));  // the next slot after the refusal's seconds
}

constexpr const char* tooLongCall = "call N0CALL does not pack: at most three letters may follow its digit";

INSTANTIATE_TEST_SUITE_P(
    Sources, WsprRefusal,
    ::testing::Values(RefusalCase{"TypedLine", "N0CALL FN42 37\n", 0, false, tooLongCall},
                      RefusalCase{"StillBeingTyped", "N0CALL FN42 37", 0, true, tooLongCall},
                      RefusalCase{"Stored", nullptr, 2, false, "a WSPR message is CALL LOC DBM, e.g. K1ABC FN42 37"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsprThread, PauseEndsTheFrameWithTheDialogsXAndTheResumeTakesAFreshSlot) {
    start("2");
    selectMessage(0);
    controller_->onSendData();
    ASSERT_TRUE(runUntilWritten(11));  // eleven symbols, the last "TA16"
    controller_->onSendData();
    EXPECT_EQ(commands(11, 10), (std::vector<std::string>{"X", "A00"}));  // as every frame ends
    const std::size_t atPause = written().size();
    keying_.advance(30s);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(written().size(), atPause);  // abandoned: no more of it
    EXPECT_EQ(view_.text(Control::statusLabel), "STANDBY");

    controller_->onSendData();
    ASSERT_TRUE(runUntilWritten(atPause + frameLength));
    EXPECT_EQ(commands(atPause, frameLength), frameOf("K1ABC FN42 37"));  // from its first symbol
    expectOnTime(atPause, utc(10, 6, 1));  // the frame that began counts for the duty cycle
}

// A frame paused mid-way ends as every frame does, "X" then "A00": ASK text
// and Carrier ON, keyed at the base frequency, find no shift left in force.
TEST_F(WsprThread, AskAndCarrierOnAfterAPausedFrameKeyAtTheBaseFrequency) {
    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand);
        written_.clear();
        start("1");
        selectMessage(0);
        controller_->onSendData();
        ASSERT_TRUE(runUntilWritten(2));  // "TA21", "TA21": K1ABC FN42 37 begins on tone 3
        controller_->onSendData();        // the pause's "X" and "A00"
        const std::size_t atPause = written().size() - 2;
        EXPECT_EQ(commands(atPause, 2), (std::vector<std::string>{"X", "A00"}));
        if (byHand) {
            controller_->onCarrierOn();
            EXPECT_EQ(commands(atPause, 10), (std::vector<std::string>{"X", "A00", "T"}));
        } else {
            view_.selectEntry(Control::modePresetCombo, 0);
            controller_->onModePreset();
            controller_->onSelectKeyboard();
            view_.type("E");
            controller_->onSendData();
            ASSERT_TRUE(runUntilStatus("STANDBY"));
            EXPECT_EQ(commands(atPause, 10), (std::vector<std::string>{"X", "A00", "T", "T", "X", "X"}));
        }
        controller_->shutdown();
        controller_.reset();
    }
}

// The setup file read again mid-frame (the editor closed): the frame ends on
// the old link with the carrier and its shift off, and a later slot begins afresh.
TEST_F(WsprThread, AReloadMidFrameSwitchesTheOldLinkOffFirst) {
    start("1");
    selectMessage(0);
    controller_->onSendData();
    ASSERT_TRUE(runUntilWritten(9));  // nine symbols, the last "TA0B": 11 steps up
    controller_->reloadSetup();
    const std::size_t atReload = 9;
    // The old link's carrier and shift off, then the new link's known state.
    EXPECT_EQ(commands(atReload, 4), (std::vector<std::string>{"X", "A00", "X", "A00"}));
    selectMessage(0);  // the lists were filled afresh
    ASSERT_TRUE(runUntilWritten(atReload + 4 + frameLength));
    EXPECT_EQ(commands(atReload + 4, frameLength), frameOf("K1ABC FN42 37"));  // from its first symbol
    expectOnTime(atReload + 4, utc(10, 4, 1));
}

TEST_F(WsprThread, PauseAndResetModeInTheCountdownLeaveTheSlotAsItWas) {
    start("1");
    view_.type("K1ABC FN42 37");
    controller_->onSendData();
    ASSERT_TRUE(runUntilStatus("WAIT 00:02"));
    controller_->onResetMode();  // cuts keying waits short, never the wait for the slot
    controller_->onSendData();
    controller_->onSendData();   // paused and resumed within the countdown
    ASSERT_TRUE(runUntilWritten(1 + frameLength));
    EXPECT_EQ(written()[0].command, "X");  // the pause's
    EXPECT_EQ(commands(1, frameLength), frameOf("K1ABC FN42 37"));
    expectOnTime(1, utc(10, 2, 1));
}

// A window whose "TRANSMIT" at the frame's start lets the operator's pause in first.
class PauseAtTheFrameStartView : public FakeView {
public:
    void setText(Control control, const std::string& text) override {
        if (control == Control::statusLabel && text == "TRANSMIT" && std::this_thread::get_id() != dialog_ &&
            armed.exchange(false))
            pause();
        FakeView::setText(control, text);
    }
    std::function<void()> pause;
    std::atomic<bool> armed{true};

private:
    std::thread::id dialog_ = std::this_thread::get_id();
};

class WsprPauseAtTheFrameStart : public WsprThread {
protected:
    ~WsprPauseAtTheFrameStart() override {
        if (controller_) controller_->shutdown();  // before the view goes
    }
    PauseAtTheFrameStartView view;
};

TEST_F(WsprPauseAtTheFrameStart, PutsTheTypedLineBack) {
    view.pause = [this] { controller_->onSendData(); };
    start("1", &view);
    view.type("K1ABC FN42 37\nG4XYZ IO91 0");
    controller_->onSendData();
    ASSERT_TRUE(runUntil([&] { return !view.armed && view.text(Control::statusLabel) == "STANDBY"; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(view.text(Control::typeAheadBox), "K1ABC FN42 37\nG4XYZ IO91 0");
    EXPECT_EQ(commands(0, 10), std::vector<std::string>{"X"});  // the pause's; no "T" of the thread's
    EXPECT_EQ(view.text(Control::logBox), initialLogText);
    keying_.advance(1s);
    controller_->onSendData();
    ASSERT_TRUE(runUntilWritten(1 + frameLength));
    EXPECT_EQ(commands(1, frameLength), frameOf("K1ABC FN42 37"));
    expectOnTime(1, utc(10, 4, 1));
}

TEST_F(WsprThread, AnotherModeChosenInTheCountdownKeysTheBoxInIt) {
    start("1");
    view_.type("K1ABC FN42 37");
    controller_->onSendData();
    ASSERT_TRUE(runUntilStatus("WAIT 00:02"));
    view_.selectEntry(Control::modePresetCombo, 0);
    controller_->onModePreset();
    ASSERT_TRUE(runUntil([&] { return view_.text(Control::logBox) == "K1"; }));
    EXPECT_EQ(commands(0, 2), (std::vector<std::string>{"T", "T"}));  // the thread's, then K's first dash in ASK
    for (const Written& w : written()) EXPECT_EQ(w.command.find("TA"), std::string::npos) << w.command;
}

TEST_F(WsprThread, AnEmptiedBoxOrAnotherSourceEndsTheCountdown) {
    start("1");
    view_.type("G4XYZ IO91 0");
    controller_->onSendData();
    ASSERT_TRUE(runUntilStatus("WAIT 00:03"));
    view_.setText(Control::typeAheadBox, "");
    ASSERT_TRUE(runUntilStatus("STANDBY"));
    EXPECT_LT(utc_.utcNow(), utc(10, 2, 1));  // within a second, long before the slot
    view_.type("G4XYZ IO91 0");
    ASSERT_TRUE(runUntilStatus("WAIT 00:02"));
    selectMessage(0);  // the stored message is sent instead, on the same slot
    ASSERT_TRUE(runUntilWritten(frameLength));
    EXPECT_EQ(commands(0, frameLength), frameOf("K1ABC FN42 37"));
    expectOnTime(0, utc(10, 2, 1));
    EXPECT_EQ(view_.text(Control::typeAheadBox), "G4XYZ IO91 0");
}

TEST_F(WsprThread, EndRequestEndsTheCountdownAndTheFrame) {
    for (std::size_t before : {std::size_t{0}, std::size_t{19}}) {  // 19: the last "TA0B"
        SCOPED_TRACE(before);
        written_.clear();
        start("1");
        selectMessage(0);
        controller_->onSendData();
        if (before == 0) ASSERT_TRUE(runUntilStatus("WAIT 00:01"));
        else ASSERT_TRUE(runUntilWritten(before));
        const auto asked = steady_clock::now();
        controller_->shutdown();
        EXPECT_LT(steady_clock::now() - asked, 30s);  // a guard against a hang, not a speed
        // Nothing more of the frame; the close switches the carrier off, and
        // mid-frame takes the shift off too.
        const std::vector<std::string> carrierOff =
            before == 0 ? std::vector<std::string>{"X"} : std::vector<std::string>{"X", "A00"};
        EXPECT_EQ(commands(before, 10), carrierOff);
        controller_.reset();
    }
}

}  // namespace
}  // namespace pelmar
