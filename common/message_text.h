// SPDX-License-Identifier: GPL-3.0-or-later
// Text from the setup file as it may be quoted in a message for the operator:
// bytes a terminal would act on are shown escaped, and the length is cut, so
// a hostile or damaged file can neither drive the terminal nor flood it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace exciter {

inline constexpr std::size_t quotedTextLimit = 120;

// Printable ASCII stays as it is; a backslash becomes "\\" and every other byte
// "\xHH". Longer than `limit` characters, it is cut at a whole character and
// ends in "...", the whole at most `limit` long.
std::string escapedForMessage(std::string_view text, std::size_t limit = quotedTextLimit);

}  // namespace exciter
