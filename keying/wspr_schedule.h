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
#include "keying/time.h"

namespace keying {

inline constexpr std::chrono::minutes wsprSlotLength{2};
inline constexpr std::chrono::seconds wsprStartOffset{1};  // a frame starts 1 s past an even UTC minute
using WsprSymbolLength = std::chrono::duration<std::int64_t, std::ratio<8192, 12000>>;

// The first frame start at or after `now`; after a frame that started at
// `previous`, no sooner than `dutyCycle` slots later (1: every slot).
UtcTime nextWsprStart(UtcTime now, int dutyCycle, std::optional<UtcTime> previous = std::nullopt);

// "WAIT 01:23": minutes and seconds until the start, the seconds rounded up.
std::string wsprWaitText(KeyingDuration untilStart);

// When symbol i starts, from the frame's start; i = 162 is the frame's end.
KeyingDuration wsprSymbolOffset(int i);

// `when` on the keying clock, from one reading of both clocks.
KeyingTime onKeyingClock(UtcTime when, UtcTime utcNow, KeyingTime keyingNow);

struct WsprStep {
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

// One frame: the countdown to its start, "T", each symbol as "TA" + its tone
// (symbol times the shift in steps), then "X" and "A00" at the end. Every step is
// decided from the time given, so a late wake-up keys the symbol due then
// and skips those whose time has passed: the frame stays on its slot. A time
// scale above 1 keys the symbols that many times faster (tests and tools that
// record the frame with a virtual exciter running as fast); on air it is 1.
class WsprKeyer {
public:
    void start(const exciter::WsprSymbols& symbols, KeyingTime frameStart, double timeScale = 1);
    // The symbols to key, for a message taken only as its frame begins.
    void setSymbols(const exciter::WsprSymbols& symbols) { symbols_ = symbols; }
    WsprStep next(KeyingTime now, std::int32_t shiftSteps);
    bool active() const { return phase_ != Phase::idle; }
    void stop() { phase_ = Phase::idle; }  // abandons the frame; the caller keys "X" if need be
    KeyingTime startsAt() const { return start_; }

    // When symbol i starts, from the frame's start, at this frame's time scale.
    KeyingDuration symbolOffset(int i) const;

private:
    enum class Phase { idle, countdown, keying, ending };

    exciter::WsprSymbols symbols_{};
    KeyingTime start_{};
    double timeScale_ = 1;
    Phase phase_ = Phase::idle;
    std::string shown_;
    int sent_ = -1;  // the last symbol written
};

}  // namespace keying
