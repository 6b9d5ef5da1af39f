// SPDX-License-Identifier: GPL-3.0-or-later
// The WSPR beacon's timing: the next two-minute UTC slot under a duty cycle,
// the countdown shown while waiting, and one frame's commands at their
// deadlines. Pure logic: the caller reads the clocks, waits and writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ratio>
#include <string>

#include "common/wspr_encoder.h"
#include "keying/slot_frame.h"
#include "keying/time.h"

namespace keying {

inline constexpr std::chrono::minutes wsprSlotLength{2};
inline constexpr std::chrono::seconds wsprStartOffset{1};  // a frame starts 1 s past an even UTC minute
using WsprSymbolLength = std::chrono::duration<std::int64_t, std::ratio<8192, 12000>>;

// The first frame start at or after `now`; after a frame that started at
// `previous`, no sooner than `dutyCycle` slots later (1: every slot).
inline UtcTime nextWsprStart(UtcTime now, int dutyCycle, std::optional<UtcTime> previous = std::nullopt) {
    return nextSlotStart(now, wsprSlotLength, wsprStartOffset, dutyCycle, previous);
}

// "WAIT 01:23": minutes and seconds until the start, the seconds rounded up.
inline std::string wsprWaitText(KeyingDuration untilStart) { return slotWaitText(untilStart); }

// When symbol i starts, from the frame's start; i = 162 is the frame's end.
KeyingDuration wsprSymbolOffset(int i);

using WsprStep = SlotStep;

// One WSPR frame: the countdown to its start, each symbol as "TA" + its tone
// (symbol times the shift in steps, read as each symbol is keyed; the first
// opens the frame, keying the carrier in the same command), then
// "X" and "A00" at the end; a late wake-up keys the symbol due then and skips those
// whose time has passed.
class WsprKeyer : public SlotFrameKeyer {
public:
    void start(const exciter::WsprSymbols& symbols, KeyingTime frameStart, double timeScale = 1);
    // The symbols to key, for a message taken only as its frame begins.
    void setSymbols(const exciter::WsprSymbols& symbols) { symbols_ = symbols; }

    // When symbol i starts, from the frame's start, at this frame's time scale.
    KeyingDuration symbolOffset(int i) const;
    // The first symbol's "TA" + its tone, which also keys the carrier.
    std::string openingCommand(std::int32_t shiftSteps) override;

private:
    KeyingDuration frameLength() const override { return symbolOffset(exciter::wsprSymbolCount); }
    SlotStep keyingStep(KeyingDuration sinceStart, std::int32_t shiftSteps) override;

    exciter::WsprSymbols symbols_{};
    int sent_ = -1;  // the last symbol written; the count of symbols once "X" is, one more after "A00"
};

}  // namespace keying
