// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's option table and reading its values whole: an address as the
// listeners take it ("off" for none), seconds above 0 for the tune limit,
// and the loopback rule, all before anything is opened.
#include "pelmar/command_line.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace pelmar {
namespace {

// Declares the program's own options and turns the parsed ones into a single WindowOptions, or
// into one that carries only an error text. The table hangs on commandLine, and readWindowOptions
// picks out each given option by comparing its long name, so a name changed in one place must
// change in the other: one that matches no branch passes without effect. Number texts go through
// the two strict helpers, addresses through the remote parser.
const exciter::OptionSpec ownOptions[] = {
    {"schedule", 0, nullptr, "key by SCHEDULE.TXT in the station folder; a user's action holds until the next entry"},
    {"rigctld", 0, "[ADDR:]PORT", "rigctld protocol on TCP PORT, 4532 by custom (off unless given)"},
    {"cwdaemon", 0, "[ADDR:]PORT", "cwdaemon protocol on UDP PORT, 6789 by custom (off unless given)"},
    {"allow-remote", 0, nullptr, "let a listener take an address other than the loopback"},
    {"tune-limit", 0, "SECONDS", "a carrier a client switched on goes off after this (default 60)"},
    {"keying-cpu", 0, "N", "key on CPU N, held ready to wake while keying (default: the last online one)"},
};

std::optional<double> seconds(const std::string& text) {
    // The character filter comes first because strtod alone would also take signs, exponents, hex,
    // "inf" and leading spaces.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Catches what the filter lets through: "1.2.3" stops at the second dot, "." converts nothing,
    // and a huge run of digits overflows to infinity. Zero passes here and is refused by the
    // caller.
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int> cpuNumber(const std::string& text) {
    // Four digits at most keep atoi within int's range; "0007" reads as 7, while "00007" is
    // refused for its length.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int value = std::atoi(text.c_str());
    return value <= maxKeyingCpu ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

const exciter::ProgramSpec commandLine{
    "pelmar",
    "Pelmar, the window controller of the DDS LF exciter: it keys the exciter in\n"
    "real time in ASK, FSK or dual-shift Morse, multi-tone Hellschreiber or MFSK,\n"
    "and sends WSPR and FST4W beacon frames on their UTC slots, from typed text or\n"
    "a stored message sent over and over. It reads JUV.SET in the station folder\n"
    "and opens the serial port named there: the folder given by -C, else the\n"
    "current folder when it has a JUV.SET, else $XDG_CONFIG_HOME/dds-lf-exciter\n"
    "(~/.config/dds-lf-exciter), made with the example setup file the first time.\n"
    "With --rigctld or --cwdaemon, programs\n"
    "that speak those protocols drive the dialog as the operator would.\n",
    ownOptions};

WindowOptions readWindowOptions(const exciter::CommandLine& line) {
    RemoteFaces faces;
    bool allowRemote = false;
    bool schedule = false;
    std::optional<int> keyingCpu;
    auto fail = [](std::string error) { return WindowOptions{std::nullopt, false, std::move(error), {}}; };
    // Options apply in the order given, so a repeated one overrides the earlier, and the first bad
    // value ends the reading.
    for (const exciter::GivenOption& given : line.options) {
        const std::string name = given.option->longName;
        const std::string& value = given.value;
        if (name == "rigctld" || name == "cwdaemon") {
            std::optional<remote::Endpoint>& face = name == "rigctld" ? faces.rigctld : faces.cwdaemon;
            // Clears an address given earlier too: "--rigctld 4532 --rigctld off" leaves no
            // listener.
            if (value == "off") {
                face.reset();
                continue;
            }
            std::string error;
            face = remote::parseEndpoint(value, error);
            if (!face) return fail("--" + name + " " + value + ": " + error);
            if (face->port == 0) return fail("--" + name + " " + value + ": the port is from 1 to 65535");
        } else if (name == "schedule") {
            schedule = true;
        } else if (name == "allow-remote") {
            allowRemote = true;
        } else if (name == "tune-limit") {
            const auto s = seconds(value);
            // The empty case must be tested first, since the comparisons dereference the value.
            if (!s || *s <= 0 || *s > maxTuneLimitSeconds)
                return fail("--tune-limit takes seconds above 0, at most 3600, not '" + value + "'");
            faces.tuneLimitSeconds = *s;
        } else if (name == "keying-cpu") {
            keyingCpu = cpuNumber(value);
            if (!keyingCpu) return fail("--keying-cpu takes a CPU's number, 0 to 1023, not '" + value + "'");
        }
    }
    // Checked only after the loop, so that --allow-remote counts even when it follows the address
    // it permits.
    for (const auto& [name, face] : {std::pair{"--rigctld", faces.rigctld}, std::pair{"--cwdaemon", faces.cwdaemon}}) {
        if (!face) continue;
        if (std::string refusal = remote::remoteRefusal(*face, allowRemote, name); !refusal.empty()) return fail(refusal);
    }
    // An empty keyingCpu here means the option was not given.
    return {faces, schedule, {}, keyingCpu};
}

}  // namespace pelmar
