// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard's remote faces end to end against the virtual exciter: Hamlib's
// rigctl sets and reads the frequency, keys the carrier and sends text that
// multimon-ng decodes from the sim's recording; a cwdaemon datagram is keyed
// and ESC 4 ends it, timed on the sim's own log; a client's carrier goes with
// it and ends at the tune limit; a port that cannot be bound ends the program
// before it is ready.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "daemon_fixture.h"
#include "tests/exciter-sim/sim_process.h"
#include "tests/remote/net_client.h"
#include "tests/support/pty_exciter.h"
#include "tests/support/tools.h"

namespace pelmard::testing {
namespace {

using remote::testing::freePort;
using remote::testing::TcpClient;
using remote::testing::UdpClient;

// Preset 1 fast ASK (0.06 s elements, 20 wpm), preset 2 slow ASK (0.5 s).
std::string setupFor(const std::string& port) {
    return port + "\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
           "ASK fast,0,5,0.06\r\nASK slow,0,5,0.5\r\n"
           "p3,0,0,0.1\r\np4,0,0,0.1\r\np5,0,0,0.1\r\np6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\np9,0,0,0.1\r\n"
           "p10,0,0,0.1\r\nTEST\r\nEIS\r\nT\r\nNEW\r\n";
}

// A line of the sim's log: its time on the sim's clock and the command.
struct SimLine {
    double seconds = 0;
    std::string command;
};

std::vector<SimLine> simLines(const std::string& log) {
    std::vector<SimLine> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        SimLine l;
        if (fields >> l.seconds >> l.command) lines.push_back(l);
    }
    return lines;
}

// The first line at or after `from` whose command is `command`.
std::optional<SimLine> firstAfter(const std::vector<SimLine>& lines, double from, const std::string& command) {
    for (const SimLine& l : lines)
        if (l.seconds >= from && l.command == command) return l;
    return std::nullopt;
}

// The sim with its recording, pelmard on it with both faces on free ports.
class RemoteAgainstSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.started());
        station_.writeSetup(setupFor(sim_.devicePath()));
        pelmard_.emplace(station_.path(), std::vector<std::string>{"--rigctld", "127.0.0.1:" + std::to_string(rigctld_),
                                                                   "--cwdaemon", "127.0.0.1:" + std::to_string(cwdaemon_),
                                                                   "--tune-limit", "1.5"});
        ASSERT_TRUE(pelmard_->waitForLog("rigctld: listening on 127.0.0.1:" + std::to_string(rigctld_))) << pelmard_->log();
        ASSERT_TRUE(pelmard_->waitForLog("comms: Connected to")) << pelmard_->log();
    }

    remote::testing::RunResult rigctl(std::vector<std::string> commands) {
        std::vector<std::string> argv = {"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(rigctld_)};
        argv.insert(argv.end(), commands.begin(), commands.end());
        return remote::testing::runProgram(argv);
    }
    // Waits until the sim's log has a line with `command` at or after `from`.
    std::optional<SimLine> waitForSim(const std::string& command, double from = 0) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < end) {
            if (auto line = firstAfter(simLines(sim_.logText()), from, command)) return line;
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    StationFolder station_;
    std::string simDir_ = simtest::freshDir("pelmard-remote");
    simtest::SimProcess sim_{{"--wav", "--rate", "22050"}, simDir_};
    int rigctld_ = freePort(SOCK_STREAM);
    int cwdaemon_ = freePort(SOCK_DGRAM);
    std::optional<Pelmard> pelmard_;
};

