// SPDX-License-Identifier: GPL-3.0-or-later
// The window's remote options as its command line gives them: both faces
// off unless asked for, the addresses and tune limit taken, and every fault
// (a bad address or port, a face beyond the loopback without --allow-remote,
// a tune limit out of range) refused before any window or port is opened.
#include <gtest/gtest.h>

#include "pelmar/command_line.h"
#include "tests/support/command_words.h"

namespace pelmar {
namespace {

WindowOptions parse(const std::string& args) {
    const exciter::CommandLine line = testing_support::parseWords(commandLine, args);
    EXPECT_EQ(line.action, exciter::CommandLine::Action::run) << line.error;
    return readWindowOptions(line);
}

TEST(WindowOptions, NoFaceUnlessAskedFor) {
    const WindowOptions o = parse("-C /tmp");
    ASSERT_TRUE(o.faces) << o.error;
    EXPECT_FALSE(o.faces->any());
    EXPECT_EQ(o.faces->tuneLimitSeconds, 60);
    EXPECT_FALSE(o.keyingCpu);
}

TEST(WindowOptions, TakesTheFacesAndTheTuneLimitGiven) {
    const WindowOptions o = parse("--rigctld 4532 --cwdaemon [::1]:6789 --tune-limit 2.5 --keying-cpu 3");
    ASSERT_TRUE(o.faces) << o.error;
    EXPECT_EQ(o.faces->rigctld->text(), "127.0.0.1:4532");
    EXPECT_EQ(o.faces->cwdaemon->text(), "[::1]:6789");
    EXPECT_EQ(o.faces->tuneLimitSeconds, 2.5);
    EXPECT_EQ(o.keyingCpu, 3);
    EXPECT_EQ(parse("--keying-cpu 0").keyingCpu, 0);
    EXPECT_FALSE(parse("--rigctld 4532 --rigctld off").faces->rigctld);  // the last one given
    const WindowOptions open = parse("--rigctld 0.0.0.0:4532 --allow-remote");
    ASSERT_TRUE(open.faces) << open.error;
    EXPECT_EQ(open.faces->rigctld->text(), "0.0.0.0:4532");
}

TEST(WindowOptions, RefusesEachFaultWithTheReason) {
    const struct Case {
        const char* args;
        const char* reason;
    } cases[] = {
        {"--rigctld 0.0.0.0:4532", "--rigctld 0.0.0.0:4532 is not a loopback address"},
        {"--cwdaemon 192.168.1.10:6789", "--cwdaemon 192.168.1.10:6789 is not a loopback address"},
        {"--rigctld 70000", "'70000' is not a port number"},
        {"--rigctld 0", "the port is from 1 to 65535"},
        {"--cwdaemon ::1:6789", "an IPv6 address goes in brackets"},
        {"--tune-limit 0", "--tune-limit takes seconds above 0"},
        {"--tune-limit 3601", "at most 3600"},
        {"--tune-limit 1e3", "not '1e3'"},
        {"--keying-cpu -1", "--keying-cpu takes a CPU's number, 0 to 1023, not '-1'"},
        {"--keying-cpu 1024", "not '1024'"},
        {"--keying-cpu 2x", "not '2x'"},
    };
    for (const Case& c : cases) {
        const WindowOptions o = parse(c.args);
        EXPECT_FALSE(o.faces) << c.args;
        EXPECT_NE(o.error.find(c.reason), std::string::npos) << c.args << ": " << o.error;
    }
}

}  // namespace
}  // namespace pelmar
