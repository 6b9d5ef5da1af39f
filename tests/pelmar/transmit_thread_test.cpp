// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit thread end to end, over a pseudo-terminal in real time: the
// typed and the stored-message sources, characters folded or not keyed, the
// log's pace, pause and resume, and the end request in every state.
#include "engine/transmit_thread.h"

#include <gtest/gtest.h>

#include <regex>

#include "transmit_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
using namespace testing;

TEST_F(TransmitThreadTest, TypedTextIsSentCharacterByCharacterThenStandby) {
    start(0);
    EXPECT_EQ(view_.text(Control::logBox), "Transmission log...");
    controller_->onSendData();
    view_.type("C");
    view_.type("Q");
    view_.type("\r\n");  // Enter: both key as spaces
    const std::string expected = lineFor("CQ\r\n", preset(0, 0.02));
    ASSERT_TRUE(exciter_.waitForText(expected, patience)) << exciter_.receivedText();
    ASSERT_TRUE(view_.waitForText(Control::statusLabel, "STANDBY", patience));
    EXPECT_EQ(exciter_.receivedText(), expected);
    EXPECT_EQ(view_.text(Control::logBox), "CQ  ");
    EXPECT_EQ(view_.text(Control::typeAheadBox), "");
    // "STANDBY" an idle pause after the last character: character_source_test.cpp, on the manual clock.
    EXPECT_FALSE(controller_->carrierIndicator());
    EXPECT_TRUE(exciter_.staysQuiet(200ms));  // no command goes with the standby
}

TEST_F(TransmitThreadTest, TypingWhileSendingLosesNothing) {
    start(0);
    controller_->onSendData();
    const std::string typed = "EISHEISHEISH";
    for (char c : typed) {
        view_.type(std::string(1, c));
        std::this_thread::sleep_for(15ms);
    }
    EXPECT_TRUE(logReads(typed)) << view_.text(Control::logBox);
    EXPECT_TRUE(exciter_.waitForText(lineFor(typed, preset(0, 0.02)), patience));
}

TEST_F(TransmitThreadTest, PlaceholderTextAfterACharacterIsDropped) {
    start(0);
    view_.type(std::string("Q") + typeAheadPlaceholder);
    controller_->onSendData();
    ASSERT_TRUE(view_.waitForText(Control::typeAheadBox, "", patience));
    ASSERT_TRUE(exciter_.waitForText(lineFor("Q", preset(0, 0.02)), patience));
    ASSERT_TRUE(view_.waitForText(Control::statusLabel, "STANDBY", patience));
    EXPECT_EQ(view_.text(Control::logBox), "Q");
    EXPECT_EQ(exciter_.receivedText(), lineFor("Q", preset(0, 0.02)));
}

TEST_F(TransmitThreadTest, TypographicCharactersAreFoldedAndThoseWithoutAFormSkippedIntoTheLog) {
    start(0);
    controller_->onSendData();
    // “CQ” – é€… as typed into the window: UTF-8, one character more than Latin-1 holds after another.
    view_.type("\xE2\x80\x9C" "CQ" "\xE2\x80\x9D \xE2\x80\x93 \xC3\xA9\xE2\x82\xAC\xE2\x80\xA6");
    const std::string expected = lineFor("\"CQ\" - ...", preset(0, 0.02));
    ASSERT_TRUE(exciter_.waitForText(expected, patience)) << exciter_.receivedText();
    ASSERT_TRUE(view_.waitForText(Control::statusLabel, "STANDBY", patience));
    EXPECT_EQ(exciter_.receivedText(), expected);  // no "?", and no "T" for what has no form
    EXPECT_EQ(view_.text(Control::logBox), "\"CQ\" - [not keyed: \xC3\xA9\xE2\x82\xAC]...");
    EXPECT_EQ(view_.text(Control::typeAheadBox), "");
}

TEST_F(TransmitThreadTest, AccentedLatin1CharacterIsLoggedAsNotKeyedAndWritesNothing) {
    start(0);
    controller_->onSendData();
    view_.type("\xE9");  // é as a Latin-1 byte: no table holds it
    ASSERT_TRUE(logReads("[not keyed: \xC3\xA9]"));
    ASSERT_TRUE(view_.waitForText(Control::statusLabel, "STANDBY", patience));
    EXPECT_TRUE(exciter_.staysQuiet(100ms));
    EXPECT_EQ(exciter_.receivedText(), "");
}

class StoredMessageText : public TransmitThreadTest {
protected:
    void startWith(const std::string& message) {
        file_.write(threadSetupText(exciter_.slavePath(), message));
        start(0);
        view_.selectEntry(Control::messageCombo, 3);
        controller_->onSelectMessage();
        controller_->onSendData();
    }
};

