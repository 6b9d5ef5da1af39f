// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard end to end, the real program against pseudo-terminal exciters: the
// stored message of its command line keyed byte for byte, the carrier off
// and status 0 on SIGTERM even mid-element, SIGHUP taking a changed setup
// file, the port found again by itself, the service manager's notices, a
// listener beyond the loopback refused, and its log's stamps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "daemon_fixture.h"
#include "tests/support/pty_exciter.h"

namespace pelmard::testing {
namespace {

using testing_support::PtyExciter;

TEST(Pelmard, KeysTheStoredMessageOfItsCommandLineAndEndsWithTheCarrierOff) {
    PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    Pelmard pelmard(station.path(), {"--preset", "1", "--message", "2"});
    const std::string twice = lineFor("EISEIS");
    ASSERT_TRUE(exciter.waitForText(twice, patience)) << exciter.receivedText() << pelmard.log();
    // Nothing goes before the message but the open's carrier-off and unshift.
    EXPECT_EQ(exciter.receivedText().rfind("XA00" + twice, 0), 0u) << exciter.receivedText();
    EXPECT_EQ(pelmard.terminate(), 0);
    EXPECT_EQ(exciter.receivedText().back(), 'X');
    const std::string log = pelmard.log();
    EXPECT_NE(log.find("comms: Connected to " + exciter.slavePath() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("sent: EISEIS"), std::string::npos) << log;
    EXPECT_NE(log.find("ending on SIGTERM\n"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 6), "ended\n") << log;
}

TEST(Pelmard, SigtermInTheMiddleOfAnElementSwitchesTheCarrierOffAndEndsWithStatus0) {
    PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    Pelmard pelmard(station.path(), {"--preset", "2", "--message", "3"});  // a dash of 15 s
    ASSERT_TRUE(exciter.waitForText("TT", patience)) << pelmard.log();  // the thread's "T", the dash's
    EXPECT_EQ(pelmard.terminate(SIGTERM), 0) << pelmard.log();
    EXPECT_EQ(exciter.receivedText(), "XA00TTX");
}

TEST(Pelmard, SigintEndsItAsSigtermDoes) {
    PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    Pelmard pelmard(station.path(), {"--preset", "2", "--message", "3"});
    ASSERT_TRUE(exciter.waitForText("TT", patience)) << pelmard.log();
    EXPECT_EQ(pelmard.terminate(SIGINT), 0);
    EXPECT_EQ(exciter.receivedText(), "XA00TTX");
    EXPECT_NE(pelmard.log().find("ending on SIGINT\n"), std::string::npos);
}

// READY=1 once the station is up, RELOADING=1 and READY=1 around SIGHUP,
// STOPPING=1 at the end, the comms label as the status; the re-read file's
// new port and message take over.
TEST(Pelmard, TellsTheServiceManagerWhereItStandsAndSighupTakesAChangedFile) {
    PtyExciter first, second;
    StationFolder station;
    station.writeSetup(daemonSetupText(first.slavePath()));
    NotifySocket manager(station.path() / "notify");
    Pelmard pelmard(station.path(), {"--message", "2"}, {manager.environment()});
    const std::optional<std::string> ready = manager.next();
    ASSERT_TRUE(ready) << pelmard.log();
    EXPECT_EQ(*ready, "READY=1");
    EXPECT_EQ(manager.statuses, std::vector<std::string>{"Connected to " + first.slavePath()});
    ASSERT_TRUE(first.waitForText(lineFor("EIS"), patience));

    station.writeSetup(daemonSetupText(second.slavePath(), "NEW"));
    ASSERT_TRUE(pelmard.process().signal(SIGHUP));
    const std::optional<std::string> reloading = manager.next();
    ASSERT_TRUE(reloading);
    EXPECT_TRUE(std::regex_match(*reloading, std::regex("RELOADING=1\nMONOTONIC_USEC=[0-9]+"))) << *reloading;
    const std::optional<std::string> readyAgain = manager.next();
    ASSERT_TRUE(readyAgain);
    EXPECT_EQ(*readyAgain, "READY=1");
    EXPECT_EQ(manager.statuses.back(), "Connected to " + second.slavePath());  // what systemctl status shows
    EXPECT_TRUE(second.waitForText(lineFor("NEWNEW"), patience)) << second.receivedText() << pelmard.log();
    EXPECT_NE(pelmard.log().find("comms: Connected to " + second.slavePath() + "\n"), std::string::npos);

    ASSERT_TRUE(pelmard.process().signal(SIGTERM));
    const std::optional<std::string> stopping = manager.next();
    ASSERT_TRUE(stopping);
    EXPECT_EQ(*stopping, "STOPPING=1");
    EXPECT_EQ(pelmard.process().waitForExit(patience), 0);
    EXPECT_EQ(second.receivedText().back(), 'X');
}

// The port's name is a link: first to nothing, then to an exciter, which
// then goes away mid-message, then to another device. Each loss is logged
// once, the recovery once, whatever the tries between; the other device is
// refused, said once, and keyed nothing; the end says the carrier that went
// away keyed may still be on, and its status says so too.
TEST(Pelmard, FindsThePortAgainByItselfAndKeysNothingIntoAnotherDevice) {
    PtyExciter first, second;
    StationFolder station;
    station.pointLink("port", station.path() / "no-such-device");
    station.writeSetup(daemonSetupText((station.path() / "port").string()));
    Pelmard pelmard(station.path(), {"--message", "2"});
    ASSERT_TRUE(pelmard.waitForLog("the port will be tried again every 5 s\n")) << pelmard.log();
    EXPECT_TRUE(pelmard.waitForLog("cannot open the serial port")) << pelmard.log();  // and why
    // Long enough for more than one try, on an idle machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(11000));
    station.pointLink("port", first.slavePath());
    ASSERT_TRUE(first.waitForText("XA00" + lineFor("EIS"), patience)) << pelmard.log();
    ASSERT_TRUE(pelmard.waitForLog("the port is open again, after ")) << pelmard.log();

    first.closeMaster();
    ASSERT_TRUE(pelmard.waitForLog("comms: Comms failure!\n", 2)) << pelmard.log();
    station.pointLink("port", second.slavePath());
    ASSERT_TRUE(pelmard.waitForLog(", not the device ")) << pelmard.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));  // another try or two
    EXPECT_EQ(second.receivedText(), "") << "nothing is keyed into another device";
    // 0 or 3: whether the message had the carrier keyed when the device went is the line's timing.
    const std::optional<int> status = pelmard.terminate();
    EXPECT_TRUE(status == 0 || status == 3) << pelmard.log();

