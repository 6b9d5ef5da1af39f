// SPDX-License-Identifier: GPL-3.0-or-later
// The sockets on Windows, through Winsock; see sockets.h. Binding is as on
// POSIX systems (numeric addresses and "localhost" only); a listening port is
// held exclusively, since Windows' SO_REUSEADDR would let another program take
// it over. The pump's wake-up is a loopback UDP socket sent to itself, so
// that WSAPoll, which waits on sockets alone, sees it.
#include "remote/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace remote {
namespace {

// systemAddress and peerAddress copy a full sockaddr_storage, so the byte array must hold one.
static_assert(sizeof(sockaddr_storage) <= sizeof(PeerAddress::bytes));

// SIO_UDP_CONNRESET, which mingw-w64's headers lack.
constexpr DWORD udpConnectionReset = _WSAIOW(IOC_VENDOR, 12);

// Winsock is started once, the first time a socket is wanted, and stays up.
bool winsockStarted() {
    // A function-local static is initialised once even when several threads arrive together. A
    // failed start is remembered as well and not tried again.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Gives the system's message for a Winsock code as UTF-8 on one line, ready to be put after a
// prefix.
std::string systemText(int code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the cast of
    // the pointer's address. IGNORE_INSERTS is needed since no arguments are passed for
    // placeholders in the message.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length > 0) {
        // The first call only measures and the second fills the string. The length is passed
        // explicitly, so no terminating zero is counted.
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(bytes));
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), bytes, nullptr, nullptr);
    }
    // The buffer came from FormatMessageW and has to go back through LocalFree.
    if (text) ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) out.pop_back();
    // A code the system has no text for still shows its number, as in "Winsock error 10061".
    return out.empty() ? "Winsock error " + std::to_string(code) : out;
}

// Must be called before any other Winsock call, closesocket included, can replace the stored code.
std::string lastError() { return systemText(::WSAGetLastError()); }

SOCKET handle(Socket socket) { return static_cast<SOCKET>(socket); }
// The two failure values are mapped explicitly, so the rest of the program need only compare with
// noSocket.
Socket ours(SOCKET socket) { return socket == INVALID_SOCKET ? noSocket : static_cast<Socket>(socket); }

bool nonBlocking(SOCKET socket) {
    u_long yes = 1;
    return ::ioctlsocket(socket, FIONBIO, &yes) == 0;
}

// Copied out rather than cast, since the byte array guarantees no alignment for a socket address.
sockaddr_storage systemAddress(const PeerAddress& peer) {
    sockaddr_storage address{};
    std::memcpy(&address, peer.bytes, sizeof address);
    return address;
}

// Expects a fully initialised storage, as all of it is copied whatever the length says; the length
// is what sendDatagram later hands to sendto.
PeerAddress peerAddress(const sockaddr_storage& address, int length) {
    PeerAddress peer;
    std::memcpy(peer.bytes, &address, sizeof address);
    peer.length = length;
    return peer;
}

// IPv4 is tried before IPv6, and the family is set only once the text has parsed. Nothing is
// looked up, so this cannot block on a name server.
bool numericAddress(const Endpoint& endpoint, sockaddr_storage& out, int& length) {
    std::memset(&out, 0, sizeof out);
    const std::string address = endpoint.address == "localhost" ? loopbackAddress : endpoint.address;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<u_short>(endpoint.port));
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<u_short>(endpoint.port));
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Sockets created here all pass through this function, which makes sure that Winsock is running
// first. WSASocketW is used since it can bar inheritance by child processes in the creating call
// itself; the overlapped flag matches what socket() would give.
SOCKET newSocket(int family, int type, int protocol) {
    if (!winsockStarted()) return INVALID_SOCKET;
    return ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// Serves bindTcp and bindUdp. Options come before bind because they govern how the port is taken,
// and every failure after creation closes the socket before returning noSocket.
Socket bound(const Endpoint& endpoint, int type, std::string& error) {
    sockaddr_storage address;
    int length = 0;
    if (!numericAddress(endpoint, address, length)) {
        error = "'" + endpoint.address + "' is not a numeric address";
        return noSocket;
    }
    const SOCKET s = newSocket(address.ss_family, type, 0);
    if (s == INVALID_SOCKET || !nonBlocking(s)) {
        // The text is fetched before closesocket, which could overwrite the error code.
        error = "socket: " + lastError();
        if (s != INVALID_SOCKET) ::closesocket(s);
        return noSocket;
    }
    const BOOL yes = TRUE;
    const char* option = reinterpret_cast<const char*>(&yes);
    if (type == SOCK_STREAM) ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, option, sizeof yes);
    // An IPv6 listener takes IPv6 traffic only, leaving the same port free for an IPv4 one.
    if (address.ss_family == AF_INET6) ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, option, sizeof yes);
    if (type == SOCK_DGRAM) {
        // A reply sent to a client that has gone would otherwise make the next receive fail.
        BOOL no = FALSE;
        // Not used afterwards, but WSAIoctl demands a place for the count when no overlapped
        // structure is given.
        DWORD returned = 0;
        ::WSAIoctl(s, udpConnectionReset, &no, sizeof no, nullptr, 0, &returned, nullptr, nullptr);
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || (type == SOCK_STREAM && ::listen(s, 16) != 0)) {
        error = "cannot listen on " + endpoint.text() + ": " + lastError();
        ::closesocket(s);
        return noSocket;
    }
    return ours(s);
}

