// SPDX-License-Identifier: GPL-3.0-or-later
// The conversions between the engine's texts and the controls' UTF-16.
#include "pelmar/win32/edit_text.h"

#include "engine/keyed_text.h"

namespace pelmar::win32 {
namespace {

// Converts text between the engine's strings and a control's UTF-16, and finds where a character
// count falls in either form. editText, editOffset and byteOffset all step through UTF-8 with
// walk, so they split a string into the same characters. editOffset counts units the way editText
// writes them, so a change to one needs the same change in the other.
void appendUtf16(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten,
        // 0x200, give 0xDE00.
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    }
}

// Walks the first `characters` characters (all, by default) of `utf8`.
template <typename Each>
std::size_t walk(std::string_view utf8, std::size_t characters, Each each) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < characters && at < utf8.size(); ++n) {
        const TextCharacter c = firstCharacter(utf8.substr(at));
        each(c.codePoint);
        at += c.bytes;
    }
    return at;
}

}  // namespace

std::wstring editText(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size() + 8);
    walk(utf8, std::string_view::npos, [&](char32_t c) {
        if (c == U'\n') out += L'\r';
        appendUtf16(out, c);
    });
    return out;
}

std::string engineText(std::wstring_view edit) {
    std::string out;
    out.reserve(edit.size());
    for (std::size_t i = 0; i < edit.size(); ++i) {
        char32_t c = static_cast<char16_t>(edit[i]);
        if (c == U'\r') {
            // Skipping the LF keeps one CR LF from becoming two line ends.
            if (i + 1 < edit.size() && edit[i + 1] == L'\n') ++i;
            c = U'\n';
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < edit.size() && edit[i + 1] >= 0xDC00 && edit[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(edit[++i]) - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        out += utf8(c);
    }
    return out;
}

std::size_t editOffset(std::string_view utf8, std::size_t characters) {
    std::size_t units = 0;
    // For "a\nb" and a count of 2 this gives 1 + 2 = 3, the place just after the LF.
    walk(utf8, characters, [&](char32_t c) { units += c == U'\n' || c >= 0x10000 ? 2 : 1; });
    return units;
}

std::size_t byteOffset(std::string_view utf8, std::size_t characters) {
    return walk(utf8, characters, [](char32_t) {});
}

std::wstring latin1Text(std::string_view latin1) {
    std::wstring out;
    out.reserve(latin1.size());
    // Without the step through unsigned char, a signed char 0xE9 would widen to 0xFFE9 instead of
    // 0x00E9.
    for (char c : latin1) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

std::string latin1From(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) ++i;  // one character, beyond Latin-1
        out += c < 0x100 ? static_cast<char>(c) : '?';
    }
    return out;
}

std::wstring literalCaption(std::wstring_view text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'&') out += c;
        out += c;
    }
    return out;
}

}  // namespace pelmar::win32
