// SPDX-License-Identifier: GPL-3.0-or-later
// The texts and colours the main dialog and the Mode parameters window show:
// frequencies with grouped thousands, the range, the hex word label, the mode
// parameter lines, and the colour scheme by control. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/setup_file.h"

namespace pelmar {

// 136500 gives "136,500.00 Hz".
std::string frequencyText(double hz);
// "0 - " + the highest frequency as frequency text.
std::string rangeText(double maxFrequencyHz);
// "F" + the six digits of the frequency word.
std::string hexWordText(const std::string& frequencyWordHex);
// What "Set manual freq" reads from the frequency box: commas, spaces, H and z
// dropped, then the decimal number at the front (none gives 0).
double parseFrequencyEntry(const std::string& text);
// The entry shown for preset k: the number, two spaces, the name.
std::string presetEntry(int k, const std::string& name);

// The Mode parameters window.
std::string modeParametersCaption(const std::string& presetEntryText);
std::string modeLine(double keyingMode);
std::string modeValueLine(double keyingMode);
std::string shiftLine(const std::string& shiftHex);
std::string speedLine(double elementSeconds);
// In WSPR the element length is not used: the symbol length and the duty cycle instead.
std::string wsprSpeedLine(int dutyCycle);
// In FST4W the element length is the period in seconds, and the shift is not used.
std::string fst4wShiftLine();
std::string fst4wSpeedLine(double periodSeconds, int dutyCycle);

using exciter::minimumElementSeconds;
// Why preset k cannot be put in force, or nothing: an element length below
// the minimum, 0, negative or not a number (WSPR uses none).
std::string presetRefusal(int k, const exciter::ModePreset& preset);

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb dialogBackground{158, 202, 245};
inline constexpr Rgb logBackground{226, 226, 226};
inline constexpr Rgb frequencyBackground{255, 255, 255};

struct ControlColours {
    Rgb text;
    Rgb background;
};
// The colours of a control by its ID (-1 for the frames and fixed labels);
// none for the controls that keep the system colours.
std::optional<ControlColours> controlColours(int controlId, bool transmitting);

}  // namespace pelmar
