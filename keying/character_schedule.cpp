// SPDX-License-Identifier: GPL-3.0-or-later
// The keying schedule of one character in ASK, FSK, DFSK, Hellschreiber and
// MFSK. A character is planned at start() from the tables; commands that carry
// a shift are spelled out only when reached, so a new preset applies at once.
#include "keying/character_schedule.h"

#include <array>

#include "common/code_tables.h"
#include "common/exciter_commands.h"

namespace keying {

KeyingMode keyingModeFromValue(double value) {
    if (value == 1) return KeyingMode::fsk;
    if (value == 2) return KeyingMode::dfsk;
    if (value == 3) return KeyingMode::hell;
    if (value == 4) return KeyingMode::mfsk;
    if (value == 10) return KeyingMode::wspr;
    if (value == 11) return KeyingMode::fst4w;
    return KeyingMode::ask;  // 0, and anything else, NaN included
}

namespace {

// Hell rows from the bottom up: the bit of the column value that holds each.
constexpr std::array<std::uint8_t, 7> hellRowMasks = {64, 32, 1, 2, 4, 8, 16};
static_assert(hellRowMasks[0] == 64 && hellRowMasks[1] == 32 && hellRowMasks[6] == 16);

// MFSK tone slots in sending order, as multiples of shiftSteps; 2 is never used.
constexpr std::array<int, 5> mfskSlotMultiples = {0, 1, 3, 4, 5};
static_assert(mfskSlotMultiples[2] == 3 && mfskSlotMultiples[4] == 5);

}  // namespace

void CharacterKeyer::start(int code, const KeyingParameters& params) {
    plan_.clear();
    position_ = 0;
    toneOffset_ = 0;
    if (!exciter::hasTableEntry(code)) return;  // keys nothing, takes no time
    KeyingMode mode = keyingModeFromValue(params.keyingMode);
    switch (mode) {
        case KeyingMode::hell: planHell(code); break;
        case KeyingMode::mfsk: planMfsk(code); break;
        default: planMorse(mode, code); break;
    }
}

bool CharacterKeyer::active() const { return position_ < plan_.size(); }

KeyingStep CharacterKeyer::next(const KeyingParameters& params) {
    while (position_ < plan_.size()) {
        const PlannedStep step = plan_[position_++];
        auto command = [](std::string text) {
            return KeyingStep{KeyingStep::Kind::command, std::move(text), 0};
        };
        switch (step.op) {
            case Op::carrierOn: return command(std::string(exciter::carrierOnCommand));
            case Op::carrierOff: return command(std::string(exciter::carrierOffCommand));
            case Op::shiftUp: return command("A" + params.shiftHex);
            case Op::shiftOff: return command(std::string(exciter::unshiftedCommand));
            case Op::carrierOnShifted: return command("TA" + params.shiftHex);
            case Op::carrierOnUnshifted: return command(std::string(exciter::carrierOnUnshiftedCommand));
            case Op::carrierOnAtOffset: return command(exciter::carrierOnAtShiftCommand(toneOffset_));
            case Op::carrierOnAtSlot:
                return command(exciter::carrierOnAtShiftCommand(static_cast<std::int64_t>(step.value) * params.shiftSteps));
            case Op::addRowShift: toneOffset_ += params.shiftSteps; break;
            case Op::resetOffset: toneOffset_ = 0; break;
            case Op::wait: return KeyingStep{KeyingStep::Kind::wait, {}, step.value};
        }
    }
    return KeyingStep{};
}

void CharacterKeyer::planMorse(KeyingMode mode, int code) {
    using exciter::MorseElement;
    const std::vector<MorseElement> elements = exciter::morseElements(exciter::morseCode(code));
    switch (mode) {
        case KeyingMode::fsk:
            add(Op::carrierOn);  // the carrier stays on for the whole character
            for (MorseElement e : elements) {
                add(Op::shiftUp);
                add(Op::wait, e == MorseElement::dash ? 3 : 1);
                add(Op::shiftOff);
                add(Op::wait, 1);
            }
            add(Op::wait, 3);
            return;
        case KeyingMode::dfsk:
            // A character without elements is silence: the "T" written before
            // it would otherwise stand as a mark at the dot tone through the gap.
            if (elements.empty()) add(Op::carrierOff);
            // Every element lasts one unit; only like neighbours get a gap.
            for (std::size_t i = 0; i < elements.size(); ++i) {
                bool dash = elements[i] == MorseElement::dash;
                add(dash ? Op::carrierOnShifted : Op::carrierOnUnshifted);
                add(Op::wait, 1);
                add(Op::carrierOff);
                if (i + 1 < elements.size() && elements[i + 1] == elements[i]) add(Op::wait, 1);
            }
            add(Op::wait, 3);
            return;
        default:  // ASK
            for (MorseElement e : elements) {
                add(Op::carrierOn);
                add(Op::wait, e == MorseElement::dash ? 3 : 1);
                add(Op::carrierOff);
                add(Op::wait, 1);
            }
            add(Op::carrierOff);
            add(Op::wait, 3);
            return;
    }
}

void CharacterKeyer::planHell(int code) {
    const exciter::HellGlyph glyph = exciter::hellGlyph(code);
    for (int k = 1; k <= 5; ++k) {
        const std::uint8_t column = glyph[k - 1];
        if (column == 0 && (k == 1 || k == 4 || k == 5)) continue;  // blank edges take no time
        add(Op::resetOffset);
        for (int r = 1; r <= 7; ++r) {
            add(Op::addRowShift);
            bool set = (column & hellRowMasks[r - 1]) != 0;
            if (set) {
                add(Op::carrierOnAtOffset);
                add(Op::wait, 1);
            } else if (r >= 3 && r <= 6) {
                add(Op::carrierOff);
                add(Op::wait, 0.5);
            } else if (r == 7 && (column & hellRowMasks[5]) != 0) {
                add(Op::carrierOff);
                add(Op::wait, 0.5);
            }
        }
    }
    add(Op::carrierOff);
    for (int i = 0; i < 5; ++i) add(Op::wait, 1);  // five separate waits, each timed on its own
}

void CharacterKeyer::planMfsk(int code) {
    const int c = exciter::ita2Code(code);
    if (lettersFigures_ != LettersFigures::figures && c >= exciter::ita2FiguresFlag) {
        planSymbol(exciter::ita2FiguresShift);
        lettersFigures_ = LettersFigures::figures;
    }
    if (lettersFigures_ != LettersFigures::letters && c < exciter::ita2FiguresFlag) {
        planSymbol(exciter::ita2LettersShift);
        lettersFigures_ = LettersFigures::letters;
    }
    planSymbol(c);
}

void CharacterKeyer::planSymbol(int symbol) {
    for (int k = 0; k < 5; ++k) {
        if (symbol & (1 << k))
            add(Op::carrierOnAtSlot, mfskSlotMultiples[k]);
        else
            add(Op::carrierOff);
        add(Op::wait, 1);
    }
    add(Op::carrierOff);
}

std::vector<KeyingStep> scheduleCharacter(CharacterKeyer& keyer, int code, const KeyingParameters& params) {
    std::vector<KeyingStep> steps;
    keyer.start(code, params);
    for (KeyingStep step = keyer.next(params); step.kind != KeyingStep::Kind::done; step = keyer.next(params))
        steps.push_back(std::move(step));
    return steps;
}

}  // namespace keying
