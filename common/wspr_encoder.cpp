// SPDX-License-Identifier: GPL-3.0-or-later
// The WSPR-2 encoder: message packing (28 bits of call, 15 of locator, 7 of
// power), the K=32 rate 1/2 convolutional code with its 31 flush bits, the
// bit-reversal interleaver and the sync vector.
#include "common/wspr_encoder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <vector>

#include "common/message_text.h"

namespace exciter {
namespace {

// Checked at compile time. Starting from 0, steps of 3 or 4 that must land on a last digit of 0, 3
// or 7 leave one possible sequence, 0, 3, 7, 10, 13 and so on; with the end fixed at 60, a
// mistyped or dropped entry stops the build.
constexpr bool powersWellFormed() {
    for (std::size_t i = 0; i < wsprPowersDbm.size(); ++i) {
        int step = i == 0 ? wsprPowersDbm[0] : wsprPowersDbm[i] - wsprPowersDbm[i - 1];
        int last = wsprPowersDbm[i] % 10;
        if ((i > 0 && step != 3 && step != 4) || (last != 0 && last != 3 && last != 7)) return false;
    }
    return true;
}
static_assert(wsprPowersDbm.front() == 0 && wsprPowersDbm.back() == 60 && powersWellFormed());

// The sync bit of each channel symbol, in sending order, thirty to a row.
constexpr char syncBits[] =
    "110000001000111000100101111000"
    "000010010100000010110011010001"
    "101000011010101010010010110001"
    "101010001000001001001110110011"
    "010001110000010100110000000110"
    "101100011000";
static_assert(sizeof syncBits - 1 == wsprSymbolCount);

// Each polynomial is a mask over the shift register: the parity of the bits it selects is one
// coded bit. A gives the first bit of each pair and B the second, and a receiver relies on that
// order.
constexpr std::uint32_t polynomialA = 0xF2D05351;
constexpr std::uint32_t polynomialB = 0xE4613C47;
constexpr int sourceBitCount = 50;
// The 31 zeros push the last message bit through the whole 32-bit register: 2 * (50 + 31) = 162
// coded bits, one for each channel symbol.
constexpr int codedBitCount = 2 * (sourceBitCount + 31);  // the register is flushed with zeros
static_assert(codedBitCount == wsprSymbolCount);

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Digits 0..9, letters 10..35, space 36.
std::uint32_t callCharValue(char c) {
    if (isDigit(c)) return static_cast<std::uint32_t>(c - '0');
    if (isLetter(c)) return static_cast<std::uint32_t>(c - 'A' + 10);
    // In packCall this stands for the padding space alone, since other characters have been
    // refused by then.
    return 36;
}

// Expects capitals, as packWspr supplies. The call is padded to six characters and read as a
// number of mixed base: 37, 36, 10, then 27 three times. That is at most 262177560 values, which
// fits 28 bits. K1ABC becomes " K1ABC" and packs to 259047992.
std::optional<std::uint32_t> packCall(std::string call, std::string& error) {
    // Built before any padding, so that errors quote the call without the added space.
    const std::string said = "call " + escapedForMessage(call) + " does not pack: ";
    // <CALL> is how WSJT-X writes a call sent as a hash, which only the
    // two-message form of compound calls carries.
    if (call.size() > 2 && call.front() == '<' && call.back() == '>') {
        error = said + "a call in <> is sent as a hash, in WSPR's two-message form for compound calls, which this "
                       "beacon does not send: give the call itself, " + escapedForMessage(call.substr(1, call.size() - 2));
        return std::nullopt;
    }
    if (!std::all_of(call.begin(), call.end(), [](char c) { return isDigit(c) || isLetter(c); })) {
        error = said + "only letters and digits (no prefix or suffix after a /)";
        return std::nullopt;
    }
    // The digit of the call area stands third; a one-character prefix is padded in front.
    if (call.size() >= 2 && isDigit(call[1]) && (call.size() < 3 || !isDigit(call[2]))) call = " " + call;
    // This also guarantees three characters, which the begin() + 3 below depends on.
    if (call.size() < 3 || !isDigit(call[2])) {
        error = said + "its digit must be the second or third character";
        return std::nullopt;
    }
    if (call.size() > 6) {
        error = said + "at most three letters may follow its digit";
        return std::nullopt;
    }
    if (!std::all_of(call.begin() + 3, call.end(), isLetter)) {
        error = said + "only letters may follow its digit";
        return std::nullopt;
    }
    call.resize(6, ' ');
    std::uint32_t n = callCharValue(call[0]);
    n = n * 36 + callCharValue(call[1]);
    n = n * 10 + callCharValue(call[2]);
    // Letters count 0 to 25 and the padding space 26, hence the 10 taken off and the base of 27.
    for (int i = 3; i < 6; ++i) n = n * 27 + callCharValue(call[i]) - 10;
    return n;
}

std::optional<std::uint32_t> packLocator(const std::string& locator, std::string& error) {
    auto field = [](char c) { return c >= 'A' && c <= 'R'; };
    if (locator.size() != 4 || !field(locator[0]) || !field(locator[1]) || !isDigit(locator[2]) ||
        !isDigit(locator[3])) {
        error = "locator " + escapedForMessage(locator) + " is not a square from AA00 to RR99";
        return std::nullopt;
    }
    auto value = [&](int i) { return static_cast<std::uint32_t>(locator[i] - (i < 2 ? 'A' : '0')); };
    // The first term falls from 179 at AA00 to 0 at RR99, so the unsigned subtraction cannot wrap.
    // The largest result, 32399, fits 15 bits. FN42 gives (179 - 50 - 4) * 180 + 130 + 2 = 22632.
    return (179 - 10 * value(0) - value(2)) * 180 + 10 * value(1) + value(3);
}

std::string powerList() {
    std::string list;
    for (std::size_t i = 0; i < wsprPowersDbm.size(); ++i) {
        if (i > 0) list += i + 1 == wsprPowersDbm.size() ? " or " : ", ";
        list += std::to_string(wsprPowersDbm[i]);
    }
    return list;
}

std::uint8_t parity(std::uint32_t value) { return static_cast<std::uint8_t>(std::popcount(value) & 1); }

std::uint8_t reverseByte(unsigned value) {
    unsigned reversed = 0;
    for (int bit = 0; bit < 8; ++bit) reversed |= ((value >> bit) & 1u) << (7 - bit);
    return static_cast<std::uint8_t>(reversed);
}

}  // namespace

// Changes ASCII letters only, whatever the locale; other bytes pass through for the packing checks
// to refuse.
std::string upperCaseAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

WsprParse parseWsprMessage(std::string_view text) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!field.empty()) fields.push_back(std::move(field));
            // A moved-from string has unspecified contents, so it must be cleared before the next
            // field is gathered.
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty()) fields.push_back(std::move(field));
    if (fields.size() != 3) return {std::nullopt, "a WSPR message is CALL LOC DBM, e.g. K1ABC FN42 37"};

    WsprMessage message{upperCaseAscii(fields[0]), upperCaseAscii(fields[1]), 0};
    const std::string& power = fields[2];
    auto [end, ec] = std::from_chars(power.data(), power.data() + power.size(), message.powerDbm);
    // from_chars stops at the first character that does not fit, so the end is compared too:
    // "37dBm" is refused, as is a number too large for the field.
    if (ec != std::errc() || end != power.data() + power.size())
        return {std::nullopt, "power " + escapedForMessage(power) + " is not a whole number of dBm"};
    // Packing here serves purely as validation and its bits are dropped, so a bad call, locator or
    // power is reported at parsing; encodeWspr packs again.
    if (WsprPacking packing = packWspr(message); !packing.bits) return {std::nullopt, packing.error};
    return {std::move(message), {}};
}

