// SPDX-License-Identifier: GPL-3.0-or-later
// pelmarctl run as a user runs it, against a listener on a recording
// station: what it prints and its exit status for each outcome.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "remote/listener.h"
#include "remote/sockets.h"
#include "tests/remote/fake_station.h"
#include "tests/remote/net_client.h"

namespace {

using remote::testing::FakeStation;
using remote::testing::RunResult;
using remote::testing::freePort;
using remote::testing::runProgram;

// Runs the real pelmarctl program as a child process and judges it by its exit status and output,
// and by what the fake station in this process recorded. The fixture starts a listener on that
// station, and its two helpers put the port in use and the given words into a command line. The
// statuses expected are 0 for success, 1 for a refused request, 2 for a bad command line and 3
// when no station was reached. The test of foreign servers needs no fixture, since it answers on a
// socket of its own.
class PelmarctlTest : public ::testing::Test {
protected:
    void SetUp() override {
        remote::ListenerOptions options;
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // the helpers ask the listener which one it got.
        options.rigctld = remote::Endpoint{"127.0.0.1", 0};
        options.cwdaemon = remote::Endpoint{"127.0.0.1", 0};
        std::string error;
        listener = remote::Listener::start(station, options, error);
        // A fatal failure in SetUp skips the test body, so the helpers do not meet a null
        // listener.
        ASSERT_TRUE(listener) << error;
    }
    RunResult rig(std::vector<std::string> words) {
        std::vector<std::string> argv = {PELMARCTL_PROGRAM, "--connect", "127.0.0.1:" + std::to_string(listener->rigctldPort())};
        argv.insert(argv.end(), words.begin(), words.end());
        return runProgram(argv);
    }
    RunResult cw(std::vector<std::string> words) {
        std::vector<std::string> argv = {PELMARCTL_PROGRAM, "--cwdaemon", "--connect", "127.0.0.1:" + std::to_string(listener->cwdaemonPort())};
        argv.insert(argv.end(), words.begin(), words.end());
        return runProgram(argv);
    }

