// SPDX-License-Identifier: GPL-3.0-or-later
// The code page 437 table and its reverse look-up; see cp437.h.
#include "valdrim/screen/cp437.h"

#include <array>

namespace valdrim {
namespace {

// A byte indexes this table directly to give its character; the way back answers ASCII by rule and
// searches only the table's upper half.
constexpr std::array<char32_t, 256> cp437Unicode = {
#include "valdrim/screen/cp437_table.inc"
};
static_assert(cp437Unicode[0x41] == U'A' && cp437Unicode[0xB3] == U'\u2502' &&
              cp437Unicode[0xDA] == U'\u250C' && cp437Unicode[0xFF] == U'\u00A0',
              "table in byte order");

}  // namespace

char32_t unicodeForCp437(unsigned char byte) { return cp437Unicode[byte]; }

std::optional<unsigned char> cp437ForUnicode(char32_t character) {
    if (character >= 32 && character < 127) return static_cast<unsigned char>(character);
    if (character < 128) return std::nullopt;
    // The first match from 128 upward wins: U+2502 comes back as 0xB3. Codes 0 to 31 and 127 never
    // get this far.
    for (int b = 128; b < 256; ++b)
        if (cp437Unicode[static_cast<std::size_t>(b)] == character) return static_cast<unsigned char>(b);
    return std::nullopt;
}

}  // namespace valdrim
