// SPDX-License-Identifier: GPL-3.0-or-later
// Look-ups into the constant character tables: Hellschreiber glyphs, Morse
// codes and ITA2 codes, indexed by character code. Callers keep codes outside
// 32..127 away from these functions; no table has an entry for them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace exciter {

// Five column values, leftmost first; bit 6 is the bottom row, then bit 5,
// then bits 0 to 4 from the baseline up.
using HellGlyph = std::array<std::uint8_t, 5>;

enum class MorseElement { dot, dash };

constexpr bool hasTableEntry(int code) { return code >= 32 && code <= 127; }

// Codes 96..127 take the entry 32 below (lower case reads as upper case).
int foldCode(int code);

HellGlyph hellGlyph(int code);           // not folded: lower case has glyphs of its own
std::uint8_t morseCode(int code);        // folded
std::uint8_t ita2Code(int code);         // folded; 0 means no ITA2 equivalent
std::vector<MorseElement> morseElements(unsigned morseValue);  // sending order

constexpr int ita2LettersShift = 31;
constexpr int ita2FiguresShift = 27;
constexpr int ita2FiguresFlag = 128;

}  // namespace exciter
