// SPDX-License-Identifier: GPL-3.0-or-later
// The sockets on POSIX systems; see sockets.h. A listener resolves only
// numeric addresses and "localhost", so what it binds is exactly what the
// operator wrote. The pump's wake-ups are eventfds, its wait poll().
#include "remote/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace remote {
namespace {

// Tries the text as IPv4, then as IPv6, and never asks a resolver, so a host name other than
// "localhost" gives false. The storage is zeroed first because only family, address and port are
// filled in; the IPv6 scope and flow fields stay 0.
bool numericAddress(const Endpoint& endpoint, sockaddr_storage& out, socklen_t& length) {
    std::memset(&out, 0, sizeof out);
    const std::string address = endpoint.address == "localhost" ? loopbackAddress : endpoint.address;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(endpoint.port));
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(endpoint.port));
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// The common path of bindTcp and bindUdp. The caller owns the returned descriptor and closes it
// with closeSocket; on -1 nothing is left open and the error text says which step failed.
Socket bound(const Endpoint& endpoint, int type, std::string& error) {
    sockaddr_storage address;
    socklen_t length = 0;
    if (!numericAddress(endpoint, address, length)) {
        error = "'" + endpoint.address + "' is not a numeric address";
        return -1;
    }
    // Both flags go in with the creating call, so a child process started from another thread in
    // between cannot inherit the descriptor.
    const int fd = ::socket(address.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int yes = 1;
    // Lets a restarted listener take its port while old connections still sit in TIME_WAIT. Like
    // the next option it acts on the bind, so it must be set before it.
    if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Keeps an IPv6 wildcard listener off IPv4, so that an IPv4 listener can hold the same port
    // beside it.
    if (address.ss_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
        // The text is built before the descriptor is closed, since close may change errno.
        error = "cannot listen on " + endpoint.text() + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

Socket bindTcp(const Endpoint& endpoint, std::string& error) { return bound(endpoint, SOCK_STREAM, error); }
Socket bindUdp(const Endpoint& endpoint, std::string& error) { return bound(endpoint, SOCK_DGRAM, error); }

// Asks the system rather than the endpoint, so that a socket bound to port 0 gives the port it was
// really assigned. 0 means the query failed or the family is not an IP one.
int boundPort(Socket fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

namespace {

// The two functions below copy a whole sockaddr_storage into and out of the byte array; a smaller
// array would be overrun.
static_assert(sizeof(sockaddr_storage) <= sizeof(PeerAddress::bytes));

// Copied rather than cast, as a plain byte array promises neither the alignment nor the type a
// socket address needs.
sockaddr_storage systemAddress(const PeerAddress& peer) {
    sockaddr_storage address{};
    std::memcpy(&address, peer.bytes, sizeof address);
    return address;
}

// The whole storage is copied, not just the first length bytes, because systemAddress reads it all
// back. The length is kept for sendDatagram to pass on.
PeerAddress peerAddress(const sockaddr_storage& address, socklen_t length) {
    PeerAddress peer;
    std::memcpy(peer.bytes, &address, sizeof address);
    peer.length = static_cast<int>(length);
    return peer;
}

}  // namespace

std::optional<std::array<unsigned char, 4>> ipv4Bytes(const std::string& text) {
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) != 1) return std::nullopt;
    std::array<unsigned char, 4> bytes;
    std::memcpy(bytes.data(), &v4, bytes.size());
    return bytes;
}

// "::1" gives fifteen zero bytes and a 1. A plain dotted IPv4 address is refused here.
std::optional<std::array<unsigned char, 16>> ipv6Bytes(const std::string& text) {
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
    std::array<unsigned char, 16> bytes;
    std::memcpy(bytes.data(), &v6, bytes.size());
    return bytes;
}

std::string addressText(const PeerAddress& peer) {
    const sockaddr_storage address = systemAddress(peer);
    char text[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
    }
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
    }
    return "?";
}

// Turns the address into text without its port and leaves the decision to the overload for text,
// so both forms follow one rule. Another family leaves the text empty and counts as not loopback.
bool isLoopback(const PeerAddress& peer) {
    const sockaddr_storage address = systemAddress(peer);
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    return text[0] && isLoopback(std::string_view(text));
}

// Unlike bound, this resolves host names, and the socket it returns is blocking: both the lookup
// and connect can hold up the calling thread.
Socket connectTo(const Endpoint& endpoint, int type, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(endpoint.port);
    // getaddrinfo returns its own error codes, which strerror cannot read. A failure leaves no
    // list to free.
    if (const int status = ::getaddrinfo(endpoint.address.c_str(), port.c_str(), &hints, &found); status != 0) {
        error = endpoint.address + ": " + ::gai_strerror(status);
        return -1;
    }
    int fd = -1;
    // Set before the loop so that a text exists even when no socket can be created. It therefore
    // stays filled after a success too: callers must judge by the returned descriptor.
    error = "cannot connect to " + endpoint.text();
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = "cannot connect to " + endpoint.text() + ": " + std::strerror(errno);
            ::close(fd);
            // Back to -1, so that the loop tries the next address and a closed descriptor is never
            // returned.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Negative values are skipped, so a socket that was never opened may be passed. Descriptor 0 is
// valid and is closed.
void closeSocket(Socket socket) {
    if (socket >= 0) ::close(static_cast<int>(socket));
}

namespace {

// Reads errno, so it must run straight after the failed call. An interrupted call counts as one to
// repeat, not as a failure.
bool retryLater() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

Moved moved(ssize_t n) {
    if (n > 0) return {Transfer::moved, static_cast<std::size_t>(n)};
    if (n == 0) return {Transfer::closed, 0};
    return {retryLater() ? Transfer::wouldBlock : Transfer::failed, 0};
}

}  // namespace

// The size must be above 0: recv also answers 0 for an empty buffer, which moved would report as
// closed.
Moved receiveSome(Socket socket, char* buffer, std::size_t size) {
    return moved(::recv(static_cast<int>(socket), buffer, size, 0));
}

// May take only the front of the data; the count returned tells the caller where to go on. Without
// MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by default end
// the process.
Moved sendSome(Socket socket, const char* data, std::size_t size) {
    const ssize_t n = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
    // Zero bytes sent does not mean that the peer has closed, so this case is kept from moved.
    return n == 0 ? Moved{Transfer::wouldBlock, 0} : moved(n);
}

// The flags are given again because on Linux an accepted socket does not inherit them. noSocket
// covers both "no client waiting" and a real error, and leaves the peer as it was.
Socket acceptClient(Socket listening, PeerAddress& peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = ::accept4(static_cast<int>(listening), reinterpret_cast<sockaddr*>(&address), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return noSocket;
    peer = peerAddress(address, length);
    return fd;
}

Datagram receiveDatagram(Socket socket, char* buffer, std::size_t size, PeerAddress& from) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // With MSG_TRUNC an oversized datagram reports its whole length.
    const ssize_t n = ::recvfrom(static_cast<int>(socket), buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &length);
    if (n < 0) return {retryLater() ? Transfer::wouldBlock : Transfer::failed};
    from = peerAddress(address, length);
    const auto whole = static_cast<std::size_t>(n);
    // A 600-byte datagram in a 512-byte buffer gives 512 and true. An empty datagram is a valid
    // one and gives moved with 0, which is why moved() is not used here.
    return {Transfer::moved, std::min(whole, size), whole > size};
}

// The result is dropped: a reply that cannot be sent is lost, as any UDP datagram may be.
void sendDatagram(Socket socket, const std::string& text, const PeerAddress& to) {
    const sockaddr_storage address = systemAddress(to);
    ::sendto(static_cast<int>(socket), text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
             static_cast<socklen_t>(to.length));
}

// One eventfd serves as both ends, so the destructor closes only one of the two members.
WakeSignal::WakeSignal() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd >= 0) waitOn_ = signalOn_ = fd;
}

