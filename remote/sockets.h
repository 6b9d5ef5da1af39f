// SPDX-License-Identifier: GPL-3.0-or-later
// The socket calls the listeners and pelmarctl make: binding a TCP or UDP
// endpoint, the address of a peer as text, connecting as a client, and what
// the listeners' pump does with its sockets (moving bytes without blocking,
// a wake-up another thread signals, one wait over them all). One twin per
// system: sockets_posix.cpp, sockets_win32.cpp (Winsock).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote/endpoint.h"

namespace remote {

// A peer's address, as the system's sockaddr_storage holds it, kept without
// the system's headers: 128 bytes on every system this builds for.
struct PeerAddress {
    alignas(8) unsigned char bytes[128] = {};
    int length = 0;   // of the address in `bytes`
};

// A descriptor, or a Winsock SOCKET, whose INVALID_SOCKET is -1 here as well.
using Socket = std::intptr_t;
inline constexpr Socket noSocket = -1;

// Non-blocking sockets, not inherited by child processes, bound to `endpoint`
// (a listening one for TCP); noSocket with the reason in `error`.
Socket bindTcp(const Endpoint& endpoint, std::string& error);
Socket bindUdp(const Endpoint& endpoint, std::string& error);
int boundPort(Socket socket);

// An address written as text, read as the system reads it (inet_pton): its
// bytes in network order; nothing when it is not one.
std::optional<std::array<unsigned char, 4>> ipv4Bytes(const std::string& text);
std::optional<std::array<unsigned char, 16>> ipv6Bytes(const std::string& text);

std::string addressText(const PeerAddress& address);   // "127.0.0.1:50412", "[::1]:50412"
bool isLoopback(const PeerAddress& address);

// A blocking client socket connected to `endpoint` (a host name is looked up); noSocket and `error` on a fault.
Socket connectTo(const Endpoint& endpoint, int type, std::string& error);

void closeSocket(Socket socket);

// What a call on a non-blocking socket did: `closed` is the peer's orderly end.
enum class Transfer { moved, wouldBlock, closed, failed };
struct Moved {
    Transfer status = Transfer::failed;
    std::size_t bytes = 0;
};
Moved receiveSome(Socket socket, char* buffer, std::size_t size);
Moved sendSome(Socket socket, const char* data, std::size_t size);   // a gone peer never raises a signal

// A client waiting on a listening socket, made non-blocking; noSocket when none is.
Socket acceptClient(Socket listening, PeerAddress& peer);

struct Datagram {
    Transfer status = Transfer::failed;
    std::size_t bytes = 0;   // what the buffer holds
    bool truncated = false;  // the datagram was longer than the buffer
};
Datagram receiveDatagram(Socket socket, char* buffer, std::size_t size, PeerAddress& from);
void sendDatagram(Socket socket, const std::string& text, const PeerAddress& to);

// A wake-up that any thread signals and waitForSockets sees as its socket
// readable; signals before a clear() count as one.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    bool ready() const { return waitOn_ != noSocket; }
    void signal();               // never blocks
    void clear();                // on the waiting thread, once it has seen the signal
    Socket waitOn() const { return waitOn_; }

private:
    Socket waitOn_ = noSocket;
    Socket signalOn_ = noSocket;   // the same as waitOn_ where one object does both
};

struct SocketWatch {
    Socket socket = noSocket;   // skipped when noSocket
    bool read = false;
    bool write = false;
    // Set by the wait; hungUp: the peer reset or an error is pending, asked for or not.
    bool readable = false;
    bool writable = false;
    bool hungUp = false;
    bool any() const { return readable || writable || hungUp; }
};

// Sleeps until a watched socket is ready, or for `timeoutMs` (-1: no limit);
// an interrupted wait returns with nothing ready. False and `error` when the
// wait itself fails.
bool waitForSockets(std::vector<SocketWatch>& watches, int timeoutMs, std::string& error);

}  // namespace remote
