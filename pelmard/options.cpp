// SPDX-License-Identifier: GPL-3.0-or-later
// The option table, and reading each value whole: a number with anything
// after it, a port out of range or a name that would need resolving is a bad
// command line, reported as such before the station is touched.
#include "pelmard/options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pelmard {
namespace {

const exciter::OptionSpec ownOptions[] = {
    // Long names only: to users of rigctld and cwdaemon -m and -p are a rig model and a port.
    {"preset", 0, "N", "key in the Mode list's entry N, 1 to 10 (default 1)"},
    {"message", 0, "N", "send stored message N, 1 to 4, from the start, over and over"},
    {"rigctld", 0, "[ADDR:]PORT", "rigctld protocol on TCP PORT (default 127.0.0.1:4532; \"off\": none)"},
    {"cwdaemon", 0, "[ADDR:]PORT", "cwdaemon protocol on UDP PORT (off unless given; 6789 by custom)"},
    {"allow-remote", 0, nullptr, "let a listener take an address other than the loopback"},
    {"tune-limit", 0, "SECONDS", "a carrier a client switched on goes off after this (default 60)"},
    {"no-schedule", 0, nullptr, "ignore SCHEDULE.TXT: key only what the options and clients say"},
    {"plan", 0, "[HOURS]", "print what SCHEDULE.TXT keys over the next HOURS (24 when left out) and exit"},
    {"keying-cpu", 0, "N", "key on CPU N, held ready to wake while keying (default: the last online one)"},
};

// from_chars takes no leading blank or plus sign, and the end check refuses anything left over, so
// "10x" and " 10" fail where "10" gives 10. A number too large for an int comes back as a fault,
// not as a wrapped value.
std::optional<int> wholeNumber(std::string_view text, int lowest, int highest) {
    int value = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (fault != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// The character check comes first because strtod alone would also take signs, blanks, exponents,
// "inf" and hexadecimal. What it lets through, such as "1.2.3" or ".", fails at the end check:
// strtod stops at a dot there, not at the terminator.
std::optional<double> seconds(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // A digit string too large for a double comes back as infinity, which the finite check turns
    // away.
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Sixteen bytes hold either family: inet_pton writes 4 for IPv4 and 16 for IPv6. It resolves no
// names, so a host name gives false.
bool numericHost(const std::string& host, bool v6) {
    unsigned char address[16];
    return ::inet_pton(v6 ? AF_INET6 : AF_INET, host.c_str(), address) == 1;
}

}  // namespace

const exciter::ProgramSpec commandLine{
    "pelmard",
    "pelmard, Pelmar without a window: it keys the DDS LF exciter in every mode\n"
    "Pelmar has, from a stored message sent over and over or from text that\n"
    "clients of the rigctld and cwdaemon protocols send. It reads JUV.SET in the\n"
    "current folder, opens the serial port named there (and tries it again every\n"
    "5 s while it fails), runs in the foreground and logs each event on stderr.\n"
    "SIGHUP re-reads JUV.SET; SIGTERM or SIGINT switch the carrier off and end it.\n"
    "With SCHEDULE.TXT in the folder it keys by that schedule (re-read on SIGHUP).\n",
    ownOptions};

// Nullopt has two meanings that only `error` tells apart, which is why it is cleared first: empty
// after "off", filled after a fault.
std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string& error) {
    error.clear();
    if (text == "off") return std::nullopt;
    ListenAddress address{"127.0.0.1", 0};
    std::string_view portText = text;
    bool v6 = false;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        // In "[::1]:4532" the closing bracket is at 4, so the host is the 3 characters from 1 and
        // the port starts at 6. The size test has to come before text[close + 1], which would lie
        // past the end of "[::1]".
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "an IPv6 address goes in brackets before the port, as [::1]:4532";
            return std::nullopt;
        }
        address.host = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
        v6 = true;
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // Without brackets "::1:4532" splits at its last colon into "::1" and "4532", and the IPv4
        // check below refuses that host. ":4532" is refused as well, its host being empty.
        address.host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    if (address.host == "localhost") address.host = "127.0.0.1";
    if (!numericHost(address.host, v6)) {
        error = "'" + address.host + "' is not a numeric address (or localhost)";
        return std::nullopt;
    }
    // The upper bound is what makes the narrowing to 16 bits below lossless.
    const std::optional<int> port = wholeNumber(portText, 1, 65535);
    if (!port) {
        error = "'" + std::string(portText) + "' is not a port from 1 to 65535";
        return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(*port);
    return address;
}

std::string addressText(const ListenAddress& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

bool isLoopback(const ListenAddress& address) {
    unsigned char bytes[16];
    if (::inet_pton(AF_INET, address.host.c_str(), bytes) == 1) return bytes[0] == 127;
    if (::inet_pton(AF_INET6, address.host.c_str(), bytes) != 1) return false;
    static const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes, loopback6, 16) == 0 || (std::memcmp(bytes, mapped4, 12) == 0 && bytes[12] == 127);
}

ParsedOptions readDaemonOptions(const exciter::CommandLine& line) {
    DaemonOptions o;
    auto fail = [](std::string error) { return ParsedOptions{std::nullopt, std::move(error)}; };
    for (const exciter::GivenOption& given : line.options) {
        const std::string name = given.option->longName;
        const std::string& value = given.value;
        std::string error;
        if (name == "preset") {
            const auto n = wholeNumber(value, 1, 10);
            if (!n) return fail("--preset takes an entry of the Mode list, 1 to 10, not '" + value + "'");
            o.preset = *n;
        } else if (name == "message") {
            const auto n = wholeNumber(value, 1, 4);
            if (!n) return fail("--message takes a stored message, 1 to 4, not '" + value + "'");
            o.message = *n;
        } else if (name == "rigctld" || name == "cwdaemon") {
            std::optional<ListenAddress> address = parseListenAddress(value, error);
            if (!error.empty()) return fail("--" + name + " " + value + ": " + error);
            (name == "rigctld" ? o.remote.rigctld : o.remote.cwdaemon) = address;
        } else if (name == "allow-remote") {
            o.remote.allowRemote = true;
        } else if (name == "tune-limit") {
            const auto s = seconds(value);
            if (!s || *s <= 0 || *s > maxTuneLimitSeconds)
                return fail("--tune-limit takes seconds above 0, at most 3600, not '" + value + "'");
            o.remote.tuneLimitSeconds = *s;
        } else if (name == "no-schedule") {
            o.noSchedule = true;
        } else if (name == "plan") {
            const auto n = wholeNumber(value, 1, 24 * 366);
            if (!n) return fail("--plan takes whole hours, 1 to 8784, not '" + value + "'");
            o.planHours = *n;
        } else if (name == "keying-cpu") {
            const auto n = wholeNumber(value, 0, maxKeyingCpu);
            if (!n) return fail("--keying-cpu takes a CPU's number, 0 to 1023, not '" + value + "'");
            o.keyingCpu = *n;
        }
    }
    // Anyone who can reach such an address could key the transmitter.
    for (const auto& [name, address] : {std::pair{"rigctld", o.remote.rigctld}, std::pair{"cwdaemon", o.remote.cwdaemon}}) {
        if (address && !isLoopback(*address) && !o.remote.allowRemote)
            return fail(std::string("--") + name + " " + addressText(*address) +
                        " listens beyond this machine: give --allow-remote as well to mean it");
    }
    return {o, {}};
}

}  // namespace pelmard
