// SPDX-License-Identifier: GPL-3.0-or-later
// The text screen model, code page 437 and the parsing of entries.
#include <gtest/gtest.h>

#include <clocale>

#include "tests/support/comma_locale.h"
#include "valdrim/entry.h"
#include "valdrim/screen/cp437.h"
#include "valdrim/screen/text_screen.h"

namespace {

using valdrim::TextScreen;

// Checks the text screen's cursor, wrapping and scrolling, the code page 437 mapping in both
// directions, and the parsing of typed number and text entries. Each screen test starts from a
// fresh screen and follows the cursor through writes and line ends, so the order of its steps
// matters. The parsers give a value or a refusal, and the tests cover both outcomes, for numbers
// also under a decimal-comma locale.
TEST(TextScreen, WritesInColourAndWrapsAtColumn80WithoutAnEmptyRow) {
    TextScreen s;
    s.setColour(14);
    s.locate(2, 75);
    s.write("ABCDEF");           // columns 75..80
    EXPECT_EQ(s.row(), 2);
    EXPECT_EQ(s.column(), 81);   // waiting to wrap
    s.endLine();
    EXPECT_EQ(s.row(), 3);       // one line end, no empty row
    EXPECT_EQ(s.column(), 1);
    s.locate(4, 79);
    // The x and y fill columns 79 and 80, so only the z wraps, to row 5, column 1.
    s.write("xyz");
    EXPECT_EQ(s.text(4, 79, 2), "xy");
    EXPECT_EQ(s.text(5, 1, 1), "z");
    EXPECT_TRUE(s.colourIs(2, 75, 6, 14));
    EXPECT_EQ(s.cell(1, 1).byte, ' ');
}

TEST(TextScreen, ALineEndOnRow24ScrollsRows1To24AndLeavesRow25) {
    TextScreen s;
    s.locate(1, 1);
    s.write("top");
    s.locate(25, 1);
    s.write("row25");
    s.locate(23, 1);
    s.write("row23");
    s.endLine();                 // to row 24: no scroll yet
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(s.text(1, 1, 3), "top");
    s.write("row24");
    s.endLine();                 // on the window's last row: rows 1 to 24 move up
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(s.text(1, 1, 3), "   ");
    EXPECT_EQ(s.text(22, 1, 5), "row23");
    EXPECT_EQ(s.text(23, 1, 5), "row24");
    EXPECT_EQ(s.text(24, 1, 5), "     ");
    EXPECT_EQ(s.text(25, 1, 5), "row25");
    // The cursor goes outside the scrolling window here. The line end still scrolls rows 1 to 24,
    // taking "row24" from row 23 to row 22, and puts the cursor back on row 24.
    s.locate(25, 6);
    s.endLine();                 // below the window: as on its last row
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(s.text(22, 1, 5), "row24");
    EXPECT_EQ(s.text(25, 1, 5), "row25");
}

TEST(TextScreen, AFullRow24ScrollsOnlyWhenTheNextCharacterComes) {
    TextScreen s;
    s.locate(1, 1);
    s.write("first");
    s.locate(24, 1);
    // Exactly one full row: the cursor waits past column 80, so "first" is still on row 1 until
    // another character needs the space.
    s.write(std::string(80, 'x'));
    EXPECT_EQ(s.text(1, 1, 5), "first");
    s.write("y");
    EXPECT_EQ(s.text(23, 1, 3), "xxx");
    EXPECT_EQ(s.text(24, 1, 2), "y ");
    EXPECT_EQ(s.rowText(25), std::string(80, ' '));
}

TEST(Cp437, BoxDrawingAndAccentsBothWays) {
    const std::pair<unsigned char, char32_t> pairs[] = {
        {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'}, {0xC4, U'─'},
        {0xB3, U'│'}, {0xC3, U'├'}, {0xB4, U'┤'}, {0x82, U'é'}, {'A', U'A'}, {0xE1, U'ß'},
    };
    for (auto [byte, unicode] : pairs) {
        EXPECT_EQ(valdrim::unicodeForCp437(byte), unicode) << int(byte);
        EXPECT_EQ(valdrim::cp437ForUnicode(unicode), byte) << int(byte);
    }
    // A character with no byte in the code page gives no result, not a substitute.
    EXPECT_FALSE(valdrim::cp437ForUnicode(U'€'));
    EXPECT_FALSE(valdrim::cp437ForUnicode(U'\t'));
}

TEST(NumberEntry, AcceptsDecimalHexAndOctal) {
    // Blank entries count as zero, and D marks an exponent as E does: 1.5d2 is 150. &O17 is 8 + 7
    // = 15.
    const std::pair<const char*, float> accepted[] = {
        {"", 0.0f},      {"   ", 0.0f},     {"136000", 136000.0f}, {"  42  ", 42.0f},
        {"-5", -5.0f},   {"+2.5", 2.5f},    {".5", 0.5f},          {"3.", 3.0f},
        {"1E3", 1000.0f}, {"1.5d2", 150.0f}, {"2e-1", 0.2f},       {"&H10", 16.0f},
        {"&hff", 255.0f}, {"&O17", 15.0f},  {"&HFFFFFFFF", 4294967295.0f},
    };
    for (auto [text, value] : accepted) {
        auto parsed = valdrim::parseNumberEntry(text);
        // Stops the test on a refusal, since the next line dereferences the result.
        ASSERT_TRUE(parsed) << text;
        EXPECT_FLOAT_EQ(*parsed, value) << text;
    }
}

TEST(NumberEntry, RefusesWhatIsNotOneNumber) {
    // 1e39 is beyond the largest float, about 3.4e38, and &H100000000 is one more than the largest
    // hex value accepted above.
    for (const char* text : {"abc", "12abc", "1,2", "5,", "-", ".", "1e", "1 0", "&H", "&HG",
                             "&O8", "&X10", "1e39", "&H100000000", "0x10"})
        EXPECT_FALSE(valdrim::parseNumberEntry(text)) << text;
}

// The entries take a decimal point under a decimal-comma locale too, and a
// comma stays what it is in every locale: the start of a second field.
TEST(NumberEntry, ReadsAlikeUnderADecimalCommaLocale) {
    std::string why;
    const auto comma = testing_support::commaLocale(why);
    if (!comma) GTEST_SKIP() << why;
    const testing_support::WholeLocale inForce(*comma);
    ASSERT_TRUE(inForce.set()) << comma->name;
    // Proves the comma is really in force; otherwise the checks below would pass without testing
    // anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const std::pair<const char*, float> accepted[] = {
        {"0.5", 0.5f}, {"136500.5", 136500.5f}, {".1", 0.1f}, {"2.5e-1", 0.25f}, {"-1.5D1", -15.0f},
    };
    for (auto [text, value] : accepted) {
        auto parsed = valdrim::parseNumberEntry(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, value) << text;
    }
    // A parser that followed the locale would take this as one half.
    EXPECT_FALSE(valdrim::parseNumberEntry("0,5"));
    EXPECT_FALSE(valdrim::parseNumberEntry("1e39"));
}

TEST(TextEntry, OneFieldQuotedOrPlain) {
    using valdrim::parseTextEntry;
    EXPECT_EQ(parseTextEntry("  de g3abc  "), "de g3abc");
    EXPECT_EQ(parseTextEntry("\"a, b\""), "a, b");
    EXPECT_EQ(parseTextEntry("  \"quoted\"  "), "quoted");
    // A missing closing quote is allowed, and the text runs to the end.
    EXPECT_EQ(parseTextEntry("\"open to the end"), "open to the end");
    // An empty entry is an accepted empty text, distinct from the refusals below.
    EXPECT_EQ(parseTextEntry(""), "");
    EXPECT_FALSE(parseTextEntry("a,b"));
    // After the closing quote only blanks may follow.
    EXPECT_FALSE(parseTextEntry("\"a\" b"));
    EXPECT_FALSE(parseTextEntry("\"a\",b"));
}

}  // namespace
