// SPDX-License-Identifier: GPL-3.0-or-later
// Command builders of the exciter command set; see exciter_commands.h.
// Rounding relies on the default floating-point mode (to nearest, ties to even).
#include "common/exciter_commands.h"

#include <cmath>
#include <limits>

namespace exciter {

// The padded text has at least seven characters, so width may be 0 to 7; a larger one would wrap
// the start position and make substr throw. For -3 and width 2 the word FFFFFFFD gives "FD".
std::string hexField(std::int64_t value, int width) {
    static constexpr char digits[] = "0123456789ABCDEF";
    auto bits = static_cast<std::uint32_t>(value);  // the low 32 bits, as a two's-complement word
    std::string text;
    // The body runs once even for zero, which yields the digit "0".
    do {
        text.insert(text.begin(), digits[bits & 0xF]);
        bits >>= 4;
    } while (bits != 0);
    text = "000000" + text;
    return text.substr(text.size() - static_cast<std::size_t>(width));
}

double roundHalfEven(double value) { return std::nearbyint(value); }
long double roundHalfEven(long double value) { return std::nearbyintl(value); }

namespace win {

double hzPerStep(std::int32_t clockHz) { return clockHz / frequencyStepsPerClock; }
double maxFrequencyHz(std::int32_t clockHz) { return clockHz / 30.0; }

std::string frequencyWordHex(double frequencyHz, double hzPerStep) {
    double word = hzPerStep == 0.0 ? 0.0 : roundHalfEven(frequencyHz / hzPerStep);
    // Infinity and NaN have no integer value, and casting them would be undefined, so they become
    // word 0.
    if (!std::isfinite(word)) word = 0.0;
    return hexField(static_cast<std::int64_t>(word), 6);
}

std::string frequencyCommand(double frequencyHz, double hzPerStep) {
    return "F" + frequencyWordHex(frequencyHz, hzPerStep);
}

}  // namespace win

namespace dos {

float hzPerStep(float clockHz) { return clockHz / static_cast<float>(frequencyStepsPerClock); }
float maxFrequencyHz(float clockHz) { return clockHz / 30.0f; }

std::optional<std::int32_t> stepsFromHz(float hz, float hzPerStep) {
    long double steps = roundHalfEven(static_cast<long double>(hz) / static_cast<long double>(hzPerStep));
    // NaN fails isfinite; the range is tested before the cast, which is undefined for a value
    // outside 32 bits.
    if (!std::isfinite(steps) || steps < std::numeric_limits<std::int32_t>::min() ||
        steps > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(steps);
}

std::optional<std::string> frequencyCommand(float frequencyHz, float hzPerStep) {
    auto word = stepsFromHz(frequencyHz, hzPerStep);
    if (!word) return std::nullopt;
    return "F" + hexField(*word, 6);
}

std::optional<std::string> shiftCommandFromHz(float shiftHz, float hzPerStep) {
    auto steps = stepsFromHz(shiftHz, hzPerStep);
    if (!steps) return std::nullopt;
    // The range check covers the 32-bit step count only; the command carries its low two hex
    // digits.
    return shiftCommand(*steps);
}

// The word counts 64ths of a second: 1.5 s is 96 units, hex 60, sent as "K0060".
std::optional<std::string> dotLengthCommand(float seconds) {
    float units = seconds * 64.0f;  // exact: 64 is a power of two
    float word = std::nearbyint(units);
    // The upper test is >= because the largest 32-bit integer, 2147483647, becomes 2147483648 as a
    // float, already one too many.
    if (!std::isfinite(word) || word < static_cast<float>(std::numeric_limits<std::int32_t>::min()) ||
        word >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return "K" + hexField(static_cast<std::int32_t>(word), 4);
}

}  // namespace dos

// A negative shift goes out as the low byte of its two's complement: -1 gives "AFF".
std::string shiftCommand(std::int64_t steps) { return "A" + hexField(steps, 2); }
std::string carrierOnAtShiftCommand(std::int64_t steps) { return "T" + shiftCommand(steps); }
std::string modeCommand(ExciterMode mode) { return "M" + std::to_string(static_cast<int>(mode)); }

}  // namespace exciter
