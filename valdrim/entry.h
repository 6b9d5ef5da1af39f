// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's entries: parsing a typed line as one number or one text
// field the way the prompts accept them, and the prompts that ask again
// ("Redo from start") until an entry is accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace valdrim {

class Console;

// Decimal (sign, digits, fraction, exponent E or D), or &H hex / &O octal
// digits; blanks around it are skipped and an empty line is 0. Anything else,
// a second field after a comma, or a value beyond single precision is refused.
std::optional<float> parseNumberEntry(std::string_view line);

// One text field: leading blanks skipped; a quoted field runs to the closing
// quote and may hold commas; otherwise it runs to the end of the line with
// trailing blanks dropped. A second field is refused.
std::optional<std::string> parseTextEntry(std::string_view line);

// The prompt "? " at row, column; typing may reach lastColumn. A refused entry
// writes "Redo from start" on the row below, from the same column, and asks
// again in the same place.
float readNumberEntry(Console& console, int row, int column, int lastColumn);
std::string readTextEntry(Console& console, int row, int column, int lastColumn);

}  // namespace valdrim
