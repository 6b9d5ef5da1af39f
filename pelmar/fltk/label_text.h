// Texts from outside (file and folder names, the setup file's texts) put
// into FLTK's label drawing so they show as they are. No toolkit here: the
// rules are tested on their own.
#pragma once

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

}  // namespace pelmar::fltk
