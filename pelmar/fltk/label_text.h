// SPDX-License-Identifier: GPL-3.0-or-later
// Texts from outside (file and folder names, the setup file's texts) put
// into FLTK's label drawing so they show as they are. No toolkit here: the
// rules are tested on their own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pelmar::fltk {

// A button's or menu item's label, where FLTK reads '&' as the mark of a
// shortcut letter and '@' as the start of a symbol: both are doubled.
inline std::string literalLabel(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&' || c == '@') out += c;  // doubled: shown once, not read as a code
        out += c;
    }
    return out;
}

// A message box's text, where only '@' is read as a code: it is doubled.
inline std::string literalMessage(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '@') out += c;
        out += c;
    }
    return out;
}

// A list entry as the list shows it: its first `characters` characters of
// UTF-8 and an ellipsis when there are more. FLTK draws a label of more than
// about a thousand bytes as several lines, which left such an entry blank,
// and a pop-up list is as wide as its widest entry.
inline constexpr std::size_t shownEntryCharacters = 80;

inline std::string shownEntry(const std::string& utf8, std::size_t characters = shownEntryCharacters) {
    std::size_t at = 0;
    for (std::size_t n = 0; at < utf8.size(); ++at) {
        const bool starts = (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80;
        if (starts && n++ == characters) return utf8.substr(0, at) + "\xE2\x80\xA6";
    }
    return utf8;
}

// A one-line label's text within `width`, as `measure` gives a text's width:
// whole when it fits, else its start and its end with "..." between, cut
// between whole characters and as much of it kept as fits, the start taking
// the odd character. A port's name differs most at its end (the adapter's
// serial number, its port), so the middle is what goes. The first
// `keptFront` bytes (words before the name) are kept whole when that leaves
// room for the name's two ends.
inline std::string middleCut(const std::string& utf8, int width, const std::function<int(const std::string&)>& measure,
                             std::size_t keptFront = 0) {
    if (measure(utf8) <= width) return utf8;
    if (keptFront > 0 && keptFront < utf8.size() && measure(utf8.substr(0, keptFront) + "...") <= width * 2 / 3) {
        const std::string front = utf8.substr(0, keptFront);
        const int rest = width - measure(front);
        return front + middleCut(utf8.substr(keptFront), rest, [&](const std::string& t) { return measure(front + t) - measure(front); });
    }
    std::vector<std::size_t> starts;  // where each character begins, and the end
    for (std::size_t at = 0; at < utf8.size(); ++at)
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) starts.push_back(at);
    starts.push_back(utf8.size());
    const std::size_t characters = starts.size() - 1;
    auto keeping = [&](std::size_t kept) {
        const std::size_t front = (kept + 1) / 2, back = kept / 2;
        return utf8.substr(0, starts[front]) + "..." + utf8.substr(starts[characters - back]);
    };
    // The widths grow with what is kept: the most that fits, by halving.
    std::size_t fits = 0, tooMany = characters;
    while (tooMany - fits > 1) {
        const std::size_t kept = (fits + tooMany) / 2;
        (measure(keeping(kept)) <= width ? fits : tooMany) = kept;
    }
    return keeping(fits);
}

}  // namespace pelmar::fltk