    const std::string log = pelmard.log();
    EXPECT_EQ(occurrences(log, "comms: Comms failure!\n"), 2u) << log;
    EXPECT_EQ(occurrences(log, "the port will be tried again"), 2u) << log;
    EXPECT_EQ(occurrences(log, ", not the device "), 1u) << log;
    EXPECT_EQ(occurrences(log, "comms: Connected to " + (station.path() / "port").string() + "\n"), 1u) << log;
    EXPECT_EQ(second.receivedText(), "");
}

// How the end goes when the carrier-off cannot be had or the line is stalled:
// a device gone with the carrier keyed is said, in the log and by the exit
// status; on a line that takes nothing, what it holds is dropped and the
// "X" goes out all the same, the last byte the exciter reads.
TEST(Pelmard, AnEndThatCannotSwitchTheCarrierOffSaysSoAndAStalledLineGetsItsX) {
    {
        PtyExciter exciter;
        StationFolder station;
        station.writeSetup(daemonSetupText(exciter.slavePath()));
        Pelmard pelmard(station.path(), {"--preset", "2", "--message", "3"});  // a dash of 15 s
        ASSERT_TRUE(exciter.waitForText("XA00TT", patience)) << pelmard.log();
        exciter.closeMaster();  // mid-dash: the carrier stays as it was
        ASSERT_TRUE(pelmard.waitForLog("comms: Comms failure!\n")) << pelmard.log();
        EXPECT_EQ(pelmard.terminate(), 3) << pelmard.log();
        const std::string log = pelmard.log();
        EXPECT_NE(log.find("carrier-off not delivered: the exciter may still be keyed\n"), std::string::npos) << log;
        EXPECT_EQ(log.substr(log.size() - 6), "ended\n") << log;
    }
    {
        PtyExciter exciter;
        StationFolder station;
        station.writeSetup(daemonSetupText(exciter.slavePath()));
        Pelmard pelmard(station.path(), {"--preset", "2", "--message", "3"});
        ASSERT_TRUE(exciter.waitForText("XA00TT", patience)) << pelmard.log();
        exciter.pauseReading();
        exciter.clearReceived();
        const std::size_t filled = exciter.fillLine();
        ASSERT_GT(filled, 0u);
        EXPECT_EQ(pelmard.terminate(), 0) << pelmard.log();
        exciter.resumeReading();
        ASSERT_TRUE(exciter.waitForText("X", patience));
        EXPECT_TRUE(exciter.staysQuiet(300ms));
        const std::string line = exciter.receivedText();
        EXPECT_EQ(line.back(), 'X') << "the carrier-off is the last the exciter reads";
        EXPECT_LT(line.size(), filled) << "what the line held was dropped, not sent after the end";
        EXPECT_EQ(pelmard.log().find("carrier-off not delivered"), std::string::npos) << pelmard.log();
    }
}

TEST(Pelmard, RefusesAListenerBeyondTheLoopbackWithoutAllowRemote) {
    PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--rigctld", "0.0.0.0:4532"}, {"--cwdaemon", "192.168.1.10:6789"},
          {"--message", "2", "--rigctld", "[::]:4532"}}) {
        Pelmard pelmard(station.path(), args);
        EXPECT_EQ(pelmard.process().waitForExit(patience), 2) << args[1];
        EXPECT_NE(pelmard.log().find("listens beyond this machine: give --allow-remote"), std::string::npos)
            << pelmard.log();
    }
    EXPECT_TRUE(exciter.receivedText().empty()) << "refused before the port was opened";
}

// Stamped with UTC on a plain stderr; with the level for journald, and no
// stamp, when JOURNAL_STREAM names the file stderr is.
TEST(Pelmard, LogLinesCarryAUtcStampUnlessStderrIsTheJournalsStream) {
    PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    const fs::path log = station.path() / "pelmard.log";
    std::ofstream(log) << "";
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);  // the program's stderr will be this file
    const std::string itself = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const std::string another = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1);
    const std::regex stamped("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z [^ ].*");
    const std::regex leveled("<[4-6]>[^<0-9].*");
    const struct Case {
        std::string journalStream;
        const std::regex& form;
    } cases[] = {{"", stamped}, {itself, leveled}, {another, stamped}};
    for (const Case& c : cases) {
        SCOPED_TRACE("JOURNAL_STREAM=" + c.journalStream);
        std::ofstream(log, std::ios::trunc) << "";  // the same file, with nothing of the run before
        Pelmard pelmard(station.path(), {}, {"JOURNAL_STREAM=" + c.journalStream});
        ASSERT_TRUE(pelmard.waitForLog("status STANDBY\n")) << pelmard.log();
        EXPECT_EQ(pelmard.terminate(), 0);
        std::istringstream lines(pelmard.log());
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) EXPECT_TRUE(std::regex_match(line, c.form)) << line;
        EXPECT_GE(count, 6);
    }
}

}  // namespace
}  // namespace pelmard::testing
