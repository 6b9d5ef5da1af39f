// SPDX-License-Identifier: GPL-3.0-or-later
// The WSPR frame keyer: each symbol's deadline from the slot's start, its
// tone from the shift in force as it is keyed.
#include "keying/wspr_schedule.h"

#include "common/exciter_commands.h"

namespace keying {

KeyingDuration wsprSymbolOffset(int i) { return std::chrono::ceil<KeyingDuration>(WsprSymbolLength(i)); }

void WsprKeyer::start(const exciter::WsprSymbols& symbols, KeyingTime frameStart, double timeScale) {
    symbols_ = symbols;
    sent_ = -1;
    begin(frameStart, timeScale);
}

SlotStep WsprKeyer::keyingStep(KeyingDuration sinceStart, std::int32_t shiftSteps) {
    using Kind = SlotStep::Kind;
    if (sent_ > exciter::wsprSymbolCount) return {};  // the "X" and the "A00" are written
    if (sent_ == exciter::wsprSymbolCount) {
        // The frame leaves no shift behind for a mode keyed at the base frequency.
        ++sent_;
        return {Kind::command, std::string(exciter::unshiftedCommand), {}};
    }
    // Ordinal of the symbol whose time it is: the latest whose offset has passed.
    int due = sent_;
    while (due < exciter::wsprSymbolCount && symbolOffset(due + 1) <= sinceStart) ++due;
    if (due >= exciter::wsprSymbolCount) {
        sent_ = due;
        return {Kind::command, std::string(exciter::carrierOffCommand), {}};
    }
    if (due > sent_) {
        sent_ = due;
        const std::int64_t tone = std::int64_t{symbols_[sent_]} * shiftSteps;
        return {Kind::command, exciter::carrierOnAtShiftCommand(tone), {}};
    }
    return {Kind::waitUntil, {}, startsAt() + symbolOffset(sent_ + 1)};
}

std::string WsprKeyer::openingCommand(std::int32_t shiftSteps) {
    sent_ = 0;
    return exciter::carrierOnAtShiftCommand(std::int64_t{symbols_[0]} * shiftSteps);
}

KeyingDuration WsprKeyer::symbolOffset(int i) const {
    if (timeScale() == 1) return wsprSymbolOffset(i);
    return std::chrono::ceil<KeyingDuration>(std::chrono::duration<double>(WsprSymbolLength(i)) / timeScale());
}

}  // namespace keying
