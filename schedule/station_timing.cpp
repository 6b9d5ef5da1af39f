// SPDX-License-Identifier: GPL-3.0-or-later
// Frame lengths from the modes' symbol counts and rates, character lengths
// from the keying schedule itself, so the planner's sums match what keys.
#include "schedule/station_timing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "common/code_tables.h"
#include "common/message_text.h"
#include "keying/character_schedule.h"

namespace schedule {

namespace {

// Symbol lengths below are counts of samples at this rate, so a WSPR symbol lasts 8192 / 12000 s,
// about 0.683 s, and its 162-symbol frame about 110.6 s.
constexpr double sampleRate = 12000;
constexpr int wsprSymbols = 162;
constexpr double wsprSamplesPerSymbol = 8192;
constexpr int fst4wSymbols = 160;

struct Fst4wSubmode {
    int periodSeconds;
    double samplesPerSymbol;
};
// Each frame must end inside its period even with the slot's start offset added: 160 symbols of
// 134400 samples take 1792 s of the 1800.
constexpr std::array<Fst4wSubmode, 4> fst4wSubmodes = {{
    {120, 8200},
    {300, 21504},
    {900, 66560},
    {1800, 134400},
}};

KeyingDuration symbols(int count, double samplesPerSymbol) {
    return fromSeconds(count * samplesPerSymbol / sampleRate);
}

}  // namespace

KeyingDuration fromSeconds(double seconds) {
    return std::chrono::duration_cast<KeyingDuration>(std::chrono::duration<double>(seconds));
}

double toSeconds(KeyingDuration d) { return std::chrono::duration<double>(d).count(); }

// Three results are possible: a mode, an error, or neither, which means a character mode. A caller
// has to look at the error before it takes a missing mode for a character mode.
SlotModeRead slotModeOf(const exciter::ModePreset& preset, const std::optional<std::string>& written) {
    if (preset.mode == wsprModeValue)
        return {SlotMode{"WSPR", std::chrono::seconds(120), symbols(wsprSymbols, wsprSamplesPerSymbol)}, {}};
    if (preset.mode != fst4wModeValue) return {};
    // The comparison is exact, so 120.5 matches no row and falls through to the refusal.
    for (const Fst4wSubmode& s : fst4wSubmodes)
        if (preset.elementSeconds == s.periodSeconds)
            return {SlotMode{"FST4W-" + std::to_string(s.periodSeconds), std::chrono::seconds(s.periodSeconds),
                             symbols(fst4wSymbols, s.samplesPerSymbol)},
                    {}};
    std::string value;
    if (!written) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", preset.elementSeconds);
        value = number;
    } else {
        value = written->empty() ? "an empty field" : "\"" + exciter::escapedForMessage(*written) + "\"";
    }
    return {std::nullopt, "an FST4W period must be 120, 300, 900 or 1800 s, not " + value};
}

// With a 120 s period, a `now` of 12:00:01 is itself a start, while 12:00:02 gives 12:02:01. After
// a frame at 12:00:01 with `oneIn` 3, the result is 12:06:01 or later.
UtcTime nextSlotStart(const SlotMode& mode, UtcTime now, int oneIn, std::optional<UtcTime> previous) {
    // Every period divides the hour, so boundaries counted from the epoch fall on the hour's.
    const auto period = std::chrono::duration_cast<UtcTime::duration>(mode.period);
    const auto offset = std::chrono::duration_cast<UtcTime::duration>(slotStartOffset);
    UtcTime earliest = now;
    if (previous && *previous + period * oneIn > earliest) earliest = *previous + period * oneIn;
    // The offset comes off before rounding and goes back on after it, so the rounding works on
    // bare period boundaries.
    const auto sinceEpoch = earliest.time_since_epoch() - offset;
    auto boundary = sinceEpoch - sinceEpoch % period;
    // The remainder was cut off, which rounds down; one period more makes it round up, and a time
    // exactly on a boundary stays.
    if (boundary < sinceEpoch) boundary += period;
    return UtcTime(boundary + offset);
}

// A new keyer serves each call, so the length depends only on the character and preset, not on
// what was keyed before it.
KeyingDuration characterLength(int code, const exciter::ModePreset& preset) {
    keying::KeyingParameters params;
    params.keyingMode = preset.mode;
    params.elementSeconds = preset.elementSeconds;
    keying::CharacterKeyer keyer;
    double units = 0;
    // Only wait steps take time; they are counted in units of the element length.
    for (const keying::KeyingStep& step : keying::scheduleCharacter(keyer, code < 32 ? 32 : code, params))
        if (step.kind == keying::KeyingStep::Kind::wait) units += step.units;
    return fromSeconds(units * preset.elementSeconds);
}

KeyingDuration textLength(std::string_view text, const exciter::ModePreset& preset) {
    KeyingDuration total{};
    // Without the cast, bytes above 127 would turn negative where char is signed and be timed as
    // spaces.
    for (char c : text) total += characterLength(static_cast<unsigned char>(c), preset);
    return total;
}

exciter::ModePreset idPreset(double elementSeconds) {
    exciter::ModePreset ask;
    ask.mode = 0;
    ask.elementSeconds = elementSeconds;
    return ask;
}

KeyingDuration idLength(const MorseId& id) { return textLength(id.text, idPreset(id.elementSeconds)); }

bool hasForm(int code, const exciter::ModePreset& preset) {
    if (code < 32) code = 32;
    // This check comes first, so the lookups below see only codes the tables hold.
    if (!exciter::hasTableEntry(code)) return false;
    switch (keying::keyingModeFromValue(preset.mode)) {
        case keying::KeyingMode::hell: {
            const exciter::HellGlyph glyph = exciter::hellGlyph(code);
            // A glyph whose columns are all blank, though in the table, counts as no form.
            return std::any_of(glyph.begin(), glyph.end(), [](std::uint8_t column) { return column != 0; });
        }
        case keying::KeyingMode::mfsk: return exciter::ita2Code(code) != 0;
        default: return !exciter::morseElements(exciter::morseCode(code)).empty();
    }
}

bool keysSomething(std::string_view text, const exciter::ModePreset& preset) {
    return std::any_of(text.begin(), text.end(), [&](char c) { return hasForm(static_cast<unsigned char>(c), preset); });
}

KeyingDuration idSpace(const MorseId& id, double neighbourElementSeconds) {
    // An infinite or NaN neighbour counts as 0, leaving the ID's own element to set the space. An
    // ID at 0.1 s beside text at 0.25 s gets 7 * 0.25 = 1.75 s.
    const double unit = std::max(id.elementSeconds, std::isfinite(neighbourElementSeconds) ? neighbourElementSeconds : 0);
    return fromSeconds(idSpaceUnits * unit);
}

KeyingDuration idSpan(const MorseId& id, double neighbourElementSeconds) {
    return idSpace(id, neighbourElementSeconds) + idLength(id) + idSpace(id, neighbourElementSeconds);
}

}  // namespace schedule