TEST_F(StoredMessageText, InUtf8IsFoldedAsTypedTextIs) {
    startWith("E\xE2\x80\x94T");  // E—T from a setup file saved as UTF-8
    const std::string expected = lineFor("E-TE-T", preset(0, 0.02));
    EXPECT_EQ(firstBytes(expected.size()), expected);
    EXPECT_TRUE(logStartsWith("E-TE-T"));
}

TEST_F(TransmitThreadTest, StoredMessageRepeats) {
    start(0);
    controller_->onSelectMessage();  // the second message: "ET"
    controller_->onSendData();
    const std::string expected = lineFor("ETETET", preset(0, 0.02));
    EXPECT_EQ(firstBytes(expected.size()), expected);
    EXPECT_TRUE(logStartsWith("ETETET"));
    EXPECT_EQ(view_.text(Control::statusLabel), "TRANSMIT");  // no standby between repeats
}

TEST_F(TransmitThreadTest, TheMessageStartsAgainFromTheOneTheListSelectsNow) {
    start(0);
    controller_->onSelectMessage();  // the second message: "ET"
    controller_->onSendData();
    ASSERT_TRUE(logStartsWith("ET"));
    view_.selectEntry(Control::messageCombo, 0);  // "HI", chosen in the list without loading it
    controller_->onMessageList();
    EXPECT_TRUE(view_.waitForTextMatching(
        Control::logBox, [](const std::string& log) { return std::regex_match(log, std::regex("(ET)+HIH.*")); },
        patience))
        << view_.text(Control::logBox);
}

TEST_F(TransmitThreadTest, EmptyMessageSendsSpaces) {
    start(0);
    view_.selectEntry(Control::messageCombo, 2);
    controller_->onSelectMessage();
    controller_->onSendData();
    EXPECT_EQ(firstBytes(6), "TXTXTX");  // each space: the thread's "T", then "X"
    EXPECT_TRUE(logStartsWith("   "));
}

TEST_F(TransmitThreadTest, PauseInADashHoldsTheLineUntilResume) {
    start(1);  // 0.3 s units: the dash is 0.9 s of carrier
    controller_->onSendData();
    view_.type("T");
    ASSERT_TRUE(exciter_.waitForText("TT", patience));
    std::this_thread::sleep_for(150ms);
    controller_->onSendData();  // pause, in the middle of the dash
    EXPECT_EQ(view_.text(Control::sendButton), "Paused data");
    ASSERT_TRUE(exciter_.waitForText("TTX", patience));
    EXPECT_TRUE(exciter_.staysQuiet(1500ms));  // the pause's "X" is the last byte
    EXPECT_EQ(exciter_.receivedText(), "TTX");
    EXPECT_EQ(view_.text(Control::statusLabel), "STANDBY");

    controller_->onSendData();  // resume: the rest of the character follows
    ASSERT_TRUE(exciter_.waitForText("TTXXX", patience));
    ASSERT_TRUE(view_.waitForText(Control::statusLabel, "STANDBY", patience));
    EXPECT_EQ(exciter_.receivedText(), "TTXXX");
    auto bytes = exciter_.received();
    // The dash's wait ran out during the pause, so its "X" came at once; then one unit to the next.
    EXPECT_GE(bytes[4].at - bytes[3].at, 250ms);
    EXPECT_EQ(view_.text(Control::logBox), "T");
}

TEST_F(TransmitThreadTest, ShutdownWhilePausedEndsTheThread) {
    start(1, ExciterLink::defaultCloseWait);
    controller_->onSendData();
    view_.type("TTT");
    ASSERT_TRUE(exciter_.waitForText("TT", patience));
    controller_->onSendData();
    auto before = Steady::now();
    controller_->shutdown();
    auto took = Steady::now() - before;
    EXPECT_GE(took, 1000ms);  // the link's grace period
    EXPECT_LT(took, patience);
}

TEST_F(TransmitThreadTest, ShutdownWhileIdleEndsTheThread) {
    start(0, ExciterLink::defaultCloseWait);
    auto before = Steady::now();
    controller_->shutdown();
    EXPECT_LT(Steady::now() - before, patience);
    EXPECT_EQ(exciter_.receivedText(), "X");  // the end switches the carrier off, keyed or not
}

