// SPDX-License-Identifier: GPL-3.0-or-later
// The keying scheme the engine replaced, kept in the benchmarks only, as the
// figure to compare against: every wait measured from its own start on a
// millisecond clock and polled with 1 ms sleeps, so each write, each late
// poll and each millisecond lost to rounding adds up over a message.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "common/wspr_encoder.h"
#include "keying/character_schedule.h"

namespace bench {

// Keys `text` as the transmit thread would ("T", then the character's
// schedule), writing each command through `write`.
void keyWithReference(const std::string& text, const keying::KeyingParameters& params,
                      const std::function<void(std::string_view)>& write);

// Keys a WSPR frame as that scheme would have: a polled wait until `start`,
// "T", then each symbol's tone and a wait of `symbolSeconds` from its own start, then "X".
void keyWsprWithReference(const exciter::WsprSymbols& symbols, std::int32_t shiftSteps, double symbolSeconds,
                          std::chrono::steady_clock::time_point start,
                          const std::function<void(std::string_view)>& write);

}  // namespace bench
