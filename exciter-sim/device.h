// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter's state and how it carries out each command: parameters, the
// saved copy, direct keying, the beacon memory and its keyer. Pure logic on
// the device's timeline; what goes on air and the log leave through sinks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exciter-sim/air.h"
#include "exciter-sim/beacon_keyer.h"
#include "exciter-sim/stream_reader.h"

namespace sim {

inline constexpr double defaultClockHz = 20000000.0;

struct DeviceConfig {
    double clockHz = defaultClockHz;
    ExciterParameters powerUp{1030540, 0, 64, 0};  // 136.5 kHz at the 20 MHz clock, 1 s dot
};

const char* modeName(int mode);

class Device {
public:
    Device(DeviceConfig config, LogSink& log, AirSink& air);

    // Carries out one event of the reader at its time; the text of any answer
    // for the line is appended to `reply`. Runs the beacon up to that time first.
    void apply(const ReaderEvent& event, std::string& reply);

    // Runs the beacon's steps due at or before `now`.
    void runUntil(double now);
    // The beacon's next step, or negative when it is not keying.
    double nextEventAt() const;

    const ExciterParameters& parameters() const { return params_; }
    const ExciterParameters& saved() const { return saved_; }
    const std::vector<std::uint8_t>& beaconMemory() const { return beacon_.memory(); }
    bool beaconRunning() const { return beacon_.running(); }
    AirState air() const { return air_; }
    std::string reportText() const;

    double hzPerStep() const { return config_.clockHz / 150994944.0; }
    std::size_t heldSteps() const { return beacon_.heldSteps(); }

private:
    void command(const ReaderEvent& event, std::string& reply);
    void beaconLoad(const ReaderEvent& event);
    bool setAir(double at, AirState state);  // true when what is on air changed
    void startBeacon(double at);
    void stopBeacon(double at);
    std::string offsetText(int steps) const;
    std::string frequencyText(std::uint32_t word) const;

    DeviceConfig config_;
    LogSink& log_;
    AirSink& airSink_;
    ExciterParameters params_;
    ExciterParameters saved_;
    AirState air_;
    BeaconKeyer beacon_;
    double now_ = 0;
};

}  // namespace sim
