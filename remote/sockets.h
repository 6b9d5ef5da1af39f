// SPDX-License-Identifier: GPL-3.0-or-later
// The few socket calls the listeners and pelmarctl make, each returning a
// descriptor or -1 with the reason: binding a TCP or UDP endpoint, the
// address of a peer as text, and connecting as a client.
#pragma once

#include <sys/socket.h>

#include <string>

#include "remote/endpoint.h"

namespace remote {

// Non-blocking, close-on-exec sockets bound to `endpoint` (a listening one for TCP).
int bindTcp(const Endpoint& endpoint, std::string& error);
int bindUdp(const Endpoint& endpoint, std::string& error);
int boundPort(int fd);

std::string addressText(const sockaddr_storage& address);   // "127.0.0.1:50412", "[::1]:50412"
bool isLoopback(const sockaddr_storage& address);

// A blocking client socket connected to `endpoint` (a host name is looked up); -1 and `error` on a fault.
int connectTo(const Endpoint& endpoint, int type, std::string& error);

}  // namespace remote