WakeSignal::~WakeSignal() { closeSocket(waitOn_); }

// An eventfd takes writes of eight bytes and adds them to its counter. Signals sent before the
// next clear add up to a single wake-up.
void WakeSignal::signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(static_cast<int>(signalOn_), &one, sizeof one);
}

// One read sets the counter back to 0 however many signals came. The descriptor is non-blocking,
// so clearing with nothing pending returns at once.
void WakeSignal::clear() {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(static_cast<int>(waitOn_), &count, sizeof count);
}

// Each watch has its pollfd at the same index, which the second loop relies on. A timeout is a
// success with all flags false; a negative timeout waits without limit.
bool waitForSockets(std::vector<SocketWatch>& watches, int timeoutMs, std::string& error) {
    std::vector<pollfd> fds;
    fds.reserve(watches.size());
    for (SocketWatch& w : watches) {
        w.readable = w.writable = w.hungUp = false;
        // A negative descriptor is skipped by poll.
        fds.push_back({static_cast<int>(w.socket), static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0});
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
        // A signal cut the wait short. The flags were cleared above, so the caller sees no event
        // and can simply wait again.
        if (errno == EINTR) return true;
        error = std::string("poll: ") + std::strerror(errno);
        return false;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        watches[i].readable = fds[i].revents & POLLIN;
        watches[i].writable = fds[i].revents & POLLOUT;
        // poll reports these three even when neither reading nor writing was asked for; POLLNVAL
        // means the descriptor is not open.
        watches[i].hungUp = fds[i].revents & (POLLHUP | POLLERR | POLLNVAL);
    }
    return true;
}

}  // namespace remote
