// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard's own options as the command line gives them: the values taken,
// and every fault refused before anything is opened, a listener beyond the
// loopback without --allow-remote among them.
#include "pelmard/options.h"

#include <gtest/gtest.h>

#include "tests/support/command_words.h"

namespace pelmard {
namespace {

// Passes both stages: the words are split into known options first, then readDaemonOptions judges
// their values. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value, so a failure here is reported and the reading still goes on.
ParsedOptions parse(const std::string& args) {
    const exciter::CommandLine line = testing_support::parseWords(commandLine, args);
    EXPECT_EQ(line.action, exciter::CommandLine::Action::run) << line.error;
    return readDaemonOptions(line);
}

TEST(DaemonOptions, DefaultsKeyTheFirstPresetFromTheKeyboardWithRigctldOnTheLoopback) {
    const ParsedOptions p = parse("");
    // Must stop the test on failure, as the lines below dereference the options.
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->preset, 1);
    EXPECT_FALSE(p.options->message);
    EXPECT_EQ(p.options->remote.rigctld, (ListenAddress{"127.0.0.1", 4532}));
    EXPECT_FALSE(p.options->remote.cwdaemon);
    EXPECT_FALSE(p.options->remote.allowRemote);
    EXPECT_EQ(p.options->remote.tuneLimitSeconds, 60);
    EXPECT_FALSE(p.options->keyingCpu);
}

TEST(DaemonOptions, TakesWhatIsGiven) {
    const ParsedOptions p =
        parse("--preset 10 --message 4 --rigctld localhost:4533 --cwdaemon [::1]:6789 --tune-limit 2.5 --preset 3 "
              "--keying-cpu 1023");
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->preset, 3);  // the last one given
    EXPECT_EQ(p.options->message, 4);
    // A name is accepted here only as localhost, and it is stored as the numeric address; the
    // refusals below show another host name turned away.
    EXPECT_EQ(p.options->remote.rigctld, (ListenAddress{"127.0.0.1", 4533}));
    EXPECT_EQ(p.options->remote.cwdaemon, (ListenAddress{"::1", 6789}));
    EXPECT_EQ(p.options->remote.tuneLimitSeconds, 2.5);
    EXPECT_EQ(p.options->keyingCpu, 1023);
    // A port alone keeps the default loopback host.
    EXPECT_EQ(parse("--rigctld 4600").options->remote.rigctld, (ListenAddress{"127.0.0.1", 4600}));
    EXPECT_EQ(parse("--rigctld 127.0.0.2:4532").options->remote.rigctld, (ListenAddress{"127.0.0.2", 4532}));
    // The rigctld listener is on by default, so "off" is needed to leave it empty; cwdaemon is
    // empty until it is asked for.
    EXPECT_FALSE(parse("--rigctld off").options->remote.rigctld);
    // The wildcard addresses are taken only because --allow-remote is there; the same two values
    // without it are among the refusals below.
    const ParsedOptions open = parse("--rigctld 0.0.0.0:4532 --cwdaemon [::]:6789 --allow-remote");
    ASSERT_TRUE(open.options) << open.error;
    EXPECT_EQ(open.options->remote.rigctld, (ListenAddress{"0.0.0.0", 4532}));
    EXPECT_EQ(open.options->remote.cwdaemon, (ListenAddress{"::", 6789}));
}

// Values just outside a range stand beside malformed ones: 65536 is one above the last port, 3601
// one above the longest tune limit. 1e3 would be 1000 and in range, so it is refused for its
// notation. nan needs its own case because it compares false with both bounds.
TEST(DaemonOptions, RefusesWhatCannotBeMeant) {
    const struct Case {
        const char* args;
        const char* error;  // the start of it
    } cases[] = {
        {"--preset 0", "--preset takes an entry of the Mode list, 1 to 10"},
        {"--preset 11", "--preset takes"},
        {"--preset 2x", "--preset takes"},
        {"--message 5", "--message takes a stored message, 1 to 4"},
        {"--message 0", "--message takes"},
        {"--rigctld 0.0.0.0:4532", "--rigctld 0.0.0.0:4532 listens beyond this machine"},
        {"--rigctld 192.168.1.10:4532", "--rigctld 192.168.1.10:4532 listens beyond"},
        {"--cwdaemon [::]:6789", "--cwdaemon [::]:6789 listens beyond"},
        {"--cwdaemon [2001:db8::1]:6789", "--cwdaemon [2001:db8::1]:6789 listens beyond"},
        {"--rigctld [::]:4532", "--rigctld [::]:4532 listens beyond"},
        {"--rigctld station.example.org:4532", "--rigctld station.example.org:4532: 'station.example.org' is not a numeric"},
        {"--rigctld ::1:4532", "--rigctld ::1:4532: '::1' is not a numeric"},
        {"--rigctld [::1]4532", "--rigctld [::1]4532: an IPv6 address goes in brackets"},
        {"--rigctld 127.0.0.1:0", "--rigctld 127.0.0.1:0: '0' is not a port from 1 to 65535"},
        {"--rigctld 65536", "--rigctld 65536: '65536' is not a port"},
        {"--rigctld 127.0.0.1:", "--rigctld 127.0.0.1:: '' is not a port"},
        {"--cwdaemon abc", "--cwdaemon abc: 'abc' is not a port"},
        {"--tune-limit 0", "--tune-limit takes seconds above 0, at most 3600"},
        {"--tune-limit 3601", "--tune-limit takes"},
        {"--tune-limit 1e3", "--tune-limit takes"},
        {"--tune-limit -5", "--tune-limit takes"},
        {"--tune-limit nan", "--tune-limit takes"},
        {"--keying-cpu 1024", "--keying-cpu takes a CPU's number, 0 to 1023, not '1024'"},
        {"--keying-cpu -1", "--keying-cpu takes"},
        {"--keying-cpu one", "--keying-cpu takes"},
    };
    for (const Case& c : cases) {
        const ParsedOptions p = parse(c.args);
        EXPECT_FALSE(p.options) << c.args;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix;
        // the short entries in the table rely on that.
        EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.args << ": " << p.error;
    }
}

// -m and -p mean a rig model and a port to rigctld's and cwdaemon's users:
// `pelmard -m 2` must not key message 2.
TEST(DaemonOptions, PresetAndMessageHaveNoShortNames) {
    for (const char* args : {"-m 2", "-p 4532", "-m2"}) {
        // Calls parseWords directly, as parse() expects a line that can be run, and these must
        // fail before any value is read. "-m2" covers a value attached to its letter.
        const exciter::CommandLine line = testing_support::parseWords(commandLine, args);
        EXPECT_EQ(line.action, exciter::CommandLine::Action::error) << args;
        EXPECT_EQ(line.error.rfind("unknown option '-", 0), 0u) << args << ": " << line.error;
    }
}

TEST(ListenAddresses, OnlyTheLoopbackIsLoopback) {
    for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(isLoopback({host, 1})) << host;
    for (const char* host : {"0.0.0.0", "::", "10.0.0.1", "128.0.0.1", "::2", "::ffff:10.0.0.1", "fe80::1"})
        EXPECT_FALSE(isLoopback({host, 1})) << host;
}

}  // namespace
}  // namespace pelmard
