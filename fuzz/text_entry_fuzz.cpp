// SPDX-License-Identifier: GPL-3.0-or-later
// Any typed line as VALDRIM's text entry: the parser must never fault, what it
// returns is a piece of the line, leading blanks change nothing, and a line
// without quotes or commas is always taken.
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "valdrim/entry.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto text = valdrim::parseTextEntry(line);
    if (text) check(line.find(*text) != std::string::npos);
    check(valdrim::parseTextEntry("  " + line) == text);
    if (line.find_first_of("\",") == std::string::npos) {
        check(text.has_value());
        check(text->empty() || (text->back() != ' ' && text->back() != '\t'));
    }
    return 0;
}
