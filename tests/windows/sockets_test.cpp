// SPDX-License-Identifier: GPL-3.0-or-later
// The listeners over Winsock, on loopback with a recording station: rigctld
// requests and their answers, a client's carrier going when it leaves, the
// cwdaemon face with an oversized datagram, a port already held, and the
// listeners stopping with a client connected. The clients are sockets.h's
// own, so its client side is exercised as well.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "remote/listener.h"
#include "remote/sockets.h"
#include "tests/remote/fake_station.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using remote::testing::FakeStation;

constexpr int hangGuardMs = 30000;   // only against a hang: every wait ends on an event

// The listener's log callback adds events here while a test blocks in waitFor, so the mutex guards
// the list between threads. Events are never removed, so a wait also matches one logged earlier in
// the same test.
class Log {
public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    // The predicate runs before the first sleep, so an event that came before the call is found at
    // once. Matching is by substring; false means that nothing matched within the guard time.
    bool waitFor(const std::string& part) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(hangGuardMs), [&] {
            for (const auto& e : events_)
                if (e.find(part) != std::string::npos) return true;
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

class Client {
public:
    // A fatal assertion cannot be used in a constructor, so a failed connect is only recorded and
    // the test goes on with noSocket.
    Client(int port, int type) {
        std::string error;
        socket_ = remote::connectTo({"127.0.0.1", port}, type, error);
        EXPECT_NE(socket_, remote::noSocket) << error;
    }
    ~Client() { close(); }
    // The exchange leaves noSocket behind, so the destructor after an explicit close does not
    // close the old handle a second time.
    void close() { remote::closeSocket(std::exchange(socket_, remote::noSocket)); }

    // A partial send counts as failure and is not retried.
    bool send(const std::string& bytes) {
        const remote::Moved m = remote::sendSome(socket_, bytes.data(), bytes.size());
        return m.status == remote::Transfer::moved && m.bytes == bytes.size();
    }
    // Everything received until it ends with `ending`; nothing when the peer closes first.
    std::optional<std::string> readUntil(const std::string& ending) {
        std::string got;
        // Only the tail is compared, and the size test keeps the subtraction from wrapping.
        // Waiting for "136000\n", a first block "RPRT 0\n" does not match, so the loop receives
        // again and appends.
        while (got.size() < ending.size() || got.compare(got.size() - ending.size(), ending.size(), ending) != 0) {
            const auto next = receive();
            if (!next) return std::nullopt;
            got += *next;
        }
        return got;
    }
    // One receive once the socket is readable: nothing when the peer has closed.
    std::optional<std::string> receive() {
        std::vector<remote::SocketWatch> watch{{.socket = socket_, .read = true}};
        std::string error;
        // A wait that times out can succeed with no flag set, so any() is checked too. Failure,
        // timeout and a closed peer all give nothing.
        if (!remote::waitForSockets(watch, hangGuardMs, error) || !watch[0].any()) return std::nullopt;
        char buffer[8192];
        const remote::Moved m = remote::receiveSome(socket_, buffer, sizeof buffer);
        if (m.status != remote::Transfer::moved) return std::nullopt;
        return std::string(buffer, m.bytes);
    }

private:
    remote::Socket socket_ = remote::noSocket;
};

class WinsockListener : public ::testing::Test {
protected:
    void SetUp() override {
        remote::ListenerOptions options;
        // Port 0 lets the system choose a free port; tests ask the listener which one it got.
        options.rigctld = remote::Endpoint{"127.0.0.1", 0};
        options.cwdaemon = remote::Endpoint{"127.0.0.1", 0};
        options.log = [this](const std::string& e) { log.add(e); };
        std::string error;
        listener = remote::Listener::start(station, options, error);
        ASSERT_TRUE(listener) << error;
        ASSERT_GT(listener->rigctldPort(), 0);
        ASSERT_GT(listener->cwdaemonPort(), 0);
    }

    FakeStation station;
    Log log;
    // Declared last so that it is destroyed first: it was started with the station, and its log
    // callback writes to log.
    std::unique_ptr<remote::Listener> listener;
};

TEST_F(WinsockListener, AnswersRigctldRequestsAndSeesAClientLeave) {
    Client a(listener->rigctldPort(), SOCK_STREAM), b(listener->rigctldPort(), SOCK_STREAM);
    // Two requests in one send: both must be answered, in order, from a single block of the
    // stream.
    ASSERT_TRUE(a.send("F 136000\nf\n"));
    EXPECT_EQ(a.readUntil("136000\n"), "RPRT 0\n136000\n");
    EXPECT_EQ(station.countOf("setFrequency 136000"), 1);
    EXPECT_TRUE(log.waitFor("rigctld: 127.0.0.1:"));
    // A carrier keyed by a client that goes is switched off; another keeps its own.
    ASSERT_TRUE(a.send("T 1\n") && a.readUntil("RPRT 0\n"));
    ASSERT_TRUE(b.send("T 1\n") && b.readUntil("RPRT 0\n"));
    a.close();
    // Only a has closed by now, so this line must be about a. Waiting for it ensures the departure
    // was noticed before carrierOff is counted as 0 below.
    ASSERT_TRUE(log.waitFor("left"));
    ASSERT_TRUE(b.send("t\n"));
    EXPECT_EQ(b.readUntil("\n"), "1\n");
    EXPECT_EQ(station.countOf("carrierOff"), 0);
    b.close();
    EXPECT_TRUE(station.waitFor("carrierOff"));
    EXPECT_TRUE(log.waitFor("keyed it and left"));
}

TEST_F(WinsockListener, TakesCwdaemonDatagramsAndRefusesAnOversizedOne) {
    Client cw(listener->cwdaemonPort(), SOCK_DGRAM);
    // The s suffix makes a string of 8 bytes with the final NUL included; a plain literal would be
    // cut at the NUL.
    ASSERT_TRUE(cw.send("CQ TEST\0"s));
    EXPECT_TRUE(station.waitFor("typeText CQ TEST"));
    ASSERT_TRUE(cw.send("TU^"));
    ASSERT_TRUE(station.waitFor("typeText TU"));
    // The reply to the caret request is sent when the text finishes, so a watcher must be
    // registered before finishTyped() reports the end.
    ASSERT_TRUE(station.waitForWatchers(1));
    station.finishTyped();
    EXPECT_EQ(cw.receive(), "TU\r\n");
    // Longer than the receive buffer: refused whole, not keyed cut short.
    ASSERT_TRUE(cw.send(std::string(5000, 'E')));
    EXPECT_TRUE(log.waitFor("over 4096 bytes"));
    // The literal is split because \x1b5 would be read as one hex escape. Seeing requestExit also
    // shows that the listener still serves datagrams after the refused one.
    ASSERT_TRUE(cw.send("\x1b" "5"));
    EXPECT_TRUE(station.waitFor("requestExit"));
    for (const std::string& call : station.calls()) EXPECT_EQ(call.find("EEEE"), std::string::npos) << call;
}

TEST_F(WinsockListener, APortInUseIsRefusedWithTheReason) {
    FakeStation other;
    // cwdaemon stays unset, so the rigctld endpoint alone decides whether the start fails.
    remote::ListenerOptions options;
    options.rigctld = remote::Endpoint{"127.0.0.1", listener->rigctldPort()};
    std::string error;
    EXPECT_FALSE(remote::Listener::start(other, options, error));
    EXPECT_NE(error.find("rigctld: cannot listen on 127.0.0.1:" + std::to_string(listener->rigctldPort())), std::string::npos)
        << error;
    options.rigctld = remote::Endpoint{"192.0.2.1", 0};  // not this machine's
    EXPECT_FALSE(remote::Listener::start(other, options, error));
    EXPECT_NE(error.find("192.0.2.1"), std::string::npos) << error;
}

TEST_F(WinsockListener, StoppingWithAClientConnectedSwitchesItsCarrierOffAndClosesIt) {
    Client client(listener->rigctldPort(), SOCK_STREAM);
    // Reading the reply first proves the carrier is keyed and leaves nothing unread, so the
    // receive after the stop can only find the close.
    ASSERT_TRUE(client.send("T 1\n") && client.readUntil("RPRT 0\n"));
    listener.reset();
    // Counted without a wait: the carrier must already be off when the listener's destructor
    // returns.
    EXPECT_EQ(station.countOf("carrierOff"), 1);
    EXPECT_EQ(client.receive(), std::nullopt);
}

TEST(WinsockWakeSignal, ASignalFromAnotherThreadEndsTheWaitAndClearsOnce) {
    remote::WakeSignal wake;
    ASSERT_TRUE(wake.ready());
    std::vector<remote::SocketWatch> watch{{.socket = wake.waitOn(), .read = true}};
    std::string error;
    // A timeout of 0 only polls: the wait succeeds, and the clear flag shows that nothing was
    // signalled yet.
    ASSERT_TRUE(remote::waitForSockets(watch, 0, error)) << error;
    EXPECT_FALSE(watch[0].any());
    // Joining first puts all three signals in place before the wait, so the one clear() has to
    // consume them together.
    std::thread([&] { for (int i = 0; i < 3; ++i) wake.signal(); }).join();
    ASSERT_TRUE(remote::waitForSockets(watch, hangGuardMs, error)) << error;
    EXPECT_TRUE(watch[0].readable);
    wake.clear();
    ASSERT_TRUE(remote::waitForSockets(watch, 0, error)) << error;
    EXPECT_FALSE(watch[0].any()) << "three signals before a clear are one";
}

}  // namespace
