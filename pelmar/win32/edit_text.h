// SPDX-License-Identifier: GPL-3.0-or-later
// Texts between the engine and the Win32 controls: the engine's UTF-8 with
// "\n" line ends and its Latin-1 control texts, the controls' UTF-16 with
// CR LF, and where a character count falls in a control's text. No Windows
// API here, so the rules are tested on their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmar::win32 {

// UTF-8 (a byte that starts no well-formed sequence counts as Latin-1, as
// the engine counts characters) into an edit control's text: "\n" as CR LF.
std::wstring editText(std::string_view utf8);
// An edit control's text into the engine's: CR LF and a lone CR as "\n"; an
// unpaired surrogate as U+FFFD.
std::string engineText(std::wstring_view edit);

// Where the first `characters` characters of `utf8` end: in editText(utf8)
// (UTF-16 units, "\n" counting two) and in `utf8` itself (bytes). Past the
// end: the end.
std::size_t editOffset(std::string_view utf8, std::size_t characters);
std::size_t byteOffset(std::string_view utf8, std::size_t characters);

// The engine's control texts (captions, labels, list entries) are Latin-1.
std::wstring latin1Text(std::string_view latin1);
std::string latin1From(std::wstring_view text);  // beyond Latin-1: "?"

// A button's caption, where '&' marks the shortcut letter: doubled, so it shows.
std::wstring literalCaption(std::wstring_view text);

}  // namespace pelmar::win32
