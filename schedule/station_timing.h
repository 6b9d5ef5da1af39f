// SPDX-License-Identifier: GPL-3.0-or-later
// How long what the station keys takes: the slot modes' periods and frame
// lengths, a character in its preset's mode, a Morse ID in ASK; and the next
// slot a frame may start on. Pure: computed from the keying tables.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/setup_file.h"
#include "keying/time.h"
#include "schedule/schedule_file.h"

namespace schedule {

using keying::KeyingDuration;
using keying::UtcTime;

inline constexpr double wsprModeValue = 10;
inline constexpr double fst4wModeValue = 11;  // the preset's element length is the period in seconds

// A frame starts this long past its period's boundary.
inline constexpr std::chrono::seconds slotStartOffset{1};

struct SlotMode {
    std::string name;             // "WSPR", "FST4W-900"
    std::chrono::seconds period{};
    KeyingDuration frame{};       // from the frame's first symbol to its last one's end
};

struct SlotModeRead {
    std::optional<SlotMode> mode;   // none: a character mode, or an error
    std::string error;              // a slot mode whose preset cannot be keyed
};
// `written`: the preset's element-length field as the file has it, quoted in the refusal.
SlotModeRead slotModeOf(const exciter::ModePreset& preset, const std::optional<std::string>& written = std::nullopt);

// The first frame start at or after `now` (a boundary counted from the UTC
// hour, plus slotStartOffset); after a frame that started at `previous`, no
// sooner than `oneIn` periods later.
UtcTime nextSlotStart(const SlotMode& mode, UtcTime now, int oneIn, std::optional<UtcTime> previous);

// One character (Pelmar keys codes below 32 as a space) at the preset's mode
// and element length, from the keying schedule's waits.
KeyingDuration characterLength(int code, const exciter::ModePreset& preset);
// A text, character after character, as one pass of a repeating message.
KeyingDuration textLength(std::string_view text, const exciter::ModePreset& preset);
// The Morse ID in ASK at its element length.
KeyingDuration idLength(const MorseId& id);
// The preset an ID keys with: ASK at its element length.
exciter::ModePreset idPreset(double elementSeconds);

// Whether the preset's mode has a form for the character, as the keying
// looks it up: a Morse code with elements (ASK, FSK, DFSK), a Hell glyph
// with a dot, an ITA2 code (MFSK). Codes below 32 key as a space; bytes past
// the tables key nothing. A space, or "{", keys no carrier in Morse.
bool hasForm(int code, const exciter::ModePreset& preset);
// Whether any character of the text has one.
bool keysSomething(std::string_view text, const exciter::ModePreset& preset);

// The word space that keeps the ID apart from what is keyed before and after
// it: 7 units of the slower of the ID's element and `neighbourElementSeconds`
// (0 beside a frame, or nothing), so a reader never runs them together.
inline constexpr double idSpaceUnits = 7;
KeyingDuration idSpace(const MorseId& id, double neighbourElementSeconds = 0);
// The ID with its word space before and after it, as it takes the station's time.
KeyingDuration idSpan(const MorseId& id, double neighbourElementSeconds = 0);

KeyingDuration fromSeconds(double seconds);
double toSeconds(KeyingDuration d);

}  // namespace schedule
