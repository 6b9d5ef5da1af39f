// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the thread's text one character at a time: UTF-8 with its Latin-1
// fallback, the folds, and the runs that key as nothing.
#include "engine/keyed_text.h"

#include <gtest/gtest.h>

namespace pelmar {
namespace {

TEST(KeyedText, ReadsUtf8AndTakesAnyOtherByteAsLatin1) {
    struct Case {
        const char* text;
        std::size_t bytes;
        char32_t codePoint;
    };
    const Case cases[] = {
        {"A", 1, U'A'},
        {"\xC3\xA9", 2, U'\u00E9'},           // é in UTF-8
        {"\xE9t", 1, U'\u00E9'},              // é as a Latin-1 byte
        {"\xE2\x80\x9C", 3, U'\u201C'},       // “
        {"\xF0\x9F\x93\xA1", 4, U'\U0001F4E1'},  // an emoji
        {"\xE2\x80", 1, U'\u00E2'},           // cut short: Latin-1
        {"\xC0\xAF", 1, U'\u00C0'},           // an overlong "/"
        {"\xED\xA0\x80", 1, U'\u00ED'},       // a surrogate
    };
    for (const Case& c : cases) {
        const TextCharacter got = firstCharacter(c.text);
        EXPECT_EQ(got.bytes, c.bytes) << c.text;
        EXPECT_EQ(static_cast<std::uint32_t>(got.codePoint), static_cast<std::uint32_t>(c.codePoint)) << c.text;
    }
    EXPECT_EQ(firstCharacter("").bytes, 0u);
    EXPECT_EQ(characterCount("\xE2\x80\x9C" "CQ\xE9"), 4u);
    EXPECT_EQ(asUtf8("CQ\xE9 \xE2\x82\xAC"), "CQ\xC3\xA9 \xE2\x82\xAC");
}

TEST(KeyedText, FoldsTypographicFormsAndKeysNothingForTheRest) {
    EXPECT_EQ(keyedForm(U'A'), "A");
    EXPECT_EQ(keyedForm(U'\r'), "\r");          // a control: keyed as a space later
    EXPECT_EQ(keyedForm(U'\u201C'), "\"");
    EXPECT_EQ(keyedForm(U'\u2019'), "'");
    EXPECT_EQ(keyedForm(U'\u2013'), "-");
    EXPECT_EQ(keyedForm(U'\u2014'), "-");
    EXPECT_EQ(keyedForm(U'\u2026'), "...");
    EXPECT_EQ(keyedForm(U'\u00A0'), " ");
    EXPECT_EQ(keyedForm(U'\u3000'), " ");       // the table's last entry
    EXPECT_EQ(keyedForm(U'\u00E9'), "");        // é: no table holds it
    EXPECT_EQ(keyedForm(U'\u20AC'), "");        // €
    EXPECT_EQ(keyedForm(U'\u0080'), "");
    std::string skipped;
    EXPECT_EQ(unkeyableRun("\xC3\x85\xE2\x82\xAC\xE9" "A\xE9", skipped), 6u);  // Å€é, up to the A
    EXPECT_EQ(skipped, "\xC3\x85\xE2\x82\xAC\xC3\xA9");
}

}  // namespace
}  // namespace pelmar