TEST_F(RemoteAgainstSim, RigctlSetsAndReadsTheFrequencyKeysTheCarrierAndSendsMorseThatDecodes) {
    SKIP_WITHOUT_TOOLS("rigctl", "multimon-ng", "sox");
    remote::testing::RunResult r = rigctl({"F", "136000", "f"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("136000"), std::string::npos) << r.output;
    ASSERT_TRUE(waitForSim("F0FAACE")) << sim_.logText();

    // One session, so that it is T 0 that switches the carrier off, not the client's going.
    r = rigctl({"T", "1", "t", "T", "0"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n"), std::string::npos) << r.output;
    const std::optional<SimLine> on = waitForSim("T");
    ASSERT_TRUE(on) << sim_.logText();
    ASSERT_TRUE(waitForSim("X", on->seconds)) << sim_.logText();
    ASSERT_TRUE(pelmard_->waitForLog(" left\n", 2)) << pelmard_->log();  // both rigctl sessions
    EXPECT_EQ(pelmard_->log().find("keyed it and left"), std::string::npos) << pelmard_->log();

    r = rigctl({"b", "CQ TEST"});
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(pelmard_->waitForLog("sent: CQ TEST\n")) << pelmard_->log();  // logged once keyed whole
    EXPECT_EQ(pelmard_->terminate(), 0);
    ASSERT_EQ(sim_.stop(SIGTERM), 0);
    const remote::testing::RunResult decoded =
        remote::testing::runProgram({"multimon-ng", "-q", "-c", "-a", "MORSE_CW", "-t", "wav", simDir_ + "/on-air.wav"});
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    EXPECT_NE(decoded.output.find("CQ TEST"), std::string::npos) << decoded.output;
}

// `t` and \get_beacon tell the carrier as the exciter has it: the typed
// source standing by again meanwhile (its status) does not switch it off.
TEST_F(RemoteAgainstSim, TheCarrierReadsOnUntilTheExciterIsToldOff) {
    TcpClient c(rigctld_);
    ASSERT_TRUE(c.send("T 1\n"));
    ASSERT_TRUE(c.readUntil("RPRT 0\n"));
    ASSERT_TRUE(pelmard_->waitForLog("status STANDBY, the carrier on\n")) << pelmard_->log();
    ASSERT_TRUE(c.send("t\n"));
    EXPECT_EQ(c.readUntil("\n"), "1\n");
    ASSERT_TRUE(c.send("\\get_beacon\n"));
    const std::optional<std::string> beacon = c.readUntil("Next slot: \n");
    ASSERT_TRUE(beacon);
    EXPECT_NE(beacon->find("Status: STANDBY\n"), std::string::npos) << *beacon;
    EXPECT_NE(beacon->find("Carrier: on\n"), std::string::npos) << *beacon;
    const std::optional<SimLine> on = waitForSim("T");  // after the opening "X" and "A00"
    ASSERT_TRUE(on) << sim_.logText();
    EXPECT_FALSE(firstAfter(simLines(sim_.logText()), on->seconds, "X")) << sim_.logText();
    ASSERT_TRUE(c.send("T 0\nt\n"));
    EXPECT_EQ(c.readUntil("RPRT 0\n0\n"), "RPRT 0\n0\n");
    EXPECT_TRUE(pelmard_->waitForLog("carrier off\n")) << pelmard_->log();
}

// A station that has a SCHEDULE.TXT it cannot follow says why, in the log
// and in \get_beacon.
TEST(PelmardRefusedSchedule, TheBeaconSaysWhyTheScheduleIsRefused) {
    testing_support::PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    std::ofstream(station.path() / "SCHEDULE.TXT") << "dayly 10:02-10:03 1 message 2\n";
    const int port = freePort(SOCK_STREAM);
    Pelmard pelmard(station.path(), {"--rigctld", "127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(pelmard.waitForLog("rigctld: listening on")) << pelmard.log();
    const std::string reason = "line 1: \"dayly\" is not a list of days (daily, Mon-Fri, Sat,Sun, Monday)";
    ASSERT_TRUE(pelmard.waitForLog("SCHEDULE.TXT " + reason + "\n")) << pelmard.log();
    TcpClient c(port);
    ASSERT_TRUE(c.send("\\get_beacon\n"));
    const std::optional<std::string> beacon = c.readUntil("Next entry: none\n");
    ASSERT_TRUE(beacon) << pelmard.log();
    EXPECT_NE(beacon->find("Schedule: refused: " + reason + "\n"), std::string::npos) << *beacon;
    EXPECT_EQ(pelmard.terminate(), 0);
}

// The datagram's NUL (tlf sends one after each request) is not keyed; ESC 4
// puts "X" on the line at once. The request's moment is taken on the sim's
// clock: a frequency set (and answered) just before it stamps the line, so
// the sim's own stamps bound the time from ESC 4 to "X" from above.
TEST_F(RemoteAgainstSim, CwdaemonTextIsKeyedAndEsc4EndsItAtOnce) {
    UdpClient cw(cwdaemon_);
    ASSERT_TRUE(cw.send(std::string("EE\0", 3)));
    ASSERT_TRUE(pelmard_->waitForLog("sent: EE\n")) << pelmard_->log();
    EXPECT_EQ(pelmard_->log().find("\\x00"), std::string::npos) << pelmard_->log();

    TcpClient control(rigctld_);
    ASSERT_TRUE(control.send("\\set_preset 2\n"));
    ASSERT_TRUE(control.readUntil("RPRT 0\n"));
    ASSERT_TRUE(cw.send(std::string("TEST\0", 5)));  // T: a dash of 1.5 s
    ASSERT_TRUE(pelmard_->waitForLog("status TRANSMIT\n", 2)) << pelmard_->log();
    ASSERT_TRUE(control.send("F 136000\n"));
    ASSERT_TRUE(control.readUntil("RPRT 0\n"));
    ASSERT_TRUE(cw.send("\x1b" "4"));
    const std::optional<SimLine> stamp = waitForSim("F0FAACE");
    ASSERT_TRUE(stamp) << sim_.logText();
    const std::optional<SimLine> off = waitForSim("X", stamp->seconds);
    ASSERT_TRUE(off) << sim_.logText();
    RecordProperty("StopToCarrierOffMs", std::to_string((off->seconds - stamp->seconds) * 1000));
    EXPECT_LE(off->seconds - stamp->seconds, 0.1) << sim_.logText();
    ASSERT_TRUE(pelmard_->waitForLog("sending paused\n")) << pelmard_->log();
    // Nothing more of "TEST" after it, for longer than its next element would take.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(firstAfter(simLines(sim_.logText()), off->seconds + 1e-6, "T")) << sim_.logText();
}

TEST_F(RemoteAgainstSim, AClientThatKeysTheCarrierAndGoesAwayLeavesItOff) {
    auto client = std::make_unique<TcpClient>(rigctld_);
    ASSERT_TRUE(client->send("T 1\n"));
    ASSERT_TRUE(client->readUntil("RPRT 0\n"));
    const std::optional<SimLine> on = waitForSim("T");
    ASSERT_TRUE(on) << sim_.logText();
    client.reset();
    EXPECT_TRUE(waitForSim("X", on->seconds)) << sim_.logText();
    EXPECT_TRUE(pelmard_->waitForLog("keyed it and left\n")) << pelmard_->log();
    EXPECT_TRUE(pelmard_->waitForLog(" left\n", 2)) << pelmard_->log();  // and the client's own "left"
}

// A client that stays keeps it no longer than --tune-limit, on the sim's clock.
TEST_F(RemoteAgainstSim, AClientsCarrierGoesOffAtTheTuneLimit) {
    TcpClient client(rigctld_);
    ASSERT_TRUE(client.send("T 1\n"));
    ASSERT_TRUE(client.readUntil("RPRT 0\n"));
    const std::optional<SimLine> on = waitForSim("T");
    ASSERT_TRUE(on) << sim_.logText();
    const std::optional<SimLine> off = waitForSim("X", on->seconds);
    ASSERT_TRUE(off) << sim_.logText();
    EXPECT_GE(off->seconds - on->seconds, 1.4) << sim_.logText();
    EXPECT_TRUE(pelmard_->waitForLog("carrier switched off after 1 s: a client's carrier ends at the tune limit"))
        << pelmard_->log();
    ASSERT_TRUE(client.send("t\n"));
    EXPECT_EQ(client.readUntil("\n"), "0\n");
}

// Taken by another program: said with the face and the address, status 1,
// and the service manager never told it is ready.
TEST(PelmardListeners, APortThatCannotBeBoundEndsItWithStatus1BeforeItIsReady) {
    testing_support::PtyExciter exciter;
    StationFolder station;
    station.writeSetup(daemonSetupText(exciter.slavePath()));
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

    NotifySocket manager(station.path() / "notify");
    Pelmard pelmard(station.path(), {"--message", "2", "--rigctld", address}, {manager.environment()});
    EXPECT_EQ(pelmard.process().waitForExit(patience), 1);
    EXPECT_NE(pelmard.log().find("rigctld: cannot listen on " + address + ": "), std::string::npos) << pelmard.log();
    EXPECT_EQ(manager.next(), "STOPPING=1");
    EXPECT_EQ(exciter.receivedText().find('T'), std::string::npos) << "nothing keyed: " << exciter.receivedText();
    ::close(taken);
}

}  // namespace
}  // namespace pelmard::testing
