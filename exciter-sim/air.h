// SPDX-License-Identifier: GPL-3.0-or-later
// What the exciter puts on air at a moment: carrier on or off, the tone
// offset in frequency steps above the base frequency, and the base frequency.
// The outputs (waterfall, recording) follow the changes of this state on the
// device's timeline.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct AirState {
    bool on = false;
    int offsetSteps = 0;              // 0..255
    std::uint32_t frequencyWord = 0;  // the base frequency while on; 0 while off
    bool operator==(const AirState&) const = default;
};

class AirSink {
public:
    virtual ~AirSink() = default;
    // The state changes to `state` at time `at` (seconds since start; never earlier than before).
    virtual void airChanged(double at, AirState state) = 0;
    // Nothing more will change; account for the time up to `at`.
    virtual void finish(double at) = 0;
};

// One line of the device's log: time, the command (or source) and its meaning.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void line(double at, const std::string& command, const std::string& meaning) = 0;
    // Bytes that fit no command, `bytes` of them, shown as `shown`.
    virtual void skipped(double at, const std::string& shown, std::size_t bytes, const std::string& meaning) {
        (void)bytes;
        line(at, shown, meaning);
    }
};

}  // namespace sim
