// SPDX-License-Identifier: GPL-3.0-or-later
// The listeners end to end on loopback with a recording station: Hamlib's
// own NET rigctl (rigctl -m 2) driving the rigctld face, raw clients for the
// bounds (16 clients, long lines, binary, a slow client), the carrier guard
// through both faces, and cwdaemon datagrams.
#include <gtest/gtest.h>

#include <random>

#include "remote/listener.h"
#include "tests/remote/fake_station.h"
#include "tests/remote/net_client.h"
#include "tests/support/tools.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using remote::testing::EventLog;
using remote::testing::FakeStation;
using remote::testing::RunResult;
using remote::testing::TcpClient;
using remote::testing::UdpClient;

class ListenerTest : public ::testing::Test {
protected:
    void start(std::chrono::steady_clock::duration tuneLimit = remote::defaultTuneLimit,
               std::size_t maxClients = remote::defaultMaxClients,
               std::chrono::steady_clock::duration idleLimit = remote::defaultIdleLimit) {
        remote::ListenerOptions options;
        options.rigctld = remote::Endpoint{"127.0.0.1", 0};
        options.cwdaemon = remote::Endpoint{"127.0.0.1", 0};
        options.tuneLimit = tuneLimit;
        options.maxClients = maxClients;
        options.idleLimit = idleLimit;
        options.log = [this](const std::string& e) { log.add(e); };
        std::string error;
        listener = remote::Listener::start(station, options, error);
        ASSERT_TRUE(listener) << error;
        ASSERT_GT(listener->rigctldPort(), 0);
        ASSERT_GT(listener->cwdaemonPort(), 0);
    }
    RunResult rigctl(std::vector<std::string> commands) {
        std::vector<std::string> argv = {"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(listener->rigctldPort())};
        argv.insert(argv.end(), commands.begin(), commands.end());
        return remote::testing::runProgram(argv);
    }

    // Members are destroyed in reverse order, so the listener goes first and can still call the
    // station and the log while it shuts down. Keep it declared last.
    FakeStation station;
    EventLog log;
    std::unique_ptr<remote::Listener> listener;
};

TEST_F(ListenerTest, HamlibsRigctlConnectsSetsAndReadsTheFrequency) {
    SKIP_WITHOUT_TOOLS("rigctl");
    start();
    RunResult r = rigctl({"F", "136000", "f"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("136000\n"), std::string::npos) << r.output;
    EXPECT_EQ(station.countOf("setFrequency 136000"), 1);
    // What the exciter holds is what f reads, whoever changed it.
    station.setFrequency(135812.5);
    r = rigctl({"f"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("135812"), std::string::npos) << r.output;
    r = rigctl({"F", "1360000"});  // outside the exciter's range: rigctl reports it (and exits 0)
    EXPECT_NE(r.output.find("Invalid parameter"), std::string::npos) << r.output;
    EXPECT_EQ(station.countOf("setFrequency 1360000"), 0);
    EXPECT_TRUE(log.waitFor("connected"));
    EXPECT_TRUE(log.waitFor("left"));
}

TEST_F(ListenerTest, RigctlKeysTheCarrierAndSendsMorse) {
    SKIP_WITHOUT_TOOLS("rigctl");
    start();
    RunResult r = rigctl({"T", "1", "t", "T", "0"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n"), std::string::npos) << r.output;
    auto calls = station.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "carrierOn");
    EXPECT_EQ(calls[1], "carrierOff");
    r = rigctl({"b", "HELLO"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(station.waitFor("typeText HELLO"));
}

TEST_F(ListenerTest, AClientsCarrierGoesWithItButNotAnotherClientsToo) {
    SKIP_WITHOUT_TOOLS("rigctl");
    start();
    // rigctl keys and ends: nobody else holds the carrier, so it goes off.
    EXPECT_EQ(rigctl({"T", "1"}).status, 0);
    EXPECT_TRUE(station.waitFor("carrierOff"));
    TcpClient a(listener->rigctldPort()), b(listener->rigctldPort());
    ASSERT_TRUE(a.send("T 1\n") && a.readUntil("RPRT 0\n"));
    ASSERT_TRUE(b.send("T 1\n") && b.readUntil("RPRT 0\n"));
    a.close();
    ASSERT_TRUE(log.waitFor("left", 30s));
    ASSERT_TRUE(b.send("t\n"));
    EXPECT_EQ(b.readUntil("\n"), "1\n");
    EXPECT_EQ(station.countOf("carrierOff"), 1);  // b still holds it
    b.close();
    EXPECT_TRUE(station.waitFor("carrierOff", 2));
    EXPECT_TRUE(log.waitFor("keyed it and left"));
}

TEST_F(ListenerTest, TheTuneLimitEndsACarrierFromEitherFace) {
    // A one-second limit in place of the default, so that the test sees it expire twice without a
    // long wait.
    start(1s);
    TcpClient client(listener->rigctldPort());
    ASSERT_TRUE(client.send("T 1\n") && client.readUntil("RPRT 0\n"));
    EXPECT_TRUE(station.waitFor("carrierOff"));  // while the client is still there
    EXPECT_TRUE(log.waitFor("tune limit"));
    UdpClient cw(listener->cwdaemonPort());
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, c and
    // 1 would become part of the escape. The same goes for the digits in the other escape
    // datagrams.
    ASSERT_TRUE(cw.send("\x1b" "c1"));
    EXPECT_TRUE(station.waitFor("carrierOn", 2));
    EXPECT_TRUE(station.waitFor("carrierOff", 2));
    // Asked over TCP about a carrier keyed by datagram: both faces act on the same station.
    ASSERT_TRUE(client.send("t\n"));
    EXPECT_EQ(client.readUntil("\n"), "0\n");
}

TEST_F(ListenerTest, TheSeventeenthClientIsRefusedAndTheOthersStillAnswered) {
    start();
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<TcpClient>(listener->rigctldPort()));
        // Each client gets an answer before the next one connects, so all 16 are known to be
        // admitted when the seventeenth arrives.
        ASSERT_TRUE(clients.back()->send("v\n"));
        ASSERT_EQ(clients.back()->readUntil("VFOA\n"), "VFOA\n") << "client " << i;
    }
    TcpClient seventeenth(listener->rigctldPort());
    // The system may complete a TCP connect before the listener looks at it, so refusal shows as a
    // close and not as a failed connect.
    EXPECT_TRUE(seventeenth.closedByPeer());
    EXPECT_TRUE(log.waitFor("refused"));
    for (auto& c : clients) {
        ASSERT_TRUE(c->send("f\n"));
        EXPECT_EQ(c->readUntil("\n"), "136000\n");
    }
    clients.front()->close();
    // The departure must be logged before the next connect, or the newcomer could still find 16
    // clients and be refused.
    ASSERT_TRUE(log.waitFor("left"));
    TcpClient again(listener->rigctldPort());
    ASSERT_TRUE(again.send("v\n"));
    EXPECT_EQ(again.readUntil("VFOA\n"), "VFOA\n");
}

// The idle limit is 0 here, so every client has been silent beyond it and
// only the order of their last requests chooses.
TEST_F(ListenerTest, WithEverySlotTakenTheClientSilentLongestGivesItsSlotToANewOne) {
    start(remote::defaultTuneLimit, 3, 0s);
    TcpClient a(listener->rigctldPort()), b(listener->rigctldPort()), c(listener->rigctldPort());
    for (TcpClient* client : {&a, &b, &c}) {
        ASSERT_TRUE(client->send("v\n"));
        ASSERT_EQ(client->readUntil("VFOA\n"), "VFOA\n");
    }
    station.typeText("CQ");  // text still to key: c's \wait_morse waits, silent but not idle
    ASSERT_TRUE(c.send("\\wait_morse\n"));
    ASSERT_TRUE(station.waitForWatchers(1));
    ASSERT_TRUE(a.send("v\n"));
    ASSERT_EQ(a.readUntil("VFOA\n"), "VFOA\n");
    // b was heard last before the others: it goes, and the new client is served.
    TcpClient d(listener->rigctldPort());
    ASSERT_TRUE(d.send("v\n"));
    EXPECT_EQ(d.readUntil("VFOA\n"), "VFOA\n");
    EXPECT_TRUE(b.closedByPeer());
    EXPECT_TRUE(log.waitFor(" dropped: silent for "));
    // Now a is the idlest that does not wait; c, silent longer, keeps its slot.
    TcpClient e(listener->rigctldPort());
    ASSERT_TRUE(e.send("f\n"));
    EXPECT_EQ(e.readUntil("136000\n"), "136000\n");
    EXPECT_TRUE(a.closedByPeer());
    station.finishTyped();
    EXPECT_EQ(c.readUntil("RPRT 0\n"), "RPRT 0\n");
    ASSERT_TRUE(d.send("v\n"));
    EXPECT_EQ(d.readUntil("VFOA\n"), "VFOA\n");
}

// What the type-ahead box does not take is answered as an error and logged.
TEST_F(ListenerTest, TextTheStationDoesNotTakeIsRefusedAndLoggedOnBothFaces) {
    start();
    station.setTypeAheadRoom(4);
    const RunResult r = rigctl({"b", "CQ CQ"});
    EXPECT_NE(r.output.find("truncated"), std::string::npos) << r.output;  // Hamlib's own words for RPRT -10
    EXPECT_TRUE(station.waitFor("typeText CQ C"));
    EXPECT_TRUE(log.waitFor("send_morse: 1 of 5 bytes not taken"));
    UdpClient cw(listener->cwdaemonPort());
    ASSERT_TRUE(cw.send("TEST"));
    EXPECT_TRUE(log.waitFor("cwdaemon: 127.0.0.1:"));
    EXPECT_TRUE(log.waitFor("4 of 4 bytes of text not taken"));
}

TEST_F(ListenerTest, LongLinesAndBinaryAreRefusedAndTheConnectionStillAnswers) {
    start();
    TcpClient client(listener->rigctldPort());
    ASSERT_TRUE(client.send("b " + std::string(5 * 1024, 'E') + "\nf\n"));
    // The overlong line, 5122 bytes without its newline, gets one refusal, and the f behind it is
    // answered as usual.
    EXPECT_EQ(client.readUntil("136000\n"), "RPRT -1\n136000\n");
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(17);
    std::string bytes(20000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    ASSERT_TRUE(client.send(bytes + "\nf\n"));
    // Random bytes include newlines, so they form many requests with an unknown number of replies;
    // reading goes on until the answer to the final f.
    const auto answer = client.readUntil("\n136000\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(station.countOf("typeText HELLO"), 0);
    EXPECT_EQ(station.countOf("carrierOn") > 0, answer->find("RPRT 0") != std::string::npos);  // T 1 only if it asked
    ASSERT_TRUE(client.send("x\n"));
    EXPECT_EQ(client.readUntil("\n"), "RPRT -11\n");
}

TEST_F(ListenerTest, ASlowOrWaitingClientDoesNotHoldUpAnother) {
    start();
    // Called on the station directly, then wiped from its record, so that only the unfinished text
    // remains.
    station.typeText("CQ");  // text still to key: \wait_morse waits
    station.clearCalls();
    TcpClient slow(listener->rigctldPort()), waiting(listener->rigctldPort()), other(listener->rigctldPort());
    ASSERT_TRUE(slow.send("F 13"));           // half a request, the rest never comes
    ASSERT_TRUE(waiting.send("\\wait_morse\nv\n"));
    ASSERT_TRUE(other.send("f\n"));
    EXPECT_EQ(other.readUntil("\n"), "136000\n");
    ASSERT_TRUE(other.send("b HELLO\n"));
    EXPECT_EQ(other.readUntil("\n"), "RPRT 0\n");
    // finishTyped() must not come before the listener watches for it, so the test waits until one
    // watcher is registered.
    ASSERT_TRUE(station.waitForWatchers(1));
    station.finishTyped();
    EXPECT_EQ(waiting.readUntil("VFOA\n"), "RPRT 0\nVFOA\n");
}

TEST_F(ListenerTest, CwdaemonTypesTextStopsAndEchoes) {
    start();
    UdpClient cw(listener->cwdaemonPort());
    // The s suffix keeps the trailing NUL, so 8 bytes are sent; the station must still get the 7
    // characters without it.
    ASSERT_TRUE(cw.send("CQ TEST\0"s));
    EXPECT_TRUE(station.waitFor("typeText CQ TEST"));
    ASSERT_TRUE(cw.send("\x1b" "4"));
    EXPECT_TRUE(station.waitFor("stopSending"));
    // The caret asks for an echo and is not typed itself: the station gets TU, and the reply comes
    // back once the text is keyed.
    ASSERT_TRUE(cw.send("TU^"));
    ASSERT_TRUE(station.waitFor("typeText TU"));
    ASSERT_TRUE(station.waitForWatchers(1));
    station.finishTyped();
    EXPECT_EQ(cw.receive(), "TU\r\n");
    ASSERT_TRUE(cw.send(std::string(5000, 'E')));
    EXPECT_TRUE(log.waitFor("over 4096 bytes"));
    ASSERT_TRUE(cw.send("\x1b" "5"));
    EXPECT_TRUE(station.waitFor("requestExit"));
    // Checked last, when a later datagram has already been acted on, so the oversized one had its
    // chance to reach the station.
    EXPECT_EQ(station.countOf("typeText " + std::string(5000, 'E')), 0);
}

// Echoes wait in a bounded queue: one pushed out is said, not lost unseen.
TEST_F(ListenerTest, AnEchoPushedOutOfItsQueueIsLogged) {
    start();
    station.typeText("CQ");  // text still to key: every echo waits
    UdpClient cw(listener->cwdaemonPort());
    for (int i = 0; i < 65; ++i) ASSERT_TRUE(cw.send("E^"));
    ASSERT_TRUE(station.waitFor("typeText E", 65));
    EXPECT_TRUE(log.waitFor("cwdaemon: 64 replies wait for their text to be keyed: the oldest, to 127.0.0.1:"));
}

TEST_F(ListenerTest, StoppingTheListenerSwitchesOffAClientsCarrier) {
    start();
    TcpClient client(listener->rigctldPort());
    ASSERT_TRUE(client.send("T 1\n") && client.readUntil("RPRT 0\n"));
    listener.reset();
    // Counted without waiting: the carrier must be off by the time the listener's destructor has
    // returned.
    EXPECT_EQ(station.countOf("carrierOff"), 1);
    EXPECT_TRUE(client.closedByPeer());
}

TEST(Listener, ServesIpv6Loopback) {
    SKIP_WITHOUT_TOOLS("rigctl");
    FakeStation station;
    remote::ListenerOptions options;
    options.rigctld = remote::Endpoint{"::1", 0};
    std::string error;
    auto listener = remote::Listener::start(station, options, error);
    if (!listener) GTEST_SKIP() << "no IPv6 loopback here: " << error;
    const RunResult r = remote::testing::runProgram({"rigctl", "-m", "2", "-r", "[::1]:" + std::to_string(listener->rigctldPort()), "f"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("136000"), std::string::npos) << r.output;
}

TEST(Listener, RefusesAnAddressItCannotBind) {
    FakeStation station;
    remote::ListenerOptions options;
    options.rigctld = remote::Endpoint{"192.0.2.1", 0};  // not this machine's
    std::string error;
    EXPECT_FALSE(remote::Listener::start(station, options, error));
    // The error text has to name the address, so that a user can tell which setting was refused.
    EXPECT_NE(error.find("192.0.2.1"), std::string::npos) << error;
}

}  // namespace
