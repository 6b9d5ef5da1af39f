// SPDX-License-Identifier: GPL-3.0-or-later
// Text as the transmit thread takes it, one character at a time: UTF-8 from
// the window's type-ahead box, or the setup file's bytes in a stored message
// (Latin-1, or UTF-8 where the file holds it), and what each character keys
// as: itself, a fold to the tables' characters, or nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmar {

struct TextCharacter {
    std::size_t bytes = 0;  // how much of the text it takes; 0 for an empty text
    char32_t codePoint = 0;
};

// The first character of `text`: a well-formed UTF-8 sequence, or else its
// first byte read as Latin-1, so text in either form is taken whole.
TextCharacter firstCharacter(std::string_view text);
std::size_t characterCount(std::string_view text);

// What the character keys as, in the tables' codes: itself up to code 127
// (controls key as a space later), a fold where a form exists ("…" gives
// "..."), or nothing for a character no Morse, Hell or ITA2 table holds.
std::string keyedForm(char32_t c);

// The length of the run of characters at the front of `text` that key as
// nothing; `skipped` receives them as UTF-8, for the log.
std::size_t unkeyableRun(std::string_view text, std::string& skipped);

std::string utf8(char32_t c);
// Text in either form as UTF-8, for the log box.
std::string asUtf8(std::string_view text);

}  // namespace pelmar
