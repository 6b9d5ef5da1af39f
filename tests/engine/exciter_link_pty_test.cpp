// SPDX-License-Identifier: GPL-3.0-or-later
// The serial link over a pseudo-terminal: exactly the command bytes on the
// line, a missing port refused without a file made, an unplugged device noticed.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/exciter_link.h"
#include "tests/support/pty_exciter.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;

TEST(ExciterLinkOnPty, WritesExactlyTheCommandBytes) {
    testing_support::PtyExciter exciter;
    ExciterLink link(makeSerialLinkPort(), 0ms);
    EXPECT_EQ(link.openLink(exciter.slavePath(), 9600), "Connected to " + exciter.slavePath());
    link.sendCommand("TA05");
    link.sendCommand("X");
    ASSERT_TRUE(exciter.waitForBytes(9, 30s));
    EXPECT_TRUE(exciter.staysQuiet(100ms));
    EXPECT_EQ(exciter.receivedText(), "XA00TA05X");  // the open's known state, then the commands
    link.closeLink();
}

TEST(ExciterLinkOnPty, MissingPortFailsAndCreatesNoFile) {
    std::string path = ::testing::TempDir() + "pelmar-no-such-port";
    ExciterLink link(makeSerialLinkPort(), 0ms);
    EXPECT_EQ(link.openLink(path, 9600), "Comms failure!");
    EXPECT_EQ(link.openLink("", 9600), "Comms failure!");
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(ExciterLinkOnPty, UnpluggedDeviceIsNoticed) {
    testing_support::PtyExciter exciter;
    ExciterLink link(makeSerialLinkPort(), 0ms);
    link.openLink(exciter.slavePath(), 9600);
    exciter.closeMaster();
    for (int i = 0; i < 3 && link.isOpen(); ++i) link.sendCommand("T");
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(link.takeStateNotice());
}

}  // namespace
}  // namespace pelmar