TEST_F(TransmitThreadTest, MfskCaseSymbolAgainAfterTheSetupIsReread) {
    start(3);
    controller_->onSendData();
    const KeyingParameters mfsk = preset(4, 0.01);
    view_.type("AA");
    const std::string firstTwo = lineFor("AA", mfsk);  // a letters shift before the first A only
    ASSERT_TRUE(exciter_.waitForText(firstTwo, patience));
    ASSERT_TRUE(view_.waitForText(Control::statusLabel, "STANDBY", patience));
    controller_->reloadSetup();
    exciter_.clearReceived();
    view_.type("A");
    EXPECT_TRUE(exciter_.waitForText(lineFor("A", mfsk), patience)) << exciter_.receivedText();
}

// A controller over a view of the test's own, on the pty, with the fast ASK
// preset; on the system's clock unless given another.
struct RaceSetup {
    explicit RaceSetup(FakeView& view, UtcClock* utc = nullptr) : file("race") {
        file.write(threadSetupText(exciter.slavePath()));
        controller = std::make_unique<Controller>(view, utc ? *utc : clock, clockSync, makeSerialLinkPort(),
                                                  ControllerOptions{file.path(), 0ms});
        controller->startTransmitThread();
        controller->initialiseDialog();
        EXPECT_TRUE(exciter.waitForText(openingBytes, patience));  // the open's own
        exciter.clearReceived();
        view.selectEntry(Control::modePresetCombo, 0);
        controller->onModePreset();
    }
    testing_support::PtyExciter exciter;
    testing::SetupFileFixture file;
    SystemUtcClock clock;
    FixedClockSync clockSync{{true, true, 0.001}};
    std::unique_ptr<Controller> controller;
};

// The lists show the setup file's texts; what is keyed is the file's text of
// the message selected, never the list's text read back (a window's list may
// show it otherwise, and reading it waits for the window's thread).
class ListTextUnreadView : public FakeView {
public:
    std::string selectedText(Control) override {
        ADD_FAILURE() << "a list's text read back";
        return "SOS";
    }
};

TEST(TransmitThreadRace, TheStoredMessageIsTheSetupFilesNotTheListsText) {
    ListTextUnreadView view;
    RaceSetup race(view);
    Controller& controller = *race.controller;
    controller.onSelectMessage();  // the second message: "ET"
    controller.onSendData();
    const std::string expected = lineFor("ETETET", preset(0, 0.02));  // and again from the file's text
    ASSERT_TRUE(race.exciter.waitForBytes(expected.size(), patience));
    EXPECT_EQ(race.exciter.receivedText().substr(0, expected.size()), expected);
    EXPECT_EQ(controller.modeParameters().caption, " ASK fast mode parameters");
    controller.shutdown();
}

// The operator empties the box after the thread found text in it, while it
// waits at its gate (held here, as a reload holds it) to take the first character.
TEST(TransmitThreadRace, BoxEmptiedAfterTheReadLeavesNoCarrierOn) {
    FakeView view;
    ManualClock manual;
    InjectedUtcClock utc{manual, std::chrono::system_clock::now()};
    RaceSetup race(view, &utc);
    testing_support::PtyExciter& exciter = race.exciter;
    Controller& controller = *race.controller;
    view.type("E");
    ASSERT_TRUE(controller.holdBetweenUnits({}));
    controller.onSendData();
    ASSERT_TRUE(controller.waitUntilKeyingHeld(patience));
    view.setText(Control::typeAheadBox, "");
    controller.releaseBetweenUnits();
    // Its first sleep is the empty box's idle pause, not a keying wait.
    ASSERT_TRUE(manual.waitForSleeper(patience));
    EXPECT_EQ(manual.sleeperDeadline() - manual.now(), typedSourceIdle);
    manual.advanceTo(manual.sleeperDeadline());
    // Nothing was taken, so nothing was keyed: no "T" left switching the carrier on.
    EXPECT_TRUE(exciter.staysQuiet(200ms));
    EXPECT_EQ(exciter.receivedText(), "");
    EXPECT_EQ(view.text(Control::logBox), "Transmission log...");
    EXPECT_EQ(view.text(Control::statusLabel), "STANDBY");
    // What is typed next is sent as usual.
    view.type("E");
    const std::string line = lineFor("E", preset(0, 0.02));
    for (int sleeps = 0; sleeps < 1000 && exciter.receivedText().size() < line.size(); ++sleeps) {
        ASSERT_TRUE(manual.waitForSleeper(patience));
        manual.advanceTo(manual.sleeperDeadline());
    }
    EXPECT_TRUE(exciter.waitForText(line, patience)) << exciter.receivedText();
    controller.shutdown();
}

