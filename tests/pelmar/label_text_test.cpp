// SPDX-License-Identifier: GPL-3.0-or-later
// Texts from outside as FLTK's labels and message boxes are given them: each
// kind of label doubles exactly the characters it would read as codes.
#include "pelmar/fltk/label_text.h"

#include <gtest/gtest.h>

namespace pelmar::fltk {
namespace {

struct LabelCase {
    std::string text, asLabel, asMessage;
};

TEST(LabelText, OnlyTheCharactersReadAsCodesAreDoubled) {
    const LabelCase cases[] = {
        {"/tmp/r&o@c|d: Permission denied", "/tmp/r&&o@@c|d: Permission denied", "/tmp/r&o@@c|d: Permission denied"},
        {"@8>", "@@8>", "@@8>"},
        {"&&", "&&&&", "&&"},
        {"Caf\xC3\xA9\ta/b|c %s", "Caf\xC3\xA9\ta/b|c %s", "Caf\xC3\xA9\ta/b|c %s"},
        {"", "", ""},
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(literalLabel(c.text), c.asLabel) << c.text;
        EXPECT_EQ(literalMessage(c.text), c.asMessage) << c.text;
    }
}

// A long entry is cut between whole characters, with an ellipsis; a short one is left whole.
TEST(LabelText, ALongListEntryIsShownCutBetweenCharacters) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string accents = std::string(200, 'a') + "\xC3\xA9\xC3\xA9";
    const struct {
        std::string text;
        std::size_t characters;
        std::string shown;
    } cases[] = {
        {std::string(1030, 'N'), shownEntryCharacters, std::string(shownEntryCharacters, 'N') + ellipsis},
        {std::string(shownEntryCharacters, 'N'), shownEntryCharacters, std::string(shownEntryCharacters, 'N')},
        {"ab\xC3\xA9\xE2\x82\xAC", 3, "ab\xC3\xA9" + ellipsis},
        {"ab\xC3\xA9\xE2\x82\xAC", 4, "ab\xC3\xA9\xE2\x82\xAC"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC" + ellipsis},
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shownEntry(c.text, c.characters), c.shown) << c.text.substr(0, 20);
    // The list's label of a long entry of ampersands, doubled after the cut, stays far below the bound.
    EXPECT_EQ(literalLabel(shownEntry(std::string(600, '&'))).size(), 2 * shownEntryCharacters + ellipsis.size());
    EXPECT_EQ(shownEntry(accents, 201), std::string(200, 'a') + "\xC3\xA9" + ellipsis);
}

// A text too wide for its one line loses its middle, between whole
// characters, keeping as much of its start and end as fits.
TEST(LabelText, ATooWideTextLosesItsMiddle) {
    auto characters = [](const std::string& s) {  // one unit a character
        int n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    };
    const struct {
        std::string text;
        int width;
        std::string shown;
    } cases[] = {
        {"Connected to /dev/ttyUSB0", 25, "Connected to /dev/ttyUSB0"},
        {"Connected to /dev/ttyUSB0", 24, "Connected t...ev/ttyUSB0"},
        {"abcdefghij", 9, "abc...hij"},
        {"abcdefghij", 8, "abc...ij"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9xyz\xE2\x82\xAC\xE2\x82\xAC", 7, "\xC3\xA9\xC3\xA9...\xE2\x82\xAC\xE2\x82\xAC"},
        {"abcdefghij", 3, "..."},
        {"abcdefghij", 0, "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(middleCut(c.text, c.width, characters), c.shown) << c.text << " in " << c.width;
    // The words before the name stay whole while the name's two ends still fit beside them.
    EXPECT_EQ(middleCut("Connected to /dev/serial/by-id/usb-FTDI-port0", 30, characters, 13),
              "Connected to /dev/se...I-port0");
    EXPECT_EQ(middleCut("Connected to /dev/serial/by-id/usb-FTDI-port0", 15, characters, 13), "Connec...-port0");
}

}  // namespace
}  // namespace pelmar::fltk
