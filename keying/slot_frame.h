// SPDX-License-Identifier: GPL-3.0-or-later
// What the slot beacons (WSPR, FST4W) share: slots counted from the UTC hour
// under a duty cycle, the countdown shown while waiting, and a keyer that
// counts down to a frame's start and then hands the frame's own commands to
// its pump at their deadlines. Pure: the caller reads the clocks and waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "keying/time.h"

namespace keying {

// The first frame start at or after `now`: `offset` past a multiple of
// `period` (Unix time has no leap seconds, so every UTC hour is one); after a
// frame that started at `previous`, no sooner than `dutyCycle` periods later.
UtcTime nextSlotStart(UtcTime now, std::chrono::seconds period, std::chrono::seconds offset, int dutyCycle,
                      std::optional<UtcTime> previous = std::nullopt);

// `when` on the keying clock, from one reading of both clocks.
KeyingTime onKeyingClock(UtcTime when, UtcTime utcNow, KeyingTime keyingNow);

// "WAIT 01:23", or "WAIT 1:02:03" from an hour on: the time until the start,
// the seconds rounded up.
std::string slotWaitText(KeyingDuration untilStart);

struct SlotStep {
    enum class Kind {
        status,      // show `text` in the status label
        frameStart,  // the frame begins: write `text` ("T") as the thread announces a character
        command,     // write `text`
        waitUntil,   // sleep until `deadline`, then ask again
        done,
    };
    Kind kind = Kind::done;
    std::string text;
    KeyingTime deadline{};
};

// A frame on its slot: the countdown to its start, the "T" of its start,
// then what the mode keys, each step decided from the time given, so a late
// wake-up keys what is due then and the frame stays on its slot. A time scale
// above 1 keys the frame that many times faster (tools that record it with a
// virtual exciter running as fast); on air it is 1.
class SlotFrameKeyer {
public:
    virtual ~SlotFrameKeyer() = default;
    SlotStep next(KeyingTime now, std::int32_t shiftSteps);
    bool active() const { return phase_ != Phase::idle; }
    // The command that opens the frame, once its message is loaded: the
    // carrier keyed at the first tone in one write, so the first symbol
    // starts when that one command has arrived. The keyer goes on after it.
    virtual std::string openingCommand(std::int32_t shiftSteps);
    void stop() { phase_ = Phase::idle; }  // abandons the frame; the caller keys "X" if need be
    KeyingTime startsAt() const { return start_; }
    double timeScale() const { return timeScale_; }

protected:
    // Enters the countdown to a frame starting at `frameStart`.
    void begin(KeyingTime frameStart, double timeScale);
    // The frame's length at this time scale: a countdown that ends beyond it keys nothing.
    virtual KeyingDuration frameLength() const = 0;
    // The frame's own step, `sinceStart` into it: a command, a wait, or done.
    virtual SlotStep keyingStep(KeyingDuration sinceStart, std::int32_t shiftSteps) = 0;
    // `offset` from the frame's start, on the keying clock, at this time scale.
    KeyingDuration scaled(KeyingDuration offset) const;

private:
    enum class Phase { idle, countdown, keying };
    KeyingTime start_{};
    double timeScale_ = 1;
    Phase phase_ = Phase::idle;
    std::string shown_;
};

}  // namespace keying
