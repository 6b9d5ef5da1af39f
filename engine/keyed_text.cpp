// SPDX-License-Identifier: GPL-3.0-or-later
// The UTF-8 reader with its Latin-1 fallback, and the table of folds: the
// typographic forms an editor or a keyboard puts in place of characters the
// keying tables hold. Everything else beyond code 127 keys as nothing.
#include "engine/keyed_text.h"

#include <algorithm>
#include <array>

namespace pelmar {
namespace {

struct Fold {
    char32_t from;
    const char* to;
};

// Sorted by code point, one entry a line.
constexpr std::array<Fold, 39> folds = {{
    {0x00A0, " "},    // no-break space
    {0x00AB, "\""},   // left guillemet
    {0x00B4, "'"},    // acute accent
    {0x00BB, "\""},   // right guillemet
    {0x02BC, "'"},    // modifier letter apostrophe
    {0x2002, " "},    // en space
    {0x2003, " "},    // em space
    {0x2004, " "},    // three-per-em space
    {0x2005, " "},    // four-per-em space
    {0x2006, " "},    // six-per-em space
    {0x2007, " "},    // figure space
    {0x2008, " "},    // punctuation space
    {0x2009, " "},    // thin space
    {0x200A, " "},    // hair space
    {0x2010, "-"},    // hyphen
    {0x2011, "-"},    // non-breaking hyphen
    {0x2012, "-"},    // figure dash
    {0x2013, "-"},    // en dash
    {0x2014, "-"},    // em dash
    {0x2015, "-"},    // horizontal bar
    {0x2018, "'"},    // left single quotation mark
    {0x2019, "'"},    // right single quotation mark, the typographic apostrophe
    {0x201A, "'"},    // single low-9 quotation mark
    {0x201B, "'"},    // single high-reversed-9 quotation mark
    {0x201C, "\""},   // left double quotation mark
    {0x201D, "\""},   // right double quotation mark
    {0x201E, "\""},   // double low-9 quotation mark
    {0x201F, "\""},   // double high-reversed-9 quotation mark
    {0x2026, "..."},  // horizontal ellipsis
    {0x202F, " "},    // narrow no-break space
    {0x2032, "'"},    // prime
    {0x2033, "\""},   // double prime
    {0x2039, "'"},    // single left-pointing angle quotation mark
    {0x203A, "'"},    // single right-pointing angle quotation mark
    {0x2044, "/"},    // fraction slash
    {0x205F, " "},    // medium mathematical space
    {0x2212, "-"},    // minus sign
    {0x2215, "/"},    // division slash
    {0x3000, " "},    // ideographic space
}};

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

TextCharacter firstCharacter(std::string_view text) {
    if (text.empty()) return {};
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return {1, b0};
    std::size_t length = 0;
    char32_t c = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
    }
    if (length == 0 || text.size() < length) return {1, b0};
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!continuation(b)) return {1, b0};
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are no UTF-8.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {1, b0};
    return {length, c};
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (TextCharacter c = firstCharacter(text); c.bytes > 0; c = firstCharacter(text)) {
        text.remove_prefix(c.bytes);
        ++count;
    }
    return count;
}

std::string keyedForm(char32_t c) {
    if (c < 128) return std::string(1, static_cast<char>(c));
    auto it = std::lower_bound(folds.begin(), folds.end(), c, [](const Fold& f, char32_t v) { return f.from < v; });
    if (it != folds.end() && it->from == c) return it->to;
    return {};
}

std::size_t unkeyableRun(std::string_view text, std::string& skipped) {
    std::size_t taken = 0;
    for (TextCharacter c = firstCharacter(text); c.bytes > 0; c = firstCharacter(text.substr(taken))) {
        if (!keyedForm(c.codePoint).empty()) break;
        skipped += utf8(c.codePoint);
        taken += c.bytes;
    }
    return taken;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string asUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (TextCharacter c = firstCharacter(text); c.bytes > 0; c = firstCharacter(text)) {
        out += utf8(c.codePoint);
        text.remove_prefix(c.bytes);
    }
    return out;
}

}  // namespace pelmar
