// SPDX-License-Identifier: GPL-3.0-or-later
// FST4W through the whole engine on a manual clock with UTC injected: the
// planned commands on their deadlines from the period's slot, the countdown
// (with hours once the duty cycle makes the wait that long), a period or call
// that FST4W refuses, a pause in the frame and the mode's clock warning.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "pelmar/dialog_presenter.h"
#include "common/exciter_commands.h"
#include "common/fst4w_encoder.h"
#include "slot_thread_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
using testing::utc;
using testing::Written;

// Presets: 0 fast ASK, 1 FST4W-120, 2 a period FST4W has not, 3 FST4W-1800,
// 4 a period that is no number, 5 none written.
// The messages: a good one, a call FST4W would send hashed, a good one.
std::string fst4wThreadSetup(const std::string& dutyCycle) {
    return "1\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
           "ASK fast,0,5,0.02\r\nFST4W-120,11,0,120\r\nFST4W-60,11,0,60\r\nFST4W-1800,11,0,1800\r\n"
           "FST4W-abc,11,0,abc\r\nFST4W-none,11,0,\r\np6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\np9,0,0,0.1\r\n"
           "K1ABC FN42 37\r\n22ABC FN42 37\r\nG4XYZ IO91 0\r\n\r\n" +
           dutyCycle + "\r\n";
}

// The commands of one FST4W-120 frame as planned, the first opening it.
keying::Fst4wPlan planOf(const std::string& message) {
    const exciter::Fst4wSymbols symbols =
        *exciter::encodeFst4w(*exciter::parseFst4wMessage(message).message).symbols;
    return keying::planFst4wFrame(symbols, keying::fst4wSubmodes[0],
                                  {exciter::win::hzPerStep(20000000), 9600, std::nullopt});
}

class Fst4wThread : public testing::SlotThread {
protected:
    Fst4wThread() : SlotThread("fst4w-thread") {}
    void start(const std::string& dutyCycle = "1", int preset = 1) {
        startWith(fst4wThreadSetup(dutyCycle));
        selectPreset(preset);
    }
    void selectPreset(int preset) {
        view_.selectEntry(Control::modePresetCombo, preset);
        controller_->onModePreset();
    }
    // The frame of `message` beginning at `first`: each command of the plan
    // on its deadline, the first, "TA" and tone 0's step, on the slot: one
    // command opens the frame, so tone 0 begins when it has arrived.
    void expectFrame(std::size_t first, UtcTime slot, const std::string& message) {
        const keying::Fst4wPlan plan = planOf(message);
        const std::vector<Written> w = written();
        ASSERT_GE(w.size(), first + plan.commands.size());
        EXPECT_EQ(w[first].command.substr(0, 2), "TA");
        EXPECT_EQ(w[first].at, slot);
        for (std::size_t i = 0; i < plan.commands.size(); ++i) {
            EXPECT_EQ(w[first + i].command, plan.commands[i].text) << "command " << i;
            EXPECT_EQ(w[first + i].at, slot + plan.commands[i].at) << "command " << i;
        }
    }
    const std::size_t frameLength = planOf("K1ABC FN42 37").commands.size();
};

TEST_F(Fst4wThread, StoredMessageKeysThePlannedFrameOnEachEvenMinuteSlot) {
    start("1");
    selectMessage(0);
    controller_->onSendData();
    ASSERT_TRUE(runUntilWritten(frameLength + 1));
    expectFrame(0, utc(10, 2, 1), "K1ABC FN42 37");
    EXPECT_EQ(written()[frameLength].at, utc(10, 4, 1));  // the next frame: the next slot
    const std::vector<std::string> status = view_.statusHistory();
    ASSERT_GE(status.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(status.begin(), status.begin() + 5),
              (std::vector<std::string>{"TRANSMIT", "WAIT 00:03", "WAIT 00:02", "WAIT 00:01", "TRANSMIT"}));
    EXPECT_EQ(view_.text(Control::logBox), "K1ABC FN42 37 K1ABC FN42 37 ");
    // Within the frame only shifts, each a change, and the carrier left unshifted after its "X".
    const std::vector<std::string> c = commands(0, frameLength);
    EXPECT_EQ(c[frameLength - 2], "X");
    EXPECT_EQ(c[frameLength - 1], "A00");
}

