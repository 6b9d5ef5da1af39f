// SPDX-License-Identifier: GPL-3.0-or-later
// Test clients; see net_client.h.
#include "tests/remote/net_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "tests/support/tools.h"

namespace remote::testing {
namespace {

// Drives the code under test from outside, through loopback sockets and child processes. Both
// clients connect in their constructors and go through one polling step before each read, so a
// silent peer gives an empty or false result instead of a stuck test. The TCP client gathers bytes
// in a member that outlives a single call and hands them over once the expected ending is there. A
// program runs with its output on a pipe, whose end of file is taken as its end. The event log
// lets one thread add while another sleeps until a match turns up.
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Takes a fixed deadline rather than a duration, so a loop of partial reads shares one timeout
// instead of restarting it with each piece. Poll also wakes for a hang-up or an error, so true
// does not promise bytes; the caller must still look at what its read returns.
bool readable(int fd, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(left)) > 0;
}

}  // namespace

TcpClient::TcpClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(port);
    // A refused connection goes through close(), which leaves -1 behind, and that is what
    // connected() tests.
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) close();
}

TcpClient::~TcpClient() { close(); }

void TcpClient::close() {
    if (fd_ >= 0) ::close(fd_);
    // With -1 set, the destructor after an explicit close() does not close a number the system may
    // have given to another file since.
    fd_ = -1;
}

bool TcpClient::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The kernel may take fewer bytes than offered, so the loop goes on from `sent`.
        // MSG_NOSIGNAL turns writing to a closed connection into an error return; the signal would
        // end the whole test program.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> TcpClient::readUntil(const std::string& ending, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Only the tail counts: for the ending "\n", "136000\n" is done while "136000\nVF" reads on.
    auto done = [&] { return received_.size() >= ending.size() && received_.compare(received_.size() - ending.size(), ending.size(), ending) == 0; };
    while (!done()) {
        if (!readable(fd_, deadline)) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        received_.append(buffer, static_cast<std::size_t>(n));
    }
    // The next call starts empty after a success. After a timeout or a close the partial text
    // stays in received_.
    return std::exchange(received_, {});
}

bool TcpClient::closedByPeer(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (!readable(fd_, deadline)) return false;
        // What arrives before the close is dropped here and does not reach received_.
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;
    }
}

UdpClient::UdpClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(port);
    // Connecting a UDP socket sends nothing; it fixes the peer, so send() needs no address and
    // only that peer's datagrams are received.
    if (fd_ >= 0) ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

UdpClient::~UdpClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool UdpClient::send(const std::string& datagram) {
    return ::send(fd_, datagram.data(), datagram.size(), 0) == static_cast<ssize_t>(datagram.size());
}

std::optional<std::string> UdpClient::receive(std::chrono::seconds timeout) {
    if (!readable(fd_, std::chrono::steady_clock::now() + timeout)) return std::nullopt;
    char buffer[8192];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // Zero is no failure here: an empty datagram is a valid one.
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

RunResult runProgram(const std::vector<std::string>& argv, std::chrono::seconds timeout) {
    RunResult result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    if (!argv.empty()) testing_support::expectListed(argv.front());
    // execvp wants writable, null-terminated pointers, so they point into this copy. They are
    // built before the fork, which leaves the child nothing to allocate.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, its death signal would never come; the
        // changed parent id shows that case.
        if (::getppid() != parent) ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::execvp(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool hung = false;
    for (;;) {
        if (!readable(out[0], deadline)) {
            hung = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // After a failed fork nobody holds the write end, so the loop above met end of file at once
    // and the status stays -1.
    if (pid < 0) return result;
    if (hung) ::kill(pid, SIGKILL);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // A program ended by signal 9 gives 137, and one that could not be executed gives the child's
    // own 127.
    if (!hung) result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return result;
}

void EventLog::add(const std::string& event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    changed_.notify_all();
}

bool EventLog::waitFor(const std::string& part, std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first sleep, so an event added earlier counts too.
    return changed_.wait_for(lock, timeout, [&] {
        for (const auto& e : events_)
            if (e.find(part) != std::string::npos) return true;
        return false;
    });
}

std::vector<std::string> EventLog::events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

int freePort(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    // Port 0 from the zeroed address lets the system choose, and getsockname reads the choice
    // back; a failure leaves 0.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace remote::testing
