// SPDX-License-Identifier: GPL-3.0-or-later
// The WSPR-2 message code: a call, a four-character locator and a power in
// dBm packed into 50 bits, convolutionally coded, interleaved and merged with
// the sync vector into 162 four-level channel symbols. Pure: no clock, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace exciter {

inline constexpr int wsprSymbolCount = 162;
using WsprSymbols = std::array<std::uint8_t, wsprSymbolCount>;  // each 0 to 3

// The powers a WSPR message can carry, in dBm.
inline constexpr std::array<int, 19> wsprPowersDbm = {
    0, 3, 7, 10, 13, 17, 20, 23, 27, 30, 33, 37, 40, 43, 47, 50, 53, 57, 60,
};

struct WsprMessage {
    std::string call;     // "K1ABC", "G4XYZ"; letters of either case
    std::string locator;  // "FN42"
    int powerDbm = 0;
};

struct WsprParse {
    std::optional<WsprMessage> message;
    std::string error;  // why the text is not a message, when it is not
};

struct WsprEncoding {
    std::optional<WsprSymbols> symbols;
    std::string error;  // why the message cannot be sent, when it cannot
};

// "CALL LOC DBM", e.g. "K1ABC FN42 37": three fields between runs of blanks,
// letters of either case. The message comes back in upper case, checked as
// encodeWspr checks it.
WsprParse parseWsprMessage(std::string_view text);

// The 50 source bits, the first in bit 49; or the reason the message does not pack.
struct WsprPacking {
    std::optional<std::uint64_t> bits;
    std::string error;
};
WsprPacking packWspr(const WsprMessage& message);

WsprEncoding encodeWspr(const WsprMessage& message);

// ASCII letters in upper case, everything else as it is: calls and locators
// are read in either case.
std::string upperCaseAscii(std::string text);

}  // namespace exciter