WsprPacking packWspr(const WsprMessage& message) {
    std::string error;
    std::optional<std::uint32_t> call = packCall(upperCaseAscii(message.call), error);
    if (!call) return {std::nullopt, error};
    std::optional<std::uint32_t> locator = packLocator(upperCaseAscii(message.locator), error);
    if (!locator) return {std::nullopt, error};
    if (std::find(wsprPowersDbm.begin(), wsprPowersDbm.end(), message.powerDbm) == wsprPowersDbm.end())
        return {std::nullopt, "power " + std::to_string(message.powerDbm) + " dBm is not a WSPR power: " +
                                  powerList()};
    // The power plus 64 lies between 64 and 124, so it stays within its 7 bits and the locator
    // sits above it. For FN42 37, m is 22632 * 128 + 101 = 2896997, below the 22 bits the call is
    // shifted by.
    const std::uint64_t m = std::uint64_t{*locator} * 128 + static_cast<std::uint64_t>(message.powerDbm) + 64;
    return {(std::uint64_t{*call} << 22) | m, {}};
}

WsprEncoding encodeWspr(const WsprMessage& message) {
    WsprPacking packing = packWspr(message);
    if (!packing.bits) return {std::nullopt, packing.error};

    std::array<std::uint8_t, codedBitCount> coded{};
    std::uint32_t reg = 0;
    for (int i = 0; i < codedBitCount / 2; ++i) {
        // Message bits enter with the highest first, bit 49 down to bit 0, followed by the flush
        // zeros.
        const std::uint32_t bit = i < sourceBitCount ? (*packing.bits >> (sourceBitCount - 1 - i)) & 1u : 0u;
        reg = (reg << 1) | bit;
        coded[2 * i] = parity(reg & polynomialA);
        coded[2 * i + 1] = parity(reg & polynomialB);
    }

    // Coded bit p goes to the p-th position, in counting order, whose
    // bit-reversed 8-bit address falls inside the frame.
    WsprSymbols symbols{};
    int p = 0;
    // Addresses 0, 1, 2, 3, 4 reverse to 0, 128, 64, 192, 32; 192 lies outside the frame and is
    // skipped, so coded bit 3 lands at 32. The 256 byte values reverse to 256 different ones, so
    // all 162 positions are filled once before the address passes 255.
    for (unsigned address = 0; p < codedBitCount; ++address) {
        const std::uint8_t j = reverseByte(address);
        if (j < wsprSymbolCount) symbols[j] = static_cast<std::uint8_t>(2 * coded[p++]);
    }
    // The coded bit already counts as 2 and the sync bit adds 1, giving symbols 0 to 3. This must
    // follow the interleaving, whose assignments would overwrite the sync bits.
    for (int j = 0; j < wsprSymbolCount; ++j) symbols[j] += static_cast<std::uint8_t>(syncBits[j] - '0');
    return {symbols, {}};
}

}  // namespace exciter
