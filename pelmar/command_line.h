// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's command line: the common options (-C DIR, --help, --version) and
// --schedule, and the remote faces the window may open, off unless given.
// main() checks it whole before the window or any port is opened; a face
// beyond this machine is refused unless --allow-remote says so.
#pragma once

#include <optional>
#include <string>

#include "common/command_line.h"
#include "remote/endpoint.h"

namespace pelmar {

extern const exciter::ProgramSpec commandLine;

inline constexpr double defaultTuneLimitSeconds = 60;
inline constexpr double maxTuneLimitSeconds = 3600;
inline constexpr int maxKeyingCpu = 1023;

struct RemoteFaces {
    std::optional<remote::Endpoint> rigctld;   // off unless given
    std::optional<remote::Endpoint> cwdaemon;  // off unless given
    double tuneLimitSeconds = defaultTuneLimitSeconds;
    bool any() const { return rigctld || cwdaemon; }
};

struct WindowOptions {
    std::optional<RemoteFaces> faces;
    bool schedule = false;  // SCHEDULE.TXT in the station folder is followed
    std::string error;  // without faces: what was wrong, for the operator (status 2)
    std::optional<int> keyingCpu;  // --keying-cpu: the CPU the keying thread runs on
};

// The window's own options of `line` (the common ones are handled apart).
WindowOptions readWindowOptions(const exciter::CommandLine& line);

}  // namespace pelmar
