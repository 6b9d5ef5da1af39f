// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard following SCHEDULE.TXT against a pseudo-terminal exciter, with its
// UTC started by PELMAR_UTC_NOW just before a window opens: nothing before
// the opening, the entry's preset and message keyed in it, and the carrier
// off at its end. One window is a whole minute, so this runs about 65 s.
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

}  // namespace
}  // namespace pelmard::testing
