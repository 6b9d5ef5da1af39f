// SPDX-License-Identifier: GPL-3.0-or-later
// UTC times as the station's tools write and read them: "2026-12-25 20:00:01"
// in the plan and the log, "2026-12-25T19:59:00Z" for a fixed clock given to
// a tool (PELMAR_UTC_NOW). Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "keying/time.h"

namespace schedule {

// "YYYY-MM-DD HH:MM:SS", the seconds cut, not rounded.
std::string utcText(keying::UtcTime t);

// "YYYY-MM-DDTHH:MM[:SS]Z"; a space may stand for the T and the Z may be left
// out. Years 1970 to 2199 (the clock counts nanoseconds in 64 bits, to 2262);
// a date or time that does not exist is refused.
std::optional<keying::UtcTime> parseUtcText(std::string_view text);

}  // namespace schedule
