// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard's command line: the common options, the preset and message to
// start with, and where the remote protocols listen. Read into a plain record
// and checked here, before anything is opened; a listener beyond this machine
// is refused unless --allow-remote says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_line.h"

namespace pelmard {

extern const exciter::ProgramSpec commandLine;

struct ListenAddress {
    std::string host;  // numeric: "127.0.0.1", "::1", "0.0.0.0"
    std::uint16_t port = 0;
    bool operator==(const ListenAddress&) const = default;
};

inline constexpr std::uint16_t rigctldPort = 4532;
inline constexpr double defaultTuneLimitSeconds = 60;
inline constexpr double maxTuneLimitSeconds = 3600;
inline constexpr int maxKeyingCpu = 1023;

struct RemoteOptions {
    std::optional<ListenAddress> rigctld = ListenAddress{"127.0.0.1", rigctldPort};
    std::optional<ListenAddress> cwdaemon;  // off unless given
    bool allowRemote = false;
    double tuneLimitSeconds = defaultTuneLimitSeconds;  // a carrier a client switched on goes off after this
};

struct DaemonOptions {
    int preset = 1;                // the Mode list's entry, 1..10
    std::optional<int> message;    // 1..4: that stored message is sent from the start
    RemoteOptions remote;
    bool noSchedule = false;          // SCHEDULE.TXT ignored
    std::optional<int> planHours;     // --plan: print the plan and exit
    std::optional<int> keyingCpu;     // --keying-cpu: the CPU the keying thread runs on
};

struct ParsedOptions {
    std::optional<DaemonOptions> options;
    std::string error;  // without options: what was wrong, for the operator
};

// The program's own options of `line` (the common ones are handled apart).
ParsedOptions readDaemonOptions(const exciter::CommandLine& line);

// "[ADDR:]PORT", "[IPV6]:PORT" or "off" (nullopt with an empty error). ADDR
// is numeric or "localhost"; without one the listener takes the loopback.
std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string& error);
bool isLoopback(const ListenAddress& address);
std::string addressText(const ListenAddress& address);  // "127.0.0.1:4532", "[::1]:4532", as it is written

}  // namespace pelmard
