// SPDX-License-Identifier: GPL-3.0-or-later
// The device text of the exciter's line, and opening it through serial/.
#include <gtest/gtest.h>

#include "tests/support/pty_exciter.h"
#include "valdrim/terminal/exciter_line.h"

namespace {

using valdrim::openExciterLine;
using valdrim::parseDeviceText;

// The text is "com", the port field, a colon, the rate and the line settings.
TEST(DeviceText, PortAndBaudComeBackOut) {
    auto plain = parseDeviceText("com1:9600,N,8,1,CS0,DS0");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->portField, "1");
    EXPECT_EQ(plain->baudRate, 9600);
    // The path has colons of its own, so the first one can't end the port: here the port runs to
    // the last colon and 115200 follows it.
    auto path = parseDeviceText("com/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0:115200,N,8,1,CS0,DS0");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->portField, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");
    EXPECT_EQ(path->baudRate, 115200);
    // Refused in turn: no rate, a letter in the rate, no port, another prefix, no line settings, a
    // rate of zero and a negative one.
    for (const char* bad : {"com1:,N,8,1,CS0,DS0", "com1:96x0,N,8,1,CS0,DS0", "com:9600,N,8,1,CS0,DS0",
                            "lpt1:9600,N,8,1,CS0,DS0", "com1:9600", "com1:0,N,8,1,CS0,DS0",
                            "com1:-9600,N,8,1,CS0,DS0"})
        EXPECT_FALSE(parseDeviceText(bad)) << bad;
}

TEST(DeviceText, OpensThePtyAndReportsWhatFails) {
    testing_support::PtyExciter exciter;
    auto line = openExciterLine("com" + exciter.slavePath() + ":9600,N,8,1,CS0,DS0");
    ASSERT_TRUE(line.port) << line.detail;
    EXPECT_EQ(line.port->write("M1"), serial::WriteStatus::ok);
    // The bytes cross the pty in their own time, hence a wait with a limit instead of a single
    // look.
    EXPECT_TRUE(exciter.waitForText("M1", std::chrono::milliseconds(5000)));

    const std::pair<std::string, std::string> failures[] = {
        {"comx:9600,N,8,1,CS0,DS0", "Bad file name"},
        {"com1:96o0,N,8,1,CS0,DS0", "Bad file name"},
        {"com/nonexistent/ttyQ9:9600,N,8,1,CS0,DS0", "Device unavailable"},
        {"com/dev/null:9600,N,8,1,CS0,DS0", "Device unavailable"},    // not a serial device
    };
    // The first two fail on their text, the last two on the device; each must give a detail beside
    // the fixed error.
    for (const auto& [text, error] : failures) {
        auto failed = openExciterLine(text);
        EXPECT_FALSE(failed.port) << text;
        EXPECT_EQ(failed.error, error) << text;
        EXPECT_FALSE(failed.detail.empty()) << text;
    }
}

}  // namespace