// Winsock keeps its error apart from errno, so the code is read with WSAGetLastError, straight
// after the failed call. Zero stands for a stream the peer has closed.
Moved moved(int n) {
    if (n > 0) return {Transfer::moved, static_cast<std::size_t>(n)};
    if (n == 0) return {Transfer::closed, 0};
    const int code = ::WSAGetLastError();
    return {code == WSAEWOULDBLOCK || code == WSAEINTR ? Transfer::wouldBlock : Transfer::failed, 0};
}

// Winsock takes lengths as int. A size of 3,000,000,000 would turn negative in a plain cast; here
// it becomes 2,147,483,647, and the smaller count returned shows the caller that more is left.
int chunk(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

Socket bindTcp(const Endpoint& endpoint, std::string& error) { return bound(endpoint, SOCK_STREAM, error); }
Socket bindUdp(const Endpoint& endpoint, std::string& error) { return bound(endpoint, SOCK_DGRAM, error); }

// Reads the port back from the system, which is how a listener bound to port 0 learns its number.
// Any failure gives 0.
int boundPort(Socket socket) {
    sockaddr_storage address{};
    int length = sizeof address;
    if (::getsockname(handle(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

// Strict dotted form only; the result is in network order, first number first.
std::optional<std::array<unsigned char, 4>> ipv4Bytes(const std::string& text) {
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) != 1) return std::nullopt;
    std::array<unsigned char, 4> bytes;
    std::memcpy(bytes.data(), &v4, bytes.size());
    return bytes;
}

// Accepts shortened forms such as "::1" and always yields all sixteen bytes, in network order.
std::optional<std::array<unsigned char, 16>> ipv6Bytes(const std::string& text) {
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
    std::array<unsigned char, 16> bytes;
    std::memcpy(bytes.data(), &v6, bytes.size());
    return bytes;
}

// The text starts as "?" so that a failed conversion still prints something readable before the
// port.
std::string addressText(const PeerAddress& peer) {
    sockaddr_storage address = systemAddress(peer);
    char text[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
    }
    if (address.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
    }
    return "?";
}

// Formats the bare address and asks the overload for text. An unknown family leaves the text
// empty, and the first test then gives false.
bool isLoopback(const PeerAddress& peer) {
    sockaddr_storage address = systemAddress(peer);
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    return text[0] && isLoopback(std::string_view(text));
}

// getaddrinfo needs Winsock running, so the start is checked here and not left to newSocket. The
// connect blocks, and the socket returned stays in blocking mode.
Socket connectTo(const Endpoint& endpoint, int type, std::string& error) {
    if (!winsockStarted()) {
        error = "Winsock could not be started";
        return noSocket;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(endpoint.port);
    if (const int status = ::getaddrinfo(endpoint.address.c_str(), port.c_str(), &hints, &found); status != 0) {
        // On Windows getaddrinfo returns Winsock codes, so systemText can read them directly.
        error = endpoint.address + ": " + systemText(status);
        return noSocket;
    }
    SOCKET s = INVALID_SOCKET;
    // A general text for the case that no socket can be created; a failed connect replaces it with
    // the reason. It is not cleared on success.
    error = "cannot connect to " + endpoint.text();
    for (addrinfo* a = found; a && s == INVALID_SOCKET; a = a->ai_next) {
        s = newSocket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) continue;
        if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            error = "cannot connect to " + endpoint.text() + ": " + lastError();
            ::closesocket(s);
            // Lets the loop go on to the next address, and makes the result noSocket if this was
            // the last.
            s = INVALID_SOCKET;
        }
    }
    ::freeaddrinfo(found);
    return ours(s);
}

void closeSocket(Socket socket) {
    if (socket != noSocket) ::closesocket(handle(socket));
}

// Pass a size above 0, since a receive into an empty buffer can return 0 and would be taken for a
// closed connection.
Moved receiveSome(Socket socket, char* buffer, std::size_t size) {
    return moved(::recv(handle(socket), buffer, chunk(size), 0));
}

Moved sendSome(Socket socket, const char* data, std::size_t size) {
    const int n = ::send(handle(socket), data, chunk(size), 0);
    // Nothing sent is no sign of a closed peer, so the caller is told to try again later.
    return n == 0 ? Moved{Transfer::wouldBlock, 0} : moved(n);
}

// Any failure, including no client waiting, gives noSocket and leaves the peer untouched.
Socket acceptClient(Socket listening, PeerAddress& peer) {
    sockaddr_storage address{};
    int length = sizeof address;
    const SOCKET s = ::accept(handle(listening), reinterpret_cast<sockaddr*>(&address), &length);
    if (s == INVALID_SOCKET) return noSocket;
    // An accepted socket takes the listening one's mode; said again, and kept from child processes.
    nonBlocking(s);
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    peer = peerAddress(address, length);
    return ours(s);
}

Datagram receiveDatagram(Socket socket, char* buffer, std::size_t size, PeerAddress& from) {
    sockaddr_storage address{};
    int length = sizeof address;
    const int n = ::recvfrom(handle(socket), buffer, chunk(size), 0, reinterpret_cast<sockaddr*>(&address), &length);
    // Winsock treats an oversized datagram as an error although it has filled the buffer and the
    // sender's address, so that code is singled out. For the others only the status from moved is
    // used.
    if (n == SOCKET_ERROR) {
        // A datagram longer than the buffer fills it and is reported so; the rest is lost.
        if (::WSAGetLastError() != WSAEMSGSIZE) return {moved(n).status};
        from = peerAddress(address, length);
        // Winsock does not tell the full length, so the buffer's size is reported: 600 bytes into
        // a buffer of 512 gives 512 and true.
        return {Transfer::moved, size, true};
    }
    from = peerAddress(address, length);
    // An empty datagram comes through as moved with 0 bytes, never as closed.
    return {Transfer::moved, static_cast<std::size_t>(n), false};
}

// The outcome is ignored, as delivery over UDP is not assured anyway. The peer should be one
// filled in by receiveDatagram, whose length is passed on.
void sendDatagram(Socket socket, const std::string& text, const PeerAddress& to) {
    const sockaddr_storage address = systemAddress(to);
    ::sendto(handle(socket), text.data(), chunk(text.size()), 0, reinterpret_cast<const sockaddr*>(&address), to.length);
}

// Port 0 lets the system choose a free port, and bindUdp already makes the socket non-blocking,
// which both signal and clear depend on.
WakeSignal::WakeSignal() {
    std::string error;
    const Socket s = bindUdp(Endpoint{"127.0.0.1", 0}, error);
    if (s == noSocket) return;
    sockaddr_storage self{};
    int length = sizeof self;
    // Connecting the socket to its own address lets signal send without naming a target, and makes
    // the system drop datagrams from any other sender.
    if (::getsockname(handle(s), reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        ::connect(handle(s), reinterpret_cast<sockaddr*>(&self), length) != 0) {
        closeSocket(s);
        return;
    }
    waitOn_ = signalOn_ = s;
}

// Both members name the same socket, so it is closed once.
WakeSignal::~WakeSignal() { closeSocket(waitOn_); }

void WakeSignal::signal() {
    // A full queue already holds a wake-up: the byte not sent is not missed.
    const char one = 1;
    ::send(handle(signalOn_), &one, 1, 0);
}

void WakeSignal::clear() {
    char bytes[64];
    // Each signal is a datagram of its own, so all of them must be read or the next wait would
    // return at once. The loop ends when the empty queue makes the non-blocking recv fail.
    while (::recv(handle(waitOn_), bytes, sizeof bytes, 0) > 0) {
    }
}

bool waitForSockets(std::vector<SocketWatch>& watches, int timeoutMs, std::string& error) {
    std::vector<WSAPOLLFD> fds;
    // Watches without a socket are left out, so indexes in the two lists can differ: if only the
    // second of three has none, asked[1] points to the third. The pointers hold because watches is
    // not resized here.
    std::vector<SocketWatch*> asked;
    for (SocketWatch& w : watches) {
        w.readable = w.writable = w.hungUp = false;
        if (w.socket == noSocket) continue;
        fds.push_back({handle(w.socket), static_cast<SHORT>((w.read ? POLLRDNORM : 0) | (w.write ? POLLWRNORM : 0)), 0});
        asked.push_back(&w);
    }
    // WSAPoll refuses an empty list, so the timeout is slept out instead. With a negative timeout
    // and no sockets this does not return.
    if (fds.empty()) {
        ::Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return true;
    }
    if (::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs) == SOCKET_ERROR) {
        error = "WSAPoll: " + lastError();
        return false;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        asked[i]->readable = fds[i].revents & (POLLRDNORM | POLLRDBAND);
        asked[i]->writable = fds[i].revents & POLLWRNORM;
        // These are reported whether asked for or not, so a watch with neither read nor write
        // still learns of a lost connection.
        asked[i]->hungUp = fds[i].revents & (POLLHUP | POLLERR | POLLNVAL);
    }
    return true;
}

}  // namespace remote
