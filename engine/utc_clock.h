// SPDX-License-Identifier: GPL-3.0-or-later
// The keying clock that also tells UTC, for the WSPR beacon, whose frames
// start on the UTC slot: the system's clocks in the program; in tests and
// tools any keying clock, with UTC injected: set at a chosen moment and
// following the keying clock from there.
#pragma once

#include <chrono>

#include "keying/time.h"
#include "engine/clock.h"

namespace pelmar {

using UtcTime = keying::UtcTime;

class UtcClock : public Clock {
public:
    virtual UtcTime utcNow() = 0;
};

class SystemUtcClock final : public UtcClock {
public:
    time_point now() override { return steady_.now(); }
    void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    time_point deadline) override {
        steady_.sleepUntil(lock, cv, deadline);
    }
    UtcTime utcNow() override { return std::chrono::system_clock::now(); }

private:
    SteadyClock steady_;
};

// The keying clock's time and sleeps, with UTC reading `utcAtStart` at the
// keying clock's present moment and moving only as the keying clock moves.
class InjectedUtcClock final : public UtcClock {
public:
    InjectedUtcClock(Clock& keying, UtcTime utcAtStart)
        : keying_(keying), keyingAtStart_(keying.now()), utcAtStart_(utcAtStart) {}
    time_point now() override { return keying_.now(); }
    void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    time_point deadline) override {
        keying_.sleepUntil(lock, cv, deadline);
    }
    UtcTime utcNow() override {
        return utcAtStart_ + std::chrono::duration_cast<UtcTime::duration>(keying_.now() - keyingAtStart_);
    }

private:
    Clock& keying_;
    time_point keyingAtStart_;
    UtcTime utcAtStart_;
};

// The steady clock with UTC set at construction to `utcAtStart` and following
// it from there: a tool's or a test's fixed start (never on air).
class SteadyUtcClockFrom final : public UtcClock {
public:
    explicit SteadyUtcClockFrom(UtcTime utcAtStart) : injected_(steady_, utcAtStart) {}
    time_point now() override { return injected_.now(); }
    void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    time_point deadline) override {
        injected_.sleepUntil(lock, cv, deadline);
    }
    UtcTime utcNow() override { return injected_.utcNow(); }

private:
    SteadyClock steady_;
    InjectedUtcClock injected_;
};

}  // namespace pelmar
