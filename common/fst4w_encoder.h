// SPDX-License-Identifier: GPL-3.0-or-later
// The FST4W message code: the WSPR message (call, four-character locator,
// power in dBm) in the 50-bit form of the 77-bit message family, a CRC-24,
// the (240,74) LDPC code, Gray-mapped onto four tones between five sync
// words: 160 channel symbols. Pure: no clock, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/wspr_encoder.h"

namespace exciter {

inline constexpr int fst4wSymbolCount = 160;
using Fst4wSymbols = std::array<std::uint8_t, fst4wSymbolCount>;  // each 0 to 3

struct Fst4wEncoding {
    std::optional<Fst4wSymbols> symbols;
    std::string error;  // why the message cannot be sent, when it cannot
};

// "CALL LOC DBM" as WSPR takes it, with FST4W's own refusals on top: the
// call packs as a standard call only with at least three characters and a
// letter before its digit (WSPR's "22ABC" or "K1" would go out as a hash).
WsprParse parseFst4wMessage(std::string_view text);

// The 50 source bits, the first in bit 49: 28 of call, 15 of locator, 5 of
// power (dBm x 0.3, rounded) and two zeros; or the reason it does not pack.
WsprPacking packFst4w(const WsprMessage& message);

// The CRC-24 (polynomial 0x100065B) of the 50 source bits, first bit first.
std::uint32_t fst4wCrc24(std::uint64_t sourceBits);

Fst4wEncoding encodeFst4w(const WsprMessage& message);

}  // namespace exciter
