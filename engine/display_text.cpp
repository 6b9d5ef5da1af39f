// SPDX-License-Identifier: GPL-3.0-or-later
// Formatting of the dialog's numbers and the Mode parameters texts, and the
// colour table of the main dialog.
#include "engine/display_text.h"

#include <cmath>
#include <cstdio>

#include "common/exciter_commands.h"
#include "common/message_text.h"
#include "common/setup_file.h"
#include "keying/fst4w_schedule.h"

namespace pelmar {

// The number is printed first and its whole part then copied digit by digit with commas; sign and
// decimals are carried over as they are.
std::string frequencyText(double hz) {
    // Sized for the widest double (309 digits before the point): a start
    // frequency is shown as read, however many digits the file gave it.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", hz);
    std::string digits = buffer;
    // This return must come before the search for the point: "inf" and "nan" have none, and the
    // loop below would run past the end of the string.
    if (digits.find_first_not_of("-0123456789.") != std::string::npos) return digits + " Hz";  // inf, nan
    std::size_t point = digits.find('.');
    // A minus sign is kept out of the grouping, so -136500 gives "-136,500.00 Hz".
    std::size_t first = digits[0] == '-' ? 1 : 0;
    std::string grouped;
    for (std::size_t i = first; i < point; ++i) {
        // point - i is the number of whole digits still to come. For "136500.00" the point is at
        // 6, so the comma goes in at i = 3; i > first stops one from leading a number such as 136.
        if (i > first && (point - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return digits.substr(0, first) + grouped + digits.substr(point) + " Hz";
}

std::string rangeText(double maxFrequencyHz) { return "0 - " + frequencyText(maxFrequencyHz); }

std::string hexWordText(const std::string& frequencyWordHex) { return "F" + frequencyWordHex; }

// Undoes the grouping and unit of frequencyText: "136,500.00 Hz" is read as "136500.00". Only a
// capital H and a small z are dropped.
double parseFrequencyEntry(const std::string& text) {
    std::string kept;
    for (char c : text)
        if (c != ',' && c != ' ' && c != 'H' && c != 'z') kept += c;
    return exciter::parseDecimalPrefix(kept);
}

std::string presetEntry(int k, const std::string& name) { return std::to_string(k) + "  " + name; }

// Cuts two characters off the front of a presetEntry text; an entry of two characters or fewer
// leaves the name empty.
std::string modeParametersCaption(const std::string& presetEntryText) {
    std::string name = presetEntryText.size() > 2 ? presetEntryText.substr(2) : std::string();
    return name + " mode parameters";
}

// The mode is compared exactly as a double, so a fraction or an unlisted number gives an empty
// line.
std::string modeLine(double keyingMode) {
    if (keyingMode == 0) return "ASK  MORSE Conventional ON/OFF keyed Morse ";
    if (keyingMode == 1) return "FSK  MORSE FSK Morse, keydown is shifted UP ";
    if (keyingMode == 2) return "DFSK MORSE Dual SHIFT Morse, dash is shifted UP";
    if (keyingMode == 3) return "MT- HELL GRAPHIC Multi-tone Hellschreiber ";
    if (keyingMode == 4) return "MFSK  ITA2  MURRAY, visually decoded MFSK ";
    if (keyingMode == 10) return "WSPR  BEACON 4-FSK on even UTC minutes";
    if (keyingMode == 11) return "FST4W BEACON 4-GFSK in UTC periods";
    return "";
}

namespace {

// A plain number: a whole value without a point, otherwise its shortest form.
std::string plainNumber(double value) {
    char buffer[64];
    // Below 1e15 a double holds whole values exactly, so "%.0f" prints them in full. Larger
    // values, fractions, inf and nan take the "%.15g" form, where 2.50 becomes "2.5".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

}  // namespace

std::string modeValueLine(double keyingMode) { return "    Mode = " + plainNumber(keyingMode); }

std::string shiftLine(const std::string& shiftHex) { return "    Shift = Hex " + shiftHex; }

std::string speedLine(double s) {
    std::string line = "    Speed = ";
    if (s == 1) return line + "1 second";
    // Zero and negative lengths come here too, while NaN fails both tests and reaches the last
    // return.
    if (s < 1) {
        // One digit before the point, at most one after it.
        double tenths = exciter::roundHalfEven(s * 10);
        char buffer[64];
        // Whole results lose their decimal: 0.98 becomes 10 tenths and shows as "1 seconds", while
        // 0.683 becomes 7 tenths and shows "0.7 seconds".
        if (std::fmod(tenths, 10) == 0)
            std::snprintf(buffer, sizeof buffer, "%.0f", tenths / 10);
        else
            std::snprintf(buffer, sizeof buffer, "%.1f", tenths / 10);
        return line + buffer + " seconds";
    }
    return line + plainNumber(exciter::roundHalfEven(s)) + " seconds";
}

std::string wsprSpeedLine(int dutyCycle) {
    return "    Speed = 0.683 seconds a symbol, 1 slot in " + std::to_string(dutyCycle);
}

std::string fst4wShiftLine() { return "    Shift = not used (tones a symbol rate apart)"; }

std::string fst4wSpeedLine(double periodSeconds, int dutyCycle) {
    const std::optional<keying::Fst4wSubmode> submode = keying::fst4wSubmode(periodSeconds);
    char buffer[96];
    // A period with no submode is shown in the line itself, and submode is not dereferenced.
    if (!submode) {
        std::snprintf(buffer, sizeof buffer, "    Speed = %g s is not 120, 300, 900 or 1800", periodSeconds);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "    Speed = %d s, %.3f s a symbol, 1 slot in %d", submode->periodSeconds,
                  keying::fst4wSymbolSeconds(*submode), dutyCycle);
    return buffer;
}

std::string presetRefusal(int k, const exciter::ModePreset& preset) {
    if (preset.mode == 10 || preset.mode == 11) return {};  // slot modes: the length is no element
    const double s = preset.elementSeconds;
    // NaN fails this comparison as well, so it is refused along with lengths that are too short.
    if (s >= minimumElementSeconds) return {};
    const std::string length = std::isnan(s) ? "not a number" : plainNumber(s) + " s";
    // Counted from 1 as --preset and the schedule count; the list's own label beside it.
    return "Preset " + std::to_string(k + 1) + " (\"" + exciter::escapedForMessage(presetEntry(k, preset.name)) +
           "\" in the Mode list) is not used: its element length (" + length +
           ") is below the shortest, " + plainNumber(minimumElementSeconds) +
           " s. Check its line in JUV.SET: a missing field shifts the next one into it.";
}

// The IDs are those of the Control enum, plus -1. Only the status label, 127, depends on
// transmitting: red while it is true, dark green otherwise.
std::optional<ControlColours> controlColours(int controlId, bool transmitting) {
    constexpr Rgb blue{0, 0, 255}, yellow{255, 255, 0}, red{255, 0, 0}, darkGreen{0, 126, 0};
    switch (controlId) {
        case -1: return ControlColours{blue, dialogBackground};
        case 133: return ControlColours{yellow, dialogBackground};
        case 128: return ControlColours{yellow, dialogBackground};
        case 101: return ControlColours{red, logBackground};
        case 127: return ControlColours{transmitting ? red : darkGreen, dialogBackground};
        case 108: return ControlColours{red, frequencyBackground};
        case 129: return ControlColours{darkGreen, dialogBackground};
        default: return std::nullopt;
    }
}

}  // namespace pelmar
