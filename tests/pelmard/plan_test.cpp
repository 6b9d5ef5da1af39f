// SPDX-License-Identifier: GPL-3.0-or-later
// `pelmard --plan` as an operator runs it, on the fixed clock of
// PELMAR_UTC_NOW: the plan printed against a golden text with no port
// opened, and a refused schedule's reasons with status 2.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

// Presets 3 ASK at 0.2 s and 9 WSPR; message 1 "K1ABC", message 2 a WSPR message.
// The port does not exist: --plan must not try it.
const char* setupText =
    "/dev/pelmard-plan-no-such-port\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
    "p1,0,0,0.1\r\np2,0,0,0.1\r\nASK,0,0,0.2\r\np4,0,0,0.1\r\np5,0,0,0.1\r\n"
    "p6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\nWSPR,10,11,1\r\np10,0,0,0.1\r\n"
    "K1ABC\r\nK1ABC FN42 37\r\nM3\r\nM4\r\n5\r\n";

const char* scheduleText =
    "# days     from-to (UTC)   preset  source       options\n"
    "id \"DE K1ABC\" 0.06\n"
    "daily      20:00-06:00     3       message 1\n"
    "Mon-Fri    06:00-20:00     9       message 2    every 3\n"
    "Sat,Sun    06:00-20:00     9       \"K1ABC FN42 37\"\n";

class PelmardPlan : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_.path() / name, std::ios::binary) << text;
    }
    std::optional<int> plan(const std::vector<std::string>& args) {
        std::vector<std::string> argv{PELMARD_PROGRAM, "-C", dir_.path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        child_.emplace(dir_.path(), argv, std::vector<std::string>{"PELMAR_UTC_NOW=2026-12-28T05:59:50Z"}, "out.txt");
        return child_->waitForExit(std::chrono::seconds(60));
    }
    testing_support::ScratchDir dir_{"pelmard-plan"};
    std::optional<pelmar::testing::ChildProcess> child_;
};

TEST_F(PelmardPlan, PrintsTheHoursAheadOnTheFixedClockWithoutOpeningThePort) {
    write("JUV.SET", setupText);
    write("SCHEDULE.TXT", scheduleText);
    ASSERT_EQ(plan({"--plan", "1"}), 0);
    const std::string golden =
        "Plan from 2026-12-28 05:59:50 UTC for 1 h\n"
        "2026-12-28 05:59:50  line 3 in force until 2026-12-28 06:00:00: preset 3 \"ASK\" (ASK), message 1\n"
        "2026-12-28 05:59:50  message \"K1ABC\", 4 characters in ASK until 2026-12-28 06:00:01\n"
        "2026-12-28 06:00:01  ID \"DE K1ABC\" in ASK until 2026-12-28 06:00:09\n"
        "2026-12-28 06:00:09  line 4 in force until 2026-12-28 20:00:00: preset 9 \"WSPR\" (WSPR), message 2\n"
        "2026-12-28 06:02:01  WSPR frame \"K1ABC FN42 37\" until 2026-12-28 06:03:51\n"
        "2026-12-28 06:03:51  ID \"DE K1ABC\" in ASK until 2026-12-28 06:03:57\n"
        "2026-12-28 06:08:01  WSPR frame \"K1ABC FN42 37\" until 2026-12-28 06:09:51\n";
    const std::string out = child_->output();
    EXPECT_EQ(out.substr(0, golden.size()), golden) << out;
    EXPECT_EQ(out.find("pelmard-plan-no-such-port"), std::string::npos);  // nothing said of the port
    // Without a number the plan runs 24 hours.
    ASSERT_EQ(plan({"--plan"}), 0);
    EXPECT_EQ(child_->output().rfind("Plan from 2026-12-28 05:59:50 UTC for 24 h\n", 0), 0u) << child_->output();
}

TEST_F(PelmardPlan, ARefusedScheduleGivesItsLinesAndStatusTwo) {
    write("JUV.SET", setupText);
    write("SCHEDULE.TXT", "daily 20:00-06:00 3 message 1\nMon 05:00-07:00 3 message 1\nsometimes\n");
    ASSERT_EQ(plan({"--plan"}), 2);
    const std::string out = child_->output();
    EXPECT_NE(out.find("lines 1 and 2"), std::string::npos) << out;
    EXPECT_NE(out.find("line 3"), std::string::npos) << out;
    EXPECT_NE(out.find("the schedule is refused"), std::string::npos) << out;
}

// What is no schedule file is refused with what it is, named once, and never waited on.
TEST_F(PelmardPlan, AScheduleThatIsNoFileToReadIsRefusedWithWhatItIs) {
    write("JUV.SET", setupText);
    const std::filesystem::path schedule = dir_.path() / "SCHEDULE.TXT";
    const struct Case {
        std::string name, said;
        void (*make)(const std::filesystem::path&);
    } cases[] = {
        {"a FIFO", "is a FIFO, not a regular file", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0600); }},
        {"a folder", "is a directory, not a regular file",
         [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"too large", "is larger than 64 KiB, the most a schedule may hold",
         [](const std::filesystem::path& p) { std::ofstream(p) << std::string(64 * 1024 + 1, '#'); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(schedule);
        c.make(schedule);
        ASSERT_EQ(plan({"--plan"}), 2) << c.name << ": " << child_->output();
        const std::string out = child_->output();
        EXPECT_NE(out.find("pelmard: SCHEDULE.TXT " + c.said + "\npelmard: the schedule is refused\n"), std::string::npos)
            << c.name << ": " << out;
        EXPECT_EQ(out.find("SCHEDULE.TXT SCHEDULE.TXT"), std::string::npos) << out;
    }
}

// Hours are a whole number whatever is written; the usage says they may be left out.
TEST_F(PelmardPlan, HoursThatAreNotWholeAreRefusedAsSuchAndMayBeLeftOut) {
    write("JUV.SET", setupText);
    write("SCHEDULE.TXT", scheduleText);
    for (const std::string hours : {"0", "1.5", "-1", "", "abc"}) {
        ASSERT_EQ(plan({"--plan", hours}), 2) << hours;
        const std::string out = child_->output();
        EXPECT_NE(out.find("pelmard: --plan takes whole hours, 1 to 8784, not '" + hours + "'"), std::string::npos)
            << hours << ": " << out;
    }
    ASSERT_EQ(plan({"--help"}), 0);
    EXPECT_NE(child_->output().find("  --plan [HOURS]  "), std::string::npos) << child_->output();
}

// Planned where there is no JUV.SET, the station folder is the user's, made
// with the example as every program makes it.
TEST_F(PelmardPlan, WithoutASetupFileHereTheUsersStationFolderIsMade) {
    const std::filesystem::path config = dir_.path() / "config";
    pelmar::testing::ChildProcess child(dir_.path(), {PELMARD_PROGRAM, "--plan", "1"},
                                        {"XDG_CONFIG_HOME=" + config.string()}, "out.txt");
    EXPECT_EQ(child.waitForExit(std::chrono::seconds(60)), 2);  // the example has no schedule
    const std::string out = child.output();
    EXPECT_NE(out.find("pelmard: made the station folder " + (config / "dds-lf-exciter").string() +
                       " with the example JUV.SET"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("no SCHEDULE.TXT here: nothing to plan"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_regular_file(config / "dds-lf-exciter" / "JUV.SET"));
}

}  // namespace
