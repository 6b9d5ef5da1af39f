// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit thread and the line: the carrier switched off before a link
// closes (exit, reload), a stalled line's carrier-off kept until the line
// takes it, and the keying held while the port is missing or unplugged.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"
#include "transmit_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The link's grace lets what was written before the close reach the line
// (a pty cannot say when its reader has taken it).
TEST_F(TransmitThreadTest, ShutdownInsideALongWaitEndsTheThreadAndSwitchesTheCarrierOff) {
    start(2, ExciterLink::defaultCloseWait);  // 100 s units
    controller_->onSendData();
    view_.type("E");
    ASSERT_TRUE(exciter_.waitForText("TT", patience));
    auto before = Steady::now();
    controller_->shutdown();
    EXPECT_LT(Steady::now() - before, patience);
    EXPECT_EQ(exciter_.receivedText(), "TTX");  // the dot's carrier does not outlive the program
}

TEST_F(TransmitThreadTest, ReloadSwitchesTheOldLineOffAndKeysOnOnTheNewOne) {
    start(1, ExciterLink::defaultCloseWait);  // 0.3 s units: the dash is 0.9 s of carrier
    controller_->onSendData();
    view_.type("T");
    ASSERT_TRUE(exciter_.waitForText("TT", patience));
    testing_support::PtyExciter next;
    file_.write(threadSetupText(next.slavePath()));
    controller_->reloadSetup();  // mid-dash, as after the editor changed the port
    EXPECT_TRUE(exciter_.staysQuiet(500ms));
    EXPECT_EQ(exciter_.receivedText(), "TTX");  // nothing of the thread's after the carrier-off
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to " + next.slavePath());
    // The rest of the dash and its gap go to the new line.
    ASSERT_TRUE(view_.waitForText(Control::statusLabel, "STANDBY", patience));
    EXPECT_EQ(next.receivedText(), std::string(openingBytes) + "XX");  // the new line's known state first
    EXPECT_EQ(view_.text(Control::logBox), "T");
}

TEST_F(TransmitThreadTest, APauseOnAStalledLineSwitchesTheCarrierOffOnceTheLineTakesBytes) {
    start(1);  // 0.3 s units: the dash is 0.9 s of carrier
    controller_->onSendData();
    view_.type("T");
    ASSERT_TRUE(exciter_.waitForText("TT", patience));
    exciter_.pauseReading();
    const std::size_t filler = exciter_.fillLine();
    ASSERT_GT(filler, 0u);
    controller_->onSendData();  // the pause's "X" finds no room on the line
    EXPECT_EQ(view_.text(Control::commsLabel), "Line stalled: carrier-off pending");
    EXPECT_EQ(view_.text(Control::statusLabel), "STANDBY");
    exciter_.resumeReading();
    ASSERT_TRUE(view_.waitForText(Control::commsLabel, "Connected to " + exciter_.slavePath(), patience));
    ASSERT_TRUE(exciter_.waitForBytes(2 + filler + 1, patience));
    EXPECT_TRUE(exciter_.staysQuiet(500ms));
    EXPECT_EQ(exciter_.receivedText(), "TT" + std::string(filler, '.') + "X");  // the carrier-off, last
}

// The port named by a path the test points at one pty or another: an adapter
// unplugged and plugged in again, or one that is not there yet.
struct ReplugFolder {
    testing_support::ScratchDir folder_{"pelmar-replug"};
    std::filesystem::path link_ = folder_.path() / "ttyUSB0";
};

class TransmitOnReplugTest : private ReplugFolder, public TransmitThreadTest {
protected:
    TransmitOnReplugTest() : TransmitThreadTest(link_.string()) {}
    void plugIn(testing_support::PtyExciter& exciter) {
        std::filesystem::remove(link_);
        std::filesystem::create_symlink(exciter.slavePath(), link_);
    }
    using ReplugFolder::link_;
};

TEST_F(TransmitOnReplugTest, AnUnpluggedLineHoldsTheMessageWhereItStandsUntilItIsBack) {
    plugIn(exciter_);
    start(0);
    EXPECT_TRUE(controller_->linkOpen());
    controller_->onSelectMessage();  // "ET", again and again
    controller_->onSendData();
    ASSERT_TRUE(logStartsWith("ETE"));
    exciter_.closeMaster();
    ASSERT_TRUE(view_.waitForText(Control::commsLabel, "Comms failure!", patience));
    EXPECT_FALSE(controller_->linkOpen());
    ASSERT_TRUE(controller_->waitUntilKeyingHeld(patience));  // at the gate: nothing is taken meanwhile
    const std::string held = view_.text(Control::logBox);

    // Another device under the same name is not the exciter keyed before: nothing goes into it.
    testing_support::PtyExciter other;
    plugIn(other);
    EXPECT_FALSE(controller_->reconnect());
    EXPECT_EQ(controller_->linkOpen(), false);
    EXPECT_EQ(view_.text(Control::commsLabel), "Comms failure!");
    EXPECT_TRUE(other.staysQuiet(300ms));
    EXPECT_EQ(other.receivedText(), "");
    EXPECT_EQ(view_.text(Control::logBox), held);
    controller_->shutdown();
}

TEST_F(TransmitOnReplugTest, NoPortYetHoldsTheTypedTextUntilTheLinkIsOpened) {
    start(0);
    EXPECT_EQ(view_.text(Control::commsLabel), "Comms failure!");
    view_.type("EE");
    controller_->onSendData();
    ASSERT_TRUE(controller_->waitUntilKeyingHeld(patience));
    EXPECT_EQ(view_.text(Control::typeAheadBox), "EE");  // nothing taken
    EXPECT_EQ(view_.text(Control::logBox), "Transmission log...");
    EXPECT_FALSE(controller_->reconnect());  // still no adapter

    plugIn(exciter_);
    EXPECT_TRUE(controller_->reconnect());
    ASSERT_TRUE(exciter_.waitForText(lineFor("EE", preset(0, 0.02)), patience)) << exciter_.receivedText();
    EXPECT_TRUE(logReads("EE"));
    EXPECT_TRUE(controller_->reconnect());  // open already: still true
}

}  // namespace
}  // namespace pelmar
