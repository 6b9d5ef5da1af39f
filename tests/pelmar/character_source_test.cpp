// SPDX-License-Identifier: GPL-3.0-or-later
// The character sources (typed text, stored message) on the manual clock over
// a pseudo-terminal: each sleep of the thread is woken at its deadline, so
// the pauses between what it does are measured in the keying's own time.
#include <gtest/gtest.h>

#include "engine/clock.h"
#include "transmit_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
using namespace testing;

class CharacterSourceTest : public ::testing::Test {
protected:
    CharacterSourceTest() : file_("characters") { file_.write(threadSetupText(exciter_.slavePath())); }
    ~CharacterSourceTest() override {
        if (controller_) controller_->shutdown();
    }
    void start(int presetIndex) {
        controller_ = std::make_unique<Controller>(view_, utc_, clockSync_, makeSerialLinkPort(),
                                                   ControllerOptions{file_.path(), 0ms});
        controller_->startTransmitThread();
        controller_->initialiseDialog();
        ASSERT_TRUE(exciter_.takeOpening("XA00", patience)) << exciter_.receivedText();
        view_.selectEntry(Control::modePresetCombo, presetIndex);
        controller_->onModePreset();
    }
    // Wakes the thread's sleeps one by one until `stop(deadline - now)` holds
    // for the sleep it is in (left asleep); false when it never does.
    template <typename Stop>
    bool wakeUntil(Stop stop) {
        for (int sleeps = 0; sleeps < 100000; ++sleeps) {
            if (!manual_.waitForSleeper(patience)) return false;
            if (stop(manual_.sleeperDeadline() - manual_.now())) return true;
            manual_.advanceTo(manual_.sleeperDeadline());
        }
        return false;
    }

    testing_support::PtyExciter exciter_;
    SetupFileFixture file_;
    FakeView view_;
    ManualClock manual_;
    InjectedUtcClock utc_{manual_, std::chrono::system_clock::now()};
    FixedClockSync clockSync_{{true, true, 0.001}};
    std::unique_ptr<Controller> controller_;
};

// The box keyed empty, the thread stands by after its idle pause, not before,
// and writes nothing with it.
TEST_F(CharacterSourceTest, TheTypedSourceStandsByAnIdlePauseAfterTheLastCharacter) {
    start(0);
    controller_->onSendData();
    view_.type("E");
    const std::string line = lineFor("E", preset(0, 0.02));
    ASSERT_TRUE(wakeUntil([&](Clock::duration left) {
        return left == typedSourceIdle && view_.text(Control::typeAheadBox).empty();
    }));
    EXPECT_EQ(view_.text(Control::statusLabel), "TRANSMIT");  // the character's end, the pause under way
    ASSERT_TRUE(exciter_.waitForText(line, patience)) << exciter_.receivedText();
    manual_.advanceTo(manual_.sleeperDeadline());
    ASSERT_TRUE(view_.waitForText(Control::statusLabel, "STANDBY", patience));
    EXPECT_FALSE(controller_->carrierIndicator());
    EXPECT_TRUE(exciter_.staysQuiet(200ms));
    EXPECT_EQ(exciter_.receivedText(), line);  // no command goes with the standby
}

// Switching from the stored message to the keyboard and back starts the
// message again at its first character, after the keyboard's idle pause.
TEST_F(CharacterSourceTest, SwitchingSourcesRestartsTheMessage) {
    start(0);
    controller_->onSelectMessage();  // the second message: "ET"
    controller_->onSendData();
    ASSERT_TRUE(wakeUntil([&](Clock::duration) { return view_.text(Control::logBox) == "E"; }));
    controller_->onSelectKeyboard();  // the box is empty: the E is keyed to its end, then the thread idles
    ASSERT_TRUE(wakeUntil([&](Clock::duration left) { return left == typedSourceIdle; }));
    EXPECT_EQ(view_.text(Control::logBox), "E");
    controller_->onSelectMessage();
    const std::string twoE = lineFor("EE", preset(0, 0.02));
    ASSERT_TRUE(wakeUntil([&](Clock::duration) { return exciter_.receivedText().size() >= twoE.size(); }));
    EXPECT_EQ(exciter_.receivedText().substr(0, twoE.size()), twoE);
    EXPECT_EQ(view_.text(Control::logBox).substr(0, 2), "EE");
}

// A stored message of nothing keyable takes an idle pause a pass, and keys nothing.
TEST_F(CharacterSourceTest, AMessageOfNothingKeyableRepeatsOnceAnIdlePause) {
    file_.write(threadSetupText(exciter_.slavePath(), "\xC5\xC4\xD6"));  // ÅÄÖ in a Latin-1 setup file
    start(0);
    view_.selectEntry(Control::messageCombo, 3);
    controller_->onSelectMessage();
    controller_->onSendData();
    const Clock::time_point since = manual_.now();
    ASSERT_TRUE(wakeUntil([&](Clock::duration) { return manual_.now() - since >= 1s; }));
    const Clock::duration elapsed = manual_.now() - since;
    controller_->onSendData();  // pause: the log is shown whole
    ASSERT_TRUE(exciter_.waitForText("X", patience));
    EXPECT_EQ(exciter_.receivedText(), "X");  // the pause's alone
    const std::string notice = "[not keyed: \xC3\x85\xC3\x84\xC3\x96]";
    const std::string log = view_.text(Control::logBox);
    std::size_t notices = 0;
    for (std::size_t at = log.find(notice); at != std::string::npos; at = log.find(notice, at + 1)) ++notices;
    EXPECT_EQ(log.size(), notices * notice.size());
    EXPECT_GE(notices, static_cast<std::size_t>(elapsed / typedSourceIdle) - 1);
    EXPECT_LE(notices, static_cast<std::size_t>(elapsed / typedSourceIdle) + 1);
}

// However fast the characters go, the log box is updated at most about once
// a log interval, and every character reaches it.
TEST_F(CharacterSourceTest, TheLogBoxIsUpdatedOnceALogIntervalAndMissesNothing) {
    start(4);  // 2 ms elements: an E every 10 ms
    controller_->onSendData();
    const std::string typed(300, 'E');
    const Clock::time_point since = manual_.now();
    view_.type(typed);
    ASSERT_TRUE(wakeUntil([&](Clock::duration left) {
        return left == typedSourceIdle && view_.text(Control::typeAheadBox).empty();
    }));
    const Clock::duration elapsed = manual_.now() - since;
    manual_.advanceTo(manual_.sleeperDeadline());
    ASSERT_TRUE(view_.waitForText(Control::statusLabel, "STANDBY", patience));
    EXPECT_EQ(view_.text(Control::logBox), typed);
    const std::string line = lineFor(typed, preset(0, 0.002));
    ASSERT_TRUE(exciter_.waitForText(line, patience));
    // One update due each interval, one before a long wait, and the standby's.
    EXPECT_LE(view_.logUpdates(), static_cast<std::size_t>(elapsed / logInterval) + 3);
    EXPECT_GE(view_.logUpdates(), static_cast<std::size_t>(elapsed / logInterval) / 2);
}

}  // namespace
}  // namespace pelmar
