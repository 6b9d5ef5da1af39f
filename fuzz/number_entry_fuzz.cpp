// SPDX-License-Identifier: GPL-3.0-or-later
// Any typed line as VALDRIM's number entry: the parser must never fault, a
// value it accepts is finite, blanks around the entry change nothing, and a
// plain run of digits reads as exactly that whole number.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "valdrim/entry.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto value = valdrim::parseNumberEntry(line);
    if (value) check(std::isfinite(*value));
    const auto padded = valdrim::parseNumberEntry(" \t" + line + " ");
    check(padded.has_value() == value.has_value());
    if (value) check(*padded == *value);
    if (!line.empty() && line.size() <= 7 && line.find_first_not_of("0123456789") == std::string::npos)
        check(value && *value == static_cast<float>(std::stol(line)));
    return 0;
}
