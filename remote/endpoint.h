// SPDX-License-Identifier: GPL-3.0-or-later
// Where a listener binds and a client connects: "[ADDR:]PORT" as an operator
// writes it (IPv4, "[::1]" for IPv6, "localhost"), whether an address is the
// loopback one, and the rule that keeps a transmitter off the network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace remote {

inline constexpr const char* loopbackAddress = "127.0.0.1";
inline constexpr int rigctldPort = 4532;
inline constexpr int cwdaemonPort = 6789;

struct Endpoint {
    std::string address;  // numeric ("127.0.0.1", "::1") or a host name a client resolves
    int port = 0;         // 0..65535; 0 lets the system pick one (tests)

    std::string text() const;  // "127.0.0.1:4532", "[::1]:4532"
};

// "4532", "0.0.0.0:4532", "[::1]:4532", "localhost:4532". A port alone binds
// loopback. Nothing on a fault, with the reason in `error`.
std::optional<Endpoint> parseEndpoint(std::string_view text, std::string& error);

// 127.0.0.0/8, ::1, an IPv4-mapped loopback address, and "localhost".
bool isLoopback(std::string_view address);

// Empty when the listener may bind there; otherwise what to tell the operator
// (the program then exits with status 2).
std::string remoteRefusal(const Endpoint& endpoint, bool allowRemote, std::string_view optionName);

}  // namespace remote
