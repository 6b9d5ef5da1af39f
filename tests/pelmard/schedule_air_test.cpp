// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard following SCHEDULE.TXT against the virtual exciter, heard as the
// field hears it: the Morse ID after each pass of a message decoded by
// multimon-ng from the sim's recording, apart from the message; and a
// one-shot `rigctl T 1`, whose client leaves, holding the schedule only while
// its carrier is on.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <set>
#include <sstream>

#include "daemon_fixture.h"
#include "tests/exciter-sim/sim_process.h"
#include "tests/remote/net_client.h"

namespace pelmard::testing {
namespace {

using remote::testing::freePort;

// Preset 1 ASK at 0.06 s (20 wpm); message 1 "TEST".
std::string setupFor(const std::string& port) {
    return port + "\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
           "ASK 20 wpm,0,5,0.06\r\nASK slow,0,5,0.5\r\n"
           "p3,0,0,0.1\r\np4,0,0,0.1\r\np5,0,0,0.1\r\np6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\np9,0,0,0.1\r\n"
           "p10,0,0,0.1\r\nTEST\r\nEIS\r\nT\r\nNEW\r\n";
}

class ScheduleOnAir : public ::testing::Test {
protected:
    void start(const std::string& scheduleText, std::vector<std::string> args = {}) {
        ASSERT_TRUE(sim_.started());
        station_.writeSetup(setupFor(sim_.devicePath()));
        std::ofstream(station_.path() / "SCHEDULE.TXT") << scheduleText;
        pelmard_.emplace(station_.path(), std::move(args),
                         std::vector<std::string>{"PELMAR_UTC_NOW=2026-03-14T10:01:59Z"});
        ASSERT_TRUE(pelmard_->waitForLog("following SCHEDULE.TXT")) << pelmard_->log();
    }

    StationFolder station_;
    std::string simDir_ = simtest::freshDir("pelmard-schedule-air");
    simtest::SimProcess sim_{{"--wav", "--rate", "22050"}, simDir_};
    std::optional<Pelmard> pelmard_;
};

// Before the fix the reader ran them together: "DE K1ABCK 1ABCDEK1ABC".
TEST_F(ScheduleOnAir, TheIdDecodesApartFromTheMessage) {
    start("id \"DE K1ABC\" 0.06\n"
          "daily 10:02-10:30 1 message 1\n");
    ASSERT_TRUE(pelmard_->waitForLog("ID keyed: DE K1ABC\n", 3)) << pelmard_->log();
    EXPECT_EQ(pelmard_->terminate(), 0);
    ASSERT_EQ(sim_.stop(SIGTERM), 0);
    const remote::testing::RunResult decoded =
        remote::testing::runProgram({"multimon-ng", "-q", "-c", "-a", "MORSE_CW", "-t", "wav", simDir_ + "/on-air.wav"});
    ASSERT_EQ(decoded.status, 0) << decoded.output;
    // From the first ID on: the reader learns the speed on the first characters.
    const std::size_t first = decoded.output.find("DE ");
    ASSERT_NE(first, std::string::npos) << decoded.output;
    std::istringstream words(decoded.output.substr(first));
    const std::set<std::string> known = {"TEST", "DE", "K1ABC"};
    std::size_t ids = 0;
    std::string previous;
    for (std::string word; words >> word; previous = word) {
        EXPECT_TRUE(known.count(word)) << "\"" << word << "\" in: " << decoded.output;
        if (previous == "DE" && word == "K1ABC") ++ids;
    }
    EXPECT_GE(ids, 2u) << decoded.output;
}

// The client keys the carrier and leaves; the carrier goes off with it, and
// so does the hold: the schedule keys again long before its next entry.
TEST_F(ScheduleOnAir, AOneShotCarrierOfAClientHoldsOnlyWhileItIsOn) {
    const int rigctld = freePort(SOCK_STREAM);
    start("daily 10:02-10:30 1 message 1\n", {"--rigctld", "127.0.0.1:" + std::to_string(rigctld)});
    ASSERT_TRUE(pelmard_->waitForLog("(line 1) in force")) << pelmard_->log();
    const remote::testing::RunResult r =
        remote::testing::runProgram({"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(rigctld), "T", "1"});
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(pelmard_->waitForLog("a client holds until its carrier is off")) << pelmard_->log();
    ASSERT_TRUE(pelmard_->waitForLog("schedule: followed again\n")) << pelmard_->log();
    const std::size_t sent = occurrences(pelmard_->log(), "sent: ");
    EXPECT_TRUE(pelmard_->waitForLog("sent: ", sent + 1)) << pelmard_->log();  // the message goes on
    EXPECT_EQ(pelmard_->log().find("the user holds"), std::string::npos) << pelmard_->log();
    EXPECT_EQ(pelmard_->terminate(), 0);
}

}  // namespace
}  // namespace pelmard::testing
