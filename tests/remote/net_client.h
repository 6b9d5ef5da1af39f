// SPDX-License-Identifier: GPL-3.0-or-later
// Test clients for the listeners: a TCP connection that sends and reads
// until an expected text arrives, a UDP socket, a program run to its end with
// its output, and a log that can be waited on. Every wait has a generous
// timeout that only guards against a hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace remote::testing {

inline constexpr std::chrono::seconds hangGuard{30};

// A loopback port nobody listens on now: the system's pick for a socket of
// `type` (SOCK_STREAM, SOCK_DGRAM) closed at once.
int freePort(int type);

class TcpClient {
public:
    explicit TcpClient(int port);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // Reads until what came so far ends with `ending`; all of it, or nothing on timeout or close.
    std::optional<std::string> readUntil(const std::string& ending, std::chrono::seconds timeout = hangGuard);
    // True once the other end has closed the connection.
    bool closedByPeer(std::chrono::seconds timeout = hangGuard);
    void close();

private:
    int fd_ = -1;
    std::string received_;
};

class UdpClient {
public:
    explicit UdpClient(int port);
    ~UdpClient();
    bool send(const std::string& datagram);
    std::optional<std::string> receive(std::chrono::seconds timeout = hangGuard);

private:
    int fd_ = -1;
};

struct RunResult {
    int status = -1;       // exit status, 128 + signal, -1 when it could not run or hung
    std::string output;    // stdout and stderr together
};
RunResult runProgram(const std::vector<std::string>& argv, std::chrono::seconds timeout = hangGuard);

class EventLog {
public:
    void add(const std::string& event);
    bool waitFor(const std::string& part, std::chrono::seconds timeout = hangGuard);
    std::vector<std::string> events();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

}  // namespace remote::testing
