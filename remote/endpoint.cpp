// SPDX-License-Identifier: GPL-3.0-or-later
// Endpoint texts and the loopback rule; see endpoint.h. Only text and
// address parsing (sockets.h) here: no socket is opened.
#include "remote/endpoint.h"

#include <cstring>

#include "remote/sockets.h"

namespace remote {
namespace {

// Digits only, with no sign or blank. Five characters at most keep the value within 99999, so the
// int cannot overflow before the range check; "00080" reads as 80.
std::optional<int> portNumber(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return std::nullopt;
    return value;
}

}  // namespace

// A colon in the address can only mean IPv6 here, and the brackets keep its colons apart from the
// one before the port, so parseEndpoint() can read the result back.
std::string Endpoint::text() const {
    if (address.find(':') != std::string::npos) return "[" + address + "]:" + std::to_string(port);
    return address + ":" + std::to_string(port);
}

std::optional<Endpoint> parseEndpoint(std::string_view text, std::string& error) {
    Endpoint endpoint{loopbackAddress, 0};
    std::string_view portText = text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        // "[::1]" fails here for want of a port. "[::1]:" passes and fails later, as portNumber()
        // takes no empty text.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "'" + std::string(text) + "' is not [ADDRESS]:PORT";
            return std::nullopt;
        }
        // In "[::1]:4532" the bracket closes at index 4, so the address is the 3 characters from
        // index 1 and the port starts at index 6.
        endpoint.address = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
        if (!ipv6Bytes(endpoint.address)) {
            error = "'" + endpoint.address + "' is not an IPv6 address";
            return std::nullopt;
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        endpoint.address = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
        // Splitting at the last colon turns "::1:4532" into "::1" and "4532"; the colon left in
        // the address gives away an IPv6 address without brackets. ":4532" is refused for its
        // empty address.
        if (endpoint.address.empty() || endpoint.address.find(':') != std::string::npos) {
            error = "'" + std::string(text) + "' is not [ADDRESS:]PORT (an IPv6 address goes in brackets)";
            return std::nullopt;
        }
    }
    const auto port = portNumber(portText);
    if (!port) {
        error = "'" + std::string(portText) + "' is not a port number (0 to 65535)";
        return std::nullopt;
    }
    endpoint.port = *port;
    return endpoint;
}

// No name is looked up: a host name other than exactly "localhost" counts as not loopback, even if
// it would resolve to 127.0.0.1.
bool isLoopback(std::string_view address) {
    const std::string text(address);
    if (text == "localhost") return true;
    if (const auto v4 = ipv4Bytes(text)) return (*v4)[0] == 127;
    const auto v6 = ipv6Bytes(text);
    if (!v6) return false;
    static const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6->data(), loopback6, 16) == 0) return true;
    return std::memcmp(v6->data(), mapped, 12) == 0 && (*v6)[12] == 127;
}

std::string remoteRefusal(const Endpoint& endpoint, bool allowRemote, std::string_view optionName) {
    if (allowRemote || isLoopback(endpoint.address)) return {};
    return std::string(optionName) + " " + endpoint.text() +
           " is not a loopback address: anyone who reaches it could key the transmitter; give --allow-remote "
           "as well to mean it, or reach the station over SSH (ssh -L)";
}

}  // namespace remote
