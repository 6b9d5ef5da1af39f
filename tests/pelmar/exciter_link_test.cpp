// The serial link: the open sequence and its status texts, one write per
// command, the loss of the device, and the close with its grace period; on a
// fake port for the sequence and on a pseudo-terminal for the bytes.
#include "pelmar/exciter_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fake_link_port.h"
#include "tests/support/pty_exciter.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
using testing::FakeLinkPort;

// Checks what ExciterLink does with its port and what it tells the caller. Most tests drive it
// over a fake port and read the calls and writes that port leaves in a log shared with the test;
// the last ones open a pseudo-terminal by path and look at the bytes arriving at its far end.
// FakeLink declares the log before the link, so the log is built first and outlives the port that
// writes to it. Its grace period is zero, so closing costs these tests no time.
struct FakeLink {
    FakeLinkPort::Log log;
    ExciterLink link{std::make_unique<FakeLinkPort>(log), 0ms};
};

TEST(ExciterLink, OpensAndAppliesTheSettingsInOrder) {
    FakeLink f;
    EXPECT_EQ(f.link.openLink("2", 9600), "Connected to COM2");
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"open 2", "baud 9600", "8N1", "cts on", "dsr on"}));
    EXPECT_TRUE(f.link.isOpen());
}

// A refused setting still appears in the log, since the attempt is recorded; the two refusals
// change neither the later calls nor the status text.
TEST(ExciterLink, ARefusedSettingIsSkippedAndTheRestApplied) {
    FakeLink f;
    f.log.refused = {"baud", "cts"};
    EXPECT_EQ(f.link.openLink("1", 12345), "Connected to COM1");
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"open 1", "baud 12345", "8N1", "cts on", "dsr on"}));
}

TEST(ExciterLink, FailedOpenReportsFailureAndTouchesNoSetting) {
    for (auto status : {serial::OpenStatus::badName, serial::OpenStatus::notFound, serial::OpenStatus::inUse,
                        serial::OpenStatus::notATerminal, serial::OpenStatus::accessDenied}) {
        FakeLink f;
        f.log.openResult = status;
        EXPECT_EQ(f.link.openLink("", 9600), "Comms failure!");
        // The single call is the open itself: no setting follows, and no close either.
        EXPECT_EQ(f.log.calls.size(), 1u);
        f.link.sendCommand("T");  // dropped silently
        EXPECT_TRUE(f.log.writes.empty());
    }
}

TEST(ExciterLink, SecondOpenFailsAndKeepsTheFirstConnection) {
    FakeLink f;
    f.link.openLink("1", 9600);
    EXPECT_EQ(f.link.openLink("3", 300), "Comms failure!");
    // Reconnecting is refused as well while the link is open, even to the port it already holds.
    EXPECT_FALSE(f.link.reconnect("1", 9600));
    f.link.sendCommand("X");
    EXPECT_EQ(f.log.writes, std::vector<std::string>{"X"});
}

TEST(ExciterLink, DeviceGoneClosesTheLinkAndLeavesOneNotice) {
    FakeLink f;
    f.link.openLink("1", 9600);
    EXPECT_FALSE(f.link.takeLossNotice());
    f.log.goneOnWrite = true;
    f.link.sendCommand("T");
    EXPECT_FALSE(f.link.isOpen());
    EXPECT_TRUE(f.link.takeLossNotice());
    // Taking the notice clears it, so one loss is reported once.
    EXPECT_FALSE(f.link.takeLossNotice());
    f.log.goneOnWrite = false;
    EXPECT_TRUE(f.link.reconnect("1", 9600));  // the adapter plugged in again
    f.link.sendCommand("X");
    // The "T" that met the loss is neither recorded nor sent again after the reconnect.
    EXPECT_EQ(f.log.writes, std::vector<std::string>{"X"});
}

TEST(ExciterLink, CloseWaitsThenDiscardsInputAndCloses) {
    FakeLinkPort::Log log;
    // Built without FakeLink, whose zero grace would leave nothing to measure.
    ExciterLink link(std::make_unique<FakeLinkPort>(log));  // the real one-second grace
    link.openLink("1", 9600);
    auto before = std::chrono::steady_clock::now();
    link.closeLink();
    EXPECT_GE(std::chrono::steady_clock::now() - before, 1000ms);
    EXPECT_EQ(log.calls.back(), "close");
    // Input is discarded while the port is still open, so it has to come just before the close.
    EXPECT_EQ(log.calls[log.calls.size() - 2], "discard");
    EXPECT_FALSE(link.isOpen());

    before = std::chrono::steady_clock::now();
    link.closeLink();  // nothing open: still the wait, nothing else
    EXPECT_GE(std::chrono::steady_clock::now() - before, 1000ms);
    EXPECT_EQ(log.calls.back(), "close");
}

// A name of digits alone gets the COM prefix, while a path is shown as it stands. In the escaped
// case each control byte becomes a backslash, an x and two capital hex digits.
TEST(ExciterLink, StatusTextNamesThePort) {
    EXPECT_EQ(connectedText("1"), "Connected to COM1");
    EXPECT_EQ(connectedText("12"), "Connected to COM12");
    EXPECT_EQ(connectedText("/dev/ttyUSB0"), "Connected to /dev/ttyUSB0");
    // A path may hold any byte but NUL: the label shows control bytes escaped.
    EXPECT_EQ(connectedText("/tmp/exciter\x1b[5m\n"), "Connected to /tmp/exciter\\x1B[5m\\x0A");
}

TEST(ExciterLinkOnPty, WritesExactlyTheCommandBytes) {
    testing_support::PtyExciter exciter;
    ExciterLink link(makeSerialLinkPort(), 0ms);
    EXPECT_EQ(link.openLink(exciter.slavePath(), 9600), "Connected to " + exciter.slavePath());
    link.sendCommand("TA05");
    link.sendCommand("X");
    ASSERT_TRUE(exciter.waitForBytes(5, 30s));
    // Five bytes are the four of "TA05" and the one of "X"; the quiet spell after them would show
    // up a line ending or other trailing byte.
    EXPECT_TRUE(exciter.staysQuiet(100ms));
    EXPECT_EQ(exciter.receivedText(), "TA05X");
    link.closeLink();
}

TEST(ExciterLinkOnPty, MissingPortFailsAndCreatesNoFile) {
    std::string path = ::testing::TempDir() + "pelmar-no-such-port";
    ExciterLink link(makeSerialLinkPort(), 0ms);
    EXPECT_EQ(link.openLink(path, 9600), "Comms failure!");
    EXPECT_EQ(link.openLink("", 9600), "Comms failure!");
    // A plain open with a create flag would leave a file at this path, so its absence is checked
    // too.
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(ExciterLinkOnPty, UnpluggedDeviceIsNoticed) {
    testing_support::PtyExciter exciter;
    ExciterLink link(makeSerialLinkPort(), 0ms);
    link.openLink(exciter.slavePath(), 9600);
    exciter.closeMaster();
    // The loss need not show on the first write, so up to three commands are tried, stopping once
    // the link has closed.
    for (int i = 0; i < 3 && link.isOpen(); ++i) link.sendCommand("T");
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(link.takeLossNotice());
}

}  // namespace
}  // namespace pelmar
