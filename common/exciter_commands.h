// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter's serial command set: hex fields, the command builders with the
// arithmetic of each controller, and the fixed command texts. Pure: nothing
// here touches a port; callers write each returned text as one write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace exciter {

// The exciter's own mode numbers, sent as "M" + digit.
enum class ExciterMode : int { beaconOff = 0, ask = 1, fsk = 2, dfsk = 3, mfsk = 4, hell = 5 };

inline constexpr std::string_view carrierOnCommand = "T";
inline constexpr std::string_view carrierOffCommand = "X";
inline constexpr std::string_view saveCommand = "S";
inline constexpr std::string_view reportCommand = "R";
inline constexpr std::string_view unshiftedCommand = "A00";
inline constexpr std::string_view carrierOnUnshiftedCommand = "TA00";
inline constexpr char beaconLoadLetter = 'B';

inline constexpr double frequencyStepsPerClock = 150994944.0;  // 9 * 2^24

// Upper-case hex of value, zero-filled on the left and cut to its last `width`
// digits; a negative value is taken in its 32-bit two's-complement form.
std::string hexField(std::int64_t value, int width);

// Nearest integer, an exact half going to the even neighbour.
double roundHalfEven(double value);
long double roundHalfEven(long double value);

// The Windows controller's arithmetic, in double precision.
namespace win {
double hzPerStep(std::int32_t clockHz);         // clockHz / 150994944
double maxFrequencyHz(std::int32_t clockHz);    // clockHz / 30
// Six hex digits of the frequency word; 0 when hzPerStep is 0.
std::string frequencyWordHex(double frequencyHz, double hzPerStep);
std::string frequencyCommand(double frequencyHz, double hzPerStep);  // "F" + word
}  // namespace win

// The DOS controller's arithmetic: single-precision values, the division done
// in extended precision, the word taken as a 32-bit signed integer. A word
// that does not fit 32 bits (or is not a number) gives no command at all.
namespace dos {
float hzPerStep(float clockHz);
float maxFrequencyHz(float clockHz);
std::optional<std::int32_t> stepsFromHz(float hz, float hzPerStep);
std::optional<std::string> frequencyCommand(float frequencyHz, float hzPerStep);
std::optional<std::string> shiftCommandFromHz(float shiftHz, float hzPerStep);
std::optional<std::string> dotLengthCommand(float seconds);
}  // namespace dos

std::string shiftCommand(std::int64_t steps);            // "A" + 2 hex
std::string carrierOnAtShiftCommand(std::int64_t steps); // "TA" + 2 hex
std::string modeCommand(ExciterMode mode);               // "M" + digit

}  // namespace exciter
