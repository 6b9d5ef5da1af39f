// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437, the byte set of the text screen, and Unicode: the display
// shows each byte as its character, and typed characters map back to bytes.
#pragma once

#include <optional>

namespace valdrim {

char32_t unicodeForCp437(unsigned char byte);
// The byte that shows this character, or nothing when code page 437 lacks it.
// Printable ASCII maps to itself; controls map to nothing.
std::optional<unsigned char> cp437ForUnicode(char32_t character);

}  // namespace valdrim