// The box drawn late, as a busy window draws it: the operator erases the
// character the thread has already taken (it still shows) and types at the
// end. The erase finds it gone, the new character goes at the end, the box
// is brought into step, and nothing is keyed twice or lost.
TEST(TransmitThreadRace, EditsOfABoxDrawnLateLandWhereTheOperatorMadeThem) {
    FakeView view;
    ManualClock manual;
    InjectedUtcClock utc{manual, std::chrono::system_clock::now()};
    RaceSetup race(view, &utc);
    testing_support::PtyExciter& exciter = race.exciter;
    Controller& controller = *race.controller;
    view.type("EEE");
    view.holdRedraws();
    controller.onSendData();
    // The first E taken and its dot on: the thread's "T" and the dot's.
    ASSERT_TRUE(manual.waitForSleeper(patience));
    ASSERT_TRUE(exciter.waitForText("TT", patience)) << exciter.receivedText();
    EXPECT_EQ(view.text(Control::typeAheadBox), "EEE");  // not drawn yet
    view.edit(0, 1, "");
    view.type("T");
    view.releaseRedraws();
    EXPECT_EQ(view.text(Control::typeAheadBox), "EET");
    EXPECT_EQ(controller.typeAhead().text(), "EET");
    const std::string line = lineFor("EEET", preset(0, 0.02));
    for (int sleeps = 0; sleeps < 1000 && exciter.receivedText().size() < line.size(); ++sleeps) {
        ASSERT_TRUE(manual.waitForSleeper(patience));
        manual.advanceTo(manual.sleeperDeadline());
    }
    EXPECT_TRUE(exciter.waitForText(line, patience)) << exciter.receivedText();
    EXPECT_TRUE(view.waitForText(Control::typeAheadBox, "", patience)) << view.text(Control::typeAheadBox);
    controller.shutdown();
}

// A window whose calls wait for its own thread, which serves the operator's
// click on "SEND DATA" (a pause) just before the transmit thread's `lateCall`
// of its announcement: the call lands after the pause's "STANDBY".
class PauseBeforeAnnouncementView : public FakeView {
public:
    enum class LateCall { transmitLabel, carrierShown };
    explicit PauseBeforeAnnouncementView(LateCall lateCall) : lateCall_(lateCall) {}
    void setText(Control control, const std::string& text) override {
        if (control == Control::statusLabel && text == "TRANSMIT") pauseFirstIf(LateCall::transmitLabel);
        FakeView::setText(control, text);
    }
    void showCarrierIndicator(bool transmitting) override {
        if (transmitting) pauseFirstIf(LateCall::carrierShown);
        FakeView::showCarrierIndicator(transmitting);
    }
    std::function<void()> pause;
    std::atomic<bool> armed{false};

private:
    void pauseFirstIf(LateCall call) {
        if (call == lateCall_ && std::this_thread::get_id() != dialogThread_ && armed.exchange(false)) pause();
    }
    LateCall lateCall_;
    std::thread::id dialogThread_ = std::this_thread::get_id();
};

TEST(TransmitThreadRace, APauseDuringTheAnnouncementLeavesStandbyShown) {
    using LateCall = PauseBeforeAnnouncementView::LateCall;
    for (LateCall lateCall : {LateCall::transmitLabel, LateCall::carrierShown}) {
        SCOPED_TRACE(static_cast<int>(lateCall));
        PauseBeforeAnnouncementView view(lateCall);
        RaceSetup race(view);
        testing_support::PtyExciter& exciter = race.exciter;
        Controller& controller = *race.controller;
        view.pause = [&] { controller.onSendData(); };
        controller.onSendData();
        view.armed = true;
        view.type("E");
        ASSERT_TRUE(exciter.waitForText("X", patience));  // the pause's
        ASSERT_TRUE(controller.waitUntilKeyingHeld(patience));  // the thread has settled in the gate
        EXPECT_EQ(view.text(Control::statusLabel), "STANDBY");
        EXPECT_FALSE(view.indicatorShown());
        EXPECT_FALSE(controller.carrierIndicator());
        std::string line = exciter.receivedText();
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), 'X');  // nothing of the thread's after the pause's "X"
        const std::size_t pauseX = line.size() - 1;

        controller.onSendData();  // resume: the character is announced and keyed
        ASSERT_TRUE(exciter.waitForBytes(1 + lineFor("E", preset(0, 0.02)).size(), patience));
        ASSERT_TRUE(view.waitForText(Control::statusLabel, "STANDBY", patience));
        line = exciter.receivedText();
        EXPECT_EQ(line.erase(pauseX, 1), lineFor("E", preset(0, 0.02)));
        controller.shutdown();
    }
}

}  // namespace
}  // namespace pelmar