    FakeStation station;
    // Declared after the station so that it is destroyed first, while the station it was started
    // on still exists.
    std::unique_ptr<remote::Listener> listener;
};

TEST_F(PelmarctlTest, PrintsTheAnswerAndExitsZeroOrOneOnRprt) {
    RunResult r = rig({"f"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "136000\n");
    r = rig({"F", "136100"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "RPRT 0\n");
    EXPECT_EQ(station.countOf("setFrequency 136100"), 1);
    r = rig({"\\get_beacon"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Status: STANDBY\n"), std::string::npos) << r.output;
    // One zero too many: 1360000 lies outside the exciter's range, and the negative RPRT is still
    // printed while the exit status turns to 1.
    r = rig({"F", "1360000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "RPRT -1\n");
    r = rig({"+\\set_preset", "9"});
    EXPECT_EQ(r.status, 1) << r.output;
    // Three separate arguments must reach the station as one text with single spaces between them.
    r = rig({"b", "CQ", "DE", "N0CALL"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(station.countOf("typeText CQ DE N0CALL"), 1);
    r = rig({"T", "-1"});  // a word after the command is never an option
    EXPECT_EQ(r.status, 1) << r.output;
}

TEST_F(PelmarctlTest, SendsCwdaemonDatagrams) {
    RunResult r = cw({"CQ", "TEST"});
    EXPECT_EQ(r.status, 0) << r.output;
    // The program may exit before the listener has handled its datagram, so this waits for the
    // call instead of counting at once.
    EXPECT_TRUE(station.waitFor("typeText CQ TEST"));
    r = cw({"--escape", "4"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(station.waitFor("stopSending"));
    // runProgram blocks this thread until pelmarctl exits, and with the trailing caret it exits
    // only after the text is reported as finished. A second thread therefore has to play the
    // station's part, and it waits for a watcher first so that the finish is not signalled too
    // early.
    std::thread keyer([this] {
        if (station.waitFor("typeText TU") && station.waitForWatchers(1)) station.finishTyped();
    });
    r = cw({"TU^"});
    keyer.join();
    EXPECT_EQ(r.status, 0) << r.output;
    // The answer is the text without its caret, closed by CR LF.
    EXPECT_EQ(r.output, "TU\r\n");
}

// A server on the port that is no station: it reads the request line and
// gives `answer` back, as a web server answers a line it cannot read.
void serveOnce(int listening, std::string answer) {
    // The input is read to its end before answering, because closing a socket with unread bytes
    // can reset the connection and lose the answer on its way.
    const int fd = ::accept(listening, nullptr, nullptr);
    if (fd < 0) return;
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {}  // pelmarctl shuts its sending half after the line
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(fd);
}

TEST(Pelmarctl, AnotherServerOnThePortIsNoStationReached) {
    for (const char* answer : {"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                               "<!DOCTYPE HTML>\n<html>\n<p>Error code: 400</p>\n</html>\n", "400 Bad Request\n"}) {
        std::string error;
        // The socket is bound before the client starts, so the port is known and taken by the time
        // the command line is built.
        const int listening = remote::bindTcp(remote::Endpoint{"127.0.0.1", 0}, error);
        ASSERT_GE(listening, 0) << error;
        const int port = remote::boundPort(listening);
        std::thread server([listening, answer] {
            pollfd p{listening, POLLIN, 0};  // the socket is non-blocking: wait for the client first
            if (::poll(&p, 1, 30000) > 0) serveOnce(listening, answer);
        });
        const RunResult r = runProgram({PELMARCTL_PROGRAM, "--connect", "127.0.0.1:" + std::to_string(port), "f"});
        server.join();
        ::close(listening);
        EXPECT_EQ(r.status, 3) << answer << r.output;
        EXPECT_NE(r.output.find("which is no rigctld answer"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Error code"), std::string::npos) << r.output;  // not printed as an answer
    }
}

TEST_F(PelmarctlTest, BadCommandLinesExitTwoAndUnreachableStationsThree) {
    // Each row breaks one rule: no command, a port above 65535, an option without its value, an
    // unknown option, --escape without --cwdaemon, --escape together with text, and a timeout that
    // is no number.
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {PELMARCTL_PROGRAM},
             {PELMARCTL_PROGRAM, "--connect", "127.0.0.1:99999", "f"},
             {PELMARCTL_PROGRAM, "--connect"},
             {PELMARCTL_PROGRAM, "--bogus", "f"},
             {PELMARCTL_PROGRAM, "--escape", "4"},
             {PELMARCTL_PROGRAM, "--cwdaemon", "--escape", "4", "CQ"},
             {PELMARCTL_PROGRAM, "--timeout", "soon", "f"},
         }) {
        const RunResult r = runProgram(argv);
        EXPECT_EQ(r.status, 2) << argv.back() << ": " << r.output;
        EXPECT_NE(r.output.find("\nTry 'pelmarctl --help' for more information.\n"), std::string::npos) << r.output;
        // A mistake earns the short hint only, not the whole usage text.
        EXPECT_EQ(r.output.find("usage:"), std::string::npos) << r.output;
    }
    RunResult r = runProgram({PELMARCTL_PROGRAM, "--connect", "127.0.0.1:" + std::to_string(freePort(SOCK_STREAM)), "f"});
    EXPECT_EQ(r.status, 3) << r.output;
    // UDP has no handshake that could be refused, yet a closed port must still end in 3 and not
    // pass for a sent text.
    r = runProgram({PELMARCTL_PROGRAM, "--cwdaemon", "--connect", "127.0.0.1:" + std::to_string(freePort(SOCK_DGRAM)), "CQ"});
    EXPECT_EQ(r.status, 3) << r.output;
    r = runProgram({PELMARCTL_PROGRAM, "--version"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(r.output.rfind("pelmarctl ", 0), 0u) << r.output;
    r = runProgram({PELMARCTL_PROGRAM, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("--cwdaemon"), std::string::npos);
}

}  // namespace
