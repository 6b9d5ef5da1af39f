// SPDX-License-Identifier: GPL-3.0-or-later
// Table look-ups, the case folding, and Morse element decoding.
#include "common/code_tables.h"

#include <gtest/gtest.h>

namespace {

using namespace exciter;
using E = MorseElement;

TEST(MorseTable, LooksUpAndFolds) {
    // Codes 32 apart can share one entry: 'a' reads as 'A', and 127 reads as '_' (95), so both
    // give 108. '#' gives 0 while a space gives 1.
    struct Case { int code; int value; } cases[] = {
        {'A', 6}, {'a', 6}, {' ', 1}, {'#', 0}, {127, 108}, {'G', 11}, {'W', 14},
        {'$', 200}, {'E', 2}, {'T', 3}, {'`', 1}, {'{', 1}, {'0', 63}, {'_', 108},
    };
    for (const auto& c : cases) EXPECT_EQ(morseCode(c.code), c.value) << c.code;
}

// The highest set bit only marks the end; the bits below it are elements, 0 for a dot and 1 for a
// dash. 200 is 11001000 in binary: from the low end 0, 0, 0, 1, 0, 0, 1, then the marker.
TEST(MorseTable, DecodesElementsLowBitFirst) {
    EXPECT_EQ(morseElements(200), (std::vector<E>{E::dot, E::dot, E::dot, E::dash, E::dot, E::dot, E::dash}));
    EXPECT_EQ(morseElements(6), (std::vector<E>{E::dot, E::dash}));
    EXPECT_EQ(morseElements(108), (std::vector<E>{E::dot, E::dot, E::dash, E::dash, E::dot, E::dash}));
    // 1 is a marker with nothing below it and 0 has no marker at all, so neither yields an
    // element.
    EXPECT_TRUE(morseElements(1).empty());
    EXPECT_TRUE(morseElements(0).empty());
    for (int code = 32; code < 128; ++code) EXPECT_LE(morseCode(code), 200) << code;
}

TEST(HellFont, GlyphsAreNotFolded) {
    EXPECT_EQ(hellGlyph('a'), (HellGlyph{2, 5, 5, 7, 0}));
    EXPECT_EQ(hellGlyph('A'), (HellGlyph{15, 20, 20, 20, 15}));
    EXPECT_EQ(hellGlyph(' '), (HellGlyph{0, 0, 0, 0, 0}));
    EXPECT_EQ(hellGlyph('!'), (HellGlyph{0, 29, 0, 0, 0}));
    EXPECT_EQ(hellGlyph('"'), (HellGlyph{0, 24, 0, 24, 0}));
    EXPECT_EQ(hellGlyph('#'), (HellGlyph{10, 31, 10, 31, 10}));
    EXPECT_EQ(hellGlyph('g'), (HellGlyph{2, 69, 69, 103, 0}));
    EXPECT_EQ(hellGlyph(127), (HellGlyph{44, 76, 67, 76, 44}));
    for (int code = 32; code < 128; ++code)
        for (auto column : hellGlyph(code)) EXPECT_LT(column, 128) << code;
}

TEST(Ita2Table, LooksUpAndFolds) {
    struct Case { int code; int value; } cases[] = {
        {'1', 151}, {'q', 23}, {'Q', 23}, {'!', 0}, {' ', 4}, {'<', 8}, {'^', 2},
        {'>', 31}, {'A', 3}, {'~', 2}, {'-', 131}, {'?', 153},
    };
    for (const auto& c : cases) EXPECT_EQ(ita2Code(c.code), c.value) << c.code;
    // The low five bits of '1' (151 = 128 + 23) are the code of 'Q', so the two differ only in the
    // bits above.
    EXPECT_EQ(ita2Code('1') & 31, ita2Code('Q'));
}

}  // namespace