TEST_F(Fst4wThread, APausedLongPeriodFrameCountsForTheDutyCycleAndTheWaitShowsItsHours) {
    start("3", 3);  // FST4W-1800, one slot in three
    view_.type("G4XYZ IO91 0\nG4XYZ IO91 0");
    controller_->onSendData();
    ASSERT_TRUE(runUntilStatus("WAIT 28:03"));  // from 10:01:58.5 to 10:30:01
    ASSERT_TRUE(runUntilWritten(5));
    EXPECT_EQ(written()[0].at, utc(10, 30, 1));
    EXPECT_EQ(written()[0].command.substr(0, 2), "TA");
    controller_->onSendData();  // pause: the dialog's "X" and "A00" end the frame
    const std::vector<Written> ended = written();
    ASSERT_GE(ended.size(), 2u);
    EXPECT_EQ(ended[ended.size() - 2].command, "X");
    EXPECT_EQ(ended.back().command, "A00");
    const std::size_t atPause = written().size();
    keying_.advance(30s);
    controller_->onSendData();
    // Three periods after the frame that began: 12:00:01, from about 10:30:36.
    ASSERT_TRUE(runUntil([&] { return view_.text(Control::statusLabel).rfind("WAIT 1:29:", 0) == 0; }));
    EXPECT_EQ(written().size(), atPause);
    EXPECT_EQ(view_.text(Control::typeAheadBox), "G4XYZ IO91 0");
}

TEST_F(Fst4wThread, APeriodFst4wHasNotIsRefusedUntilThePresetIsMended) {
    start("1", 2);
    selectMessage(0);
    controller_->onSendData();
    ASSERT_TRUE(runUntilStatus(statusText(StationStatus{StatusKind::refused})));
    const Clock::time_point refused = keying_.now();
    ASSERT_TRUE(runUntil([&] { return keying_.now() - refused >= 3s; }));
    EXPECT_EQ(view_.text(Control::logBox),
              "[not sent: the FST4W period is 120, 300, 900 or 1800 seconds, not 60] ");  // said once
    EXPECT_TRUE(written().empty());
    selectPreset(1);
    ASSERT_TRUE(runUntilWritten(1));
    EXPECT_EQ(written()[0].at, utc(10, 4, 1));
    EXPECT_EQ(written()[0].command, planOf("K1ABC FN42 37").commands[0].text);
}

// What JUV.SET holds is said, not the 0 that "abc" or an empty field reads as.
TEST_F(Fst4wThread, ARefusedPeriodIsQuotedAsWritten) {
    start("1", 4);
    selectMessage(0);
    controller_->onSendData();
    ASSERT_TRUE(runUntilStatus(statusText(StationStatus{StatusKind::refused})));
    selectPreset(5);
    const std::string both = "[not sent: the FST4W period is 120, 300, 900 or 1800 seconds, not \"abc\"] "
                             "[not sent: the FST4W period is 120, 300, 900 or 1800 seconds, not an empty field] ";
    EXPECT_TRUE(runUntil([&] { return view_.text(Control::logBox) == both; })) << view_.text(Control::logBox);
    EXPECT_TRUE(written().empty());
}

TEST_F(Fst4wThread, ACallFst4wWouldSendHashedIsRefusedWithTheReason) {
    start("1");
    selectMessage(1);
    controller_->onSendData();
    ASSERT_TRUE(runUntilStatus(statusText(StationStatus{StatusKind::refused})));
    EXPECT_EQ(view_.text(Control::logBox), "[not sent: call 22ABC does not pack in FST4W: it needs three characters "
                                           "or more and a letter before its digit] ");
    EXPECT_TRUE(written().empty());
}

TEST_F(Fst4wThread, TheClockWarningShowsWhileFst4wIsInForce) {
    sync_ = FixedClockSync{{true, false, 0.001}};  // the kernel says: not synchronised
    start("1", 0);
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to COM1");
    selectPreset(1);
    EXPECT_NE(view_.text(Control::commsLabel).find("Clock not synchronised"), std::string::npos)
        << view_.text(Control::commsLabel);
    selectPreset(0);
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to COM1");
}

TEST_F(Fst4wThread, ModeParametersNameThePeriodAndLeaveTheShiftOut) {
    start("2", 3);
    ModeParametersTexts texts = controller_->modeParameters();
    EXPECT_EQ(texts.caption, " FST4W-1800 mode parameters");
    EXPECT_EQ(texts.modeLine, "FST4W BEACON 4-GFSK in UTC periods");
    EXPECT_EQ(texts.modeValueLine, "    Mode = 11");
    EXPECT_EQ(texts.shiftLine, "    Shift = not used (tones a symbol rate apart)");
    EXPECT_EQ(texts.speedLine, "    Speed = 1800 s, 11.200 s a symbol, 1 slot in 2");
    selectPreset(2);
    EXPECT_EQ(controller_->modeParameters().speedLine, "    Speed = 60 s is not 120, 300, 900 or 1800");
    EXPECT_TRUE(written().empty());
}

}  // namespace
}  // namespace pelmar
