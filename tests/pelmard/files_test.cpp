// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard given files that are not files, or none: a FIFO at SCHEDULE.TXT or
// JUV.SET, a folder at JUV.SET, no JUV.SET anywhere. Each is refused with its
// reason, nothing waits on it, nothing is sent without a station, and the
// station folder is found by the rule every program follows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "daemon_fixture.h"
#include "tests/support/pty_exciter.h"

namespace pelmard::testing {
namespace {

using testing_support::PtyExciter;

// A FIFO's open waits for a writer: the daemon must not, and must still end
// on the first SIGTERM with the carrier off.
TEST(PelmardFiles, AFifoAsTheScheduleIsRefusedWithoutWaitingOnIt) {
    PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    ASSERT_EQ(::mkfifo((station.path() / "SCHEDULE.TXT").c_str(), 0600), 0);
    Pelmard pelmard(station.path(), {"--message", "2"});
    ASSERT_TRUE(pelmard.waitForLog("SCHEDULE.TXT is a FIFO, not a regular file\n")) << pelmard.log();
    // A station that cannot follow its schedule stands by, whatever --message chose.
    ASSERT_TRUE(pelmard.waitForLog("schedule: stand by, SCHEDULE.TXT refused")) << pelmard.log();
    EXPECT_EQ(pelmard.terminate(), 0) << pelmard.log();
    EXPECT_EQ(exciter.receivedText().find('T'), std::string::npos) << exciter.receivedText();
    EXPECT_EQ(exciter.receivedText().back(), 'X');
}

// Each says why as the window does, picks and sends nothing, and ends at once.
TEST(PelmardFiles, AnUnusableSetupFileIsNamedWithItsReasonAndNothingIsSent) {
    struct Case {
        std::string name;
        void (*make)(const fs::path&);
        std::string said;
    } const cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "File not found (a FIFO, not a regular file)"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         "File not found (a directory, not a regular file)"},
        {"nothing", [](const fs::path&) {}, "File not found (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationFolder station;
        c.make(station.path() / "JUV.SET");
        // A configuration folder that cannot be made, so the working folder stays.
        Pelmard pelmard(station.path(), {"--message", "2"}, {"XDG_CONFIG_HOME=/dev/null"});
        const std::string reason = "JUV.SET in " + station.path().string() + ": " + c.said +
                                   ": put the station's setup there and send SIGHUP\n";
        ASSERT_TRUE(pelmard.waitForLog(reason)) << pelmard.log();
        EXPECT_EQ(pelmard.terminate(), 0) << pelmard.log();
        const std::string log = pelmard.log();
        EXPECT_EQ(log.find("sending on"), std::string::npos) << log;
        EXPECT_EQ(log.find("status TRANSMIT"), std::string::npos) << log;
        EXPECT_EQ(log.find("is not used"), std::string::npos) << log;  // no preset of an empty setup picked
        if (c.name == "nothing") {
            EXPECT_NE(log.find("no JUV.SET here, and the station folder /dev/null/dds-lf-exciter cannot be made"),
                      std::string::npos)
                << log;
        }
    }
}

// The station comes with the first SIGHUP that finds its setup file: the
// command line's message is then keyed.
TEST(PelmardFiles, SendingStartsWhenASighupFindsTheSetupFile) {
    PtyExciter exciter;
    StationFolder station;
    ASSERT_EQ(::mkfifo((station.path() / "JUV.SET").c_str(), 0600), 0);
    Pelmard pelmard(station.path(), {"--preset", "1", "--message", "2"}, {"XDG_CONFIG_HOME=/dev/null"});
    ASSERT_TRUE(pelmard.waitForLog("(a FIFO, not a regular file)")) << pelmard.log();
    fs::remove(station.path() / "JUV.SET");
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    ASSERT_TRUE(pelmard.process().signal(SIGHUP));
    EXPECT_TRUE(exciter.waitForText(lineFor("EISEIS"), patience)) << exciter.receivedText() << pelmard.log();
    EXPECT_EQ(pelmard.terminate(), 0);
    EXPECT_EQ(exciter.receivedText().back(), 'X');
}

// Started where there is no JUV.SET, pelmard takes the user's station
// folder, as the window does.
TEST(PelmardFiles, WithoutASetupFileHereItTakesTheUsersStationFolder) {
    PtyExciter exciter;
    StationFolder work, config;
    fs::create_directory(config.path() / "dds-lf-exciter");
    std::ofstream(config.path() / "dds-lf-exciter" / "JUV.SET", std::ios::binary) << daemonSetupText(exciter.slavePath());
    Pelmard pelmard(work.path(), {"--message", "2"}, {"XDG_CONFIG_HOME=" + config.path().string()});
    ASSERT_TRUE(exciter.waitForText(lineFor("EIS"), patience)) << pelmard.log();
    EXPECT_EQ(pelmard.terminate(), 0);
    EXPECT_NE(pelmard.log().find(" in " + (config.path() / "dds-lf-exciter").string() + "\n"), std::string::npos)
        << pelmard.log();
}

}  // namespace
}  // namespace pelmard::testing
