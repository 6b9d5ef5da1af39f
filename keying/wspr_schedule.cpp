// The WSPR slot arithmetic and the frame keyer. Slots are counted on UTC
// (Unix time has no leap seconds, so every even minute is a multiple of 120 s);
// the frame itself runs on the keying clock from the start carried over to it.
#include "keying/wspr_schedule.h"

#include <algorithm>
#include <cstdio>

#include "common/exciter_commands.h"

namespace keying {

UtcTime nextWsprStart(UtcTime now, int dutyCycle, std::optional<UtcTime> previous) {
    UtcTime earliest = now;
    if (previous) earliest = std::max(earliest, *previous + std::max(dutyCycle, 1) * wsprSlotLength);
    using Slots = std::chrono::duration<std::int64_t, std::ratio<120>>;
    static_assert(Slots(1) == wsprSlotLength);
    const Slots slot = std::chrono::ceil<Slots>(earliest.time_since_epoch() - wsprStartOffset);
    return UtcTime(std::chrono::duration_cast<UtcTime::duration>(slot + wsprStartOffset));
}

std::string wsprWaitText(KeyingDuration untilStart) {
    const long long seconds = std::max<long long>(0, std::chrono::ceil<std::chrono::seconds>(untilStart).count());
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "WAIT %02lld:%02lld", seconds / 60, seconds % 60);
    return buffer;
}

KeyingDuration wsprSymbolOffset(int i) { return std::chrono::ceil<KeyingDuration>(WsprSymbolLength(i)); }

KeyingTime onKeyingClock(UtcTime when, UtcTime utcNow, KeyingTime keyingNow) {
    return keyingNow + std::chrono::duration_cast<KeyingDuration>(when - utcNow);
}

void WsprKeyer::start(const exciter::WsprSymbols& symbols, KeyingTime frameStart, double timeScale) {
    symbols_ = symbols;
    start_ = frameStart;
    timeScale_ = timeScale > 0 ? timeScale : 1;
    phase_ = Phase::countdown;
    shown_.clear();
    sent_ = -1;
}

WsprStep WsprKeyer::next(KeyingTime now, std::int32_t shiftSteps) {
    using Kind = WsprStep::Kind;
    switch (phase_) {
        case Phase::idle:
            return {};
        case Phase::ending:
            // The frame leaves no shift behind for a mode keyed at the base frequency.
            phase_ = Phase::idle;
            return {Kind::command, std::string(exciter::unshiftedCommand), {}};
        case Phase::countdown: {
            if (now >= start_ + symbolOffset(exciter::wsprSymbolCount)) {
                phase_ = Phase::idle;  // the slot went by before it could be keyed
                return {};
            }
            if (now < start_) {
                std::string text = wsprWaitText(start_ - now);
                if (text != shown_) {
                    shown_ = text;
                    return {Kind::status, std::move(text), {}};
                }
                // The text changes when the time left falls to the next whole second.
                const auto left = std::chrono::ceil<std::chrono::seconds>(start_ - now);
                return {Kind::waitUntil, {}, start_ - (left - std::chrono::seconds(1))};
            }
            phase_ = Phase::keying;
            return {Kind::frameStart, std::string(exciter::carrierOnCommand), {}};
        }
        case Phase::keying: {
            // Ordinal of the symbol whose time it is: the latest whose offset has passed.
            int due = sent_;
            while (due < exciter::wsprSymbolCount && symbolOffset(due + 1) <= now - start_) ++due;
            if (due >= exciter::wsprSymbolCount) {
                phase_ = Phase::ending;
                return {Kind::command, std::string(exciter::carrierOffCommand), {}};
            }
            if (due > sent_) {
                sent_ = due;
                const std::int64_t tone = std::int64_t{symbols_[sent_]} * shiftSteps;
                return {Kind::command, exciter::carrierOnAtShiftCommand(tone), {}};
            }
            return {Kind::waitUntil, {}, start_ + symbolOffset(sent_ + 1)};
        }
    }
    return {};
}

KeyingDuration WsprKeyer::symbolOffset(int i) const {
    if (timeScale_ == 1) return wsprSymbolOffset(i);
    return std::chrono::ceil<KeyingDuration>(std::chrono::duration<double>(WsprSymbolLength(i)) / timeScale_);
}

}  // namespace keying
