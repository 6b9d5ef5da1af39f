// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard following SCHEDULE.TXT against a pseudo-terminal exciter, with its
// UTC started by PELMAR_UTC_NOW just before a window opens: nothing before
// the opening, the entry's preset and message keyed in it, and the carrier
// off at its end (a whole minute, so about 65 s); a SIGHUP with the files
// unchanged that changes nothing of the keying; a refused file that keys
// nothing, whatever the command line chose.
#include <gtest/gtest.h>

#include <fstream>

#include "daemon_fixture.h"
#include "tests/support/pty_exciter.h"

namespace pelmard::testing {
namespace {

using testing_support::PtyExciter;

TEST(PelmardSchedule, KeysTheEntryInItsWindowAndStopsAtItsEnd) {
    PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    std::ofstream(station.path() / "SCHEDULE.TXT") << "daily 10:02-10:03 1 message 2\n";
    Pelmard pelmard(station.path(), {"--rigctld", "off"}, {"PELMAR_UTC_NOW=2026-03-14T10:01:57Z"});
    ASSERT_TRUE(pelmard.waitForLog("following SCHEDULE.TXT, 1 entries")) << pelmard.log();
    ASSERT_TRUE(pelmard.waitForLog("schedule: stand by, no entry in force until 2026-03-14T10:02:00Z\n")) << pelmard.log();
    const std::string twice = lineFor("EISEIS");
    ASSERT_TRUE(exciter.waitForText(twice, patience)) << exciter.receivedText() << pelmard.log();
    EXPECT_EQ(exciter.receivedText().rfind("XA00" + lineFor("EIS"), 0), 0u) << "nothing before the window";
    // The window's end, about 63 s after the start: the character under way, then "X".
    bool ended = false;
    for (int i = 0; i < 3 && !ended; ++i) ended = pelmard.waitForLog("schedule: line 1 ends, the window has ended\n");
    ASSERT_TRUE(ended) << pelmard.log();
    ASSERT_TRUE(pelmard.waitForLog("schedule: stand by, no entry in force until 2026-03-15T10:02:00Z\n")) << pelmard.log();
    EXPECT_TRUE(exciter.staysQuiet(std::chrono::milliseconds(1500)));
    const std::string line = exciter.receivedText();
    EXPECT_EQ(line.back(), 'X') << line.substr(line.size() > 80 ? line.size() - 80 : 0);
    // Each notice is a line of its own, logged as what it is: no frame was keyed.
    EXPECT_NE(pelmard.log().find("schedule: daily 10:02-10:03 preset 1 message 2 (line 1) in force\n"), std::string::npos)
        << pelmard.log();
    EXPECT_EQ(pelmard.log().find("frame begun"), std::string::npos) << pelmard.log();
    EXPECT_EQ(pelmard.terminate(), 0);
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Every byte on the line is the message's keying, pass after pass, as if no
// SIGHUP had come: the port is not opened afresh, the entry not taken up
// again, and no user holds.
TEST(PelmardSchedule, ASighupWithUnchangedFilesChangesNothingOfTheKeying) {
    PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    std::ofstream(station.path() / "SCHEDULE.TXT") << "daily 10:02-10:10 1 message 2\n";
    Pelmard pelmard(station.path(), {"--rigctld", "off"}, {"PELMAR_UTC_NOW=2026-03-14T10:01:59Z"});
    ASSERT_TRUE(exciter.takeOpening("XA00", patience)) << exciter.receivedText();
    ASSERT_TRUE(pelmard.waitForLog("following SCHEDULE.TXT, 1 entries")) << pelmard.log();
    ASSERT_TRUE(exciter.waitForText(lineFor("EISEI"), patience)) << exciter.receivedText() << pelmard.log();
    pelmard.process().signal(SIGHUP);
    ASSERT_TRUE(pelmard.waitForLog("following SCHEDULE.TXT, 1 entries", 2)) << pelmard.log();
    const std::size_t atReload = exciter.receivedText().size();
    const std::string whole = lineFor(repeated("EIS", 200));
    std::size_t passes = 4;
    while (lineFor(repeated("EIS", static_cast<int>(passes))).size() < atReload + lineFor("EISEIS").size()) ++passes;
    ASSERT_TRUE(exciter.waitForText(lineFor(repeated("EIS", static_cast<int>(passes))), patience))
        << exciter.receivedText() << pelmard.log();
    const std::string line = exciter.receivedText();
    EXPECT_EQ(whole.compare(0, line.size(), line), 0) << line;
    EXPECT_EQ(pelmard.log().find("holds"), std::string::npos) << pelmard.log();
    EXPECT_EQ(occurrences(pelmard.log(), "(line 1) in force"), 1u) << pelmard.log();
    EXPECT_EQ(pelmard.terminate(), 0);
}

// --message 2 chose a message to key; the schedule there cannot be followed,
// so nothing is keyed, and the log says why.
TEST(PelmardSchedule, ARefusedScheduleStandsByWhateverTheCommandLineChose) {
    PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    std::ofstream(station.path() / "SCHEDULE.TXT") << "someday 10:02-10:03 1 message 2\n";
    Pelmard pelmard(station.path(), {"--rigctld", "off", "--message", "2"});
    ASSERT_TRUE(pelmard.waitForLog("SCHEDULE.TXT refused: the station stands by")) << pelmard.log();
    ASSERT_TRUE(pelmard.waitForLog("schedule: stand by, SCHEDULE.TXT refused, line 1: ")) << pelmard.log();
    EXPECT_TRUE(exciter.staysQuiet(std::chrono::milliseconds(1500)));
    EXPECT_EQ(exciter.receivedText().find('T'), std::string::npos) << exciter.receivedText();
    EXPECT_EQ(pelmard.terminate(), 0);
}

}  // namespace
}  // namespace pelmard::testing
