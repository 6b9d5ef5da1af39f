// Texts from outside (file and folder names, the setup file's texts) put
// into FLTK's label drawing so they show as they are. No toolkit here: the
// rules are tested on their own.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace pelmar::fltk
