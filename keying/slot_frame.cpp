// SPDX-License-Identifier: GPL-3.0-or-later
// The slot arithmetic on UTC and the countdown half of a slot frame's
// keyer; the frame itself runs on the keying clock from the start carried
// over to it, stepped by the mode's own keyer.
#include "keying/slot_frame.h"

#include <algorithm>
#include <cstdio>

#include "common/exciter_commands.h"

namespace keying {

UtcTime nextSlotStart(UtcTime now, std::chrono::seconds period, std::chrono::seconds offset, int dutyCycle,
                      std::optional<UtcTime> previous) {
    UtcTime earliest = now;
    if (previous) earliest = std::max(earliest, *previous + std::max(dutyCycle, 1) * period);
    // The first multiple of the period at or after `since` (a quotient truncates towards zero).
    const auto p = std::chrono::duration_cast<UtcTime::duration>(period);
    const auto since = earliest.time_since_epoch() - std::chrono::duration_cast<UtcTime::duration>(offset);
    auto count = since / p;
    if (count * p < since) ++count;
    return UtcTime(count * p + std::chrono::duration_cast<UtcTime::duration>(offset));
}

std::string slotWaitText(KeyingDuration untilStart) {
    const long long seconds = std::max<long long>(0, std::chrono::ceil<std::chrono::seconds>(untilStart).count());
    char buffer[48];
    if (seconds >= 3600)
        std::snprintf(buffer, sizeof buffer, "WAIT %lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(buffer, sizeof buffer, "WAIT %02lld:%02lld", seconds / 60, seconds % 60);
    return buffer;
}

std::string SlotFrameKeyer::openingCommand(std::int32_t) { return std::string(exciter::carrierOnCommand); }

KeyingTime onKeyingClock(UtcTime when, UtcTime utcNow, KeyingTime keyingNow) {
    return keyingNow + std::chrono::duration_cast<KeyingDuration>(when - utcNow);
}

void SlotFrameKeyer::begin(KeyingTime frameStart, double timeScale) {
    start_ = frameStart;
    timeScale_ = timeScale > 0 ? timeScale : 1;
    phase_ = Phase::countdown;
    shown_.clear();
}

KeyingDuration SlotFrameKeyer::scaled(KeyingDuration offset) const {
    if (timeScale_ == 1) return offset;
    return std::chrono::ceil<KeyingDuration>(std::chrono::duration<double>(offset) / timeScale_);
}

SlotStep SlotFrameKeyer::next(KeyingTime now, std::int32_t shiftSteps) {
    using Kind = SlotStep::Kind;
    switch (phase_) {
        case Phase::idle:
            return {};
        case Phase::countdown: {
            if (now >= start_ + frameLength()) {
                phase_ = Phase::idle;  // the slot went by before it could be keyed
                return {};
            }
            if (now < start_) {
                std::string text = slotWaitText(start_ - now);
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
            SlotStep step = keyingStep(now - start_, shiftSteps);
            if (step.kind == Kind::done) phase_ = Phase::idle;
            return step;
        }
    }
    return {};
}

}  // namespace keying
