// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog's display formats, the Mode parameters texts and the colours.
#include "engine/display_text.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/shared_state.h"

namespace pelmar {
namespace {

TEST(DisplayText, FrequencyTextGroupsThousandsWithTwoDecimals) {
    EXPECT_EQ(frequencyText(136500), "136,500.00 Hz");
    EXPECT_EQ(frequencyText(0), "0.00 Hz");
    // Rounding to two decimals comes before the grouping: 999.999 becomes 1000.00, and only then
    // does it have a fourth digit that calls for a comma.
    EXPECT_EQ(frequencyText(999.999), "1,000.00 Hz");
    EXPECT_EQ(frequencyText(666666.6666667), "666,666.67 Hz");
    EXPECT_EQ(frequencyText(1234567.891), "1,234,567.89 Hz");
    EXPECT_EQ(frequencyText(136.5), "136.50 Hz");
    // The sign must not count as a digit, or the six digits here would come out as "-,136,500.00".
    EXPECT_EQ(frequencyText(-136500), "-136,500.00 Hz");
    // A start frequency with far too many digits is still shown whole.
    for (double hz : {1e70, -1.7e308}) {
        // 1.7e308 has 309 digits before the point; with sign, point, two decimals and the closing
        // NUL that is 314 bytes, so 400 holds it uncut.
        char plain[400];
        std::snprintf(plain, sizeof plain, "%.2f", hz);
        std::string shown = frequencyText(hz);
        std::string ungrouped;
        for (char c : shown)
            if (c != ',') ungrouped += c;
        EXPECT_EQ(ungrouped, std::string(plain) + " Hz");
        // rfind from position 0 is a starts-with test. 1e70 has 71 digits, which leaves a first
        // group of two; 309 digits divide evenly, so the other starts with three, 169 because the
        // nearest double lies just below 1.7e308.
        EXPECT_EQ(shown.rfind(hz > 0 ? "10," : "-169,", 0), 0u) << shown;
    }
    EXPECT_EQ(rangeText(20000000.0 / 30), "0 - 666,666.67 Hz");
    EXPECT_EQ(hexWordText("0FB98C"), "F0FB98C");
}

TEST(DisplayText, FrequencyEntryDropsSeparatorsAndUnit) {
    EXPECT_DOUBLE_EQ(parseFrequencyEntry("136,500.00 Hz"), 136500);
    EXPECT_DOUBLE_EQ(parseFrequencyEntry("136500"), 136500);
    EXPECT_DOUBLE_EQ(parseFrequencyEntry("136.5 kHz"), 136.5);  // the k ends the number
    EXPECT_DOUBLE_EQ(parseFrequencyEntry("-5"), -5);
    // Text without a number reads as 0, just as a typed 0 does, so the result alone cannot tell
    // them apart.
    EXPECT_DOUBLE_EQ(parseFrequencyEntry("abc"), 0);
    EXPECT_DOUBLE_EQ(parseFrequencyEntry(""), 0);
}

TEST(DisplayText, ModeParametersTexts) {
    EXPECT_EQ(modeParametersCaption(presetEntry(4, "DFSK QRSS 3")), " DFSK QRSS 3 mode parameters");
    EXPECT_EQ(modeLine(0), "ASK  MORSE Conventional ON/OFF keyed Morse ");
    EXPECT_EQ(modeLine(1), "FSK  MORSE FSK Morse, keydown is shifted UP ");
    EXPECT_EQ(modeLine(2), "DFSK MORSE Dual SHIFT Morse, dash is shifted UP");
    EXPECT_EQ(modeLine(3), "MT- HELL GRAPHIC Multi-tone Hellschreiber ");
    EXPECT_EQ(modeLine(4), "MFSK  ITA2  MURRAY, visually decoded MFSK ");
    // A mode without a line gives empty text, below the range as well as in the gap between 4 and
    // 11.
    EXPECT_EQ(modeLine(5), "");
    EXPECT_EQ(modeLine(-1), "");
    EXPECT_EQ(modeValueLine(2), "    Mode = 2");
    EXPECT_EQ(modeValueLine(0), "    Mode = 0");
    EXPECT_EQ(shiftLine("04"), "    Shift = Hex 04");
    EXPECT_EQ(shiftLine("0"), "    Shift = Hex 0");
}

TEST(DisplayText, SpeedLineByElementLength) {
    EXPECT_EQ(speedLine(3), "    Speed = 3 seconds");
    EXPECT_EQ(speedLine(1), "    Speed = 1 second");
    EXPECT_EQ(speedLine(0.5), "    Speed = 0.5 seconds");
    EXPECT_EQ(speedLine(120), "    Speed = 120 seconds");
    EXPECT_EQ(speedLine(startElementSeconds), "    Speed = 0.1 seconds");
    // 10.4 loses its fraction, while 0.26 below keeps one rounded decimal.
    EXPECT_EQ(speedLine(10.4), "    Speed = 10 seconds");
    EXPECT_EQ(speedLine(0.26), "    Speed = 0.3 seconds");
}

TEST(DisplayText, Fst4wLinesNameTheSubmodeOrWhyThePeriodIsNone) {
    EXPECT_EQ(modeLine(11), "FST4W BEACON 4-GFSK in UTC periods");
    EXPECT_EQ(fst4wSpeedLine(120, 5), "    Speed = 120 s, 0.683 s a symbol, 1 slot in 5");
    EXPECT_EQ(fst4wSpeedLine(1800, 1), "    Speed = 1800 s, 11.200 s a symbol, 1 slot in 1");
    // A period outside the four replaces the whole line, so the slot count is dropped too.
    EXPECT_EQ(fst4wSpeedLine(60, 5), "    Speed = 60 s is not 120, 300, 900 or 1800");
    EXPECT_EQ(fst4wShiftLine(), "    Shift = not used (tones a symbol rate apart)");
}

TEST(DisplayText, StatusColourFollowsTheCarrierIndicator) {
    // The parentheses around Rgb keep the macro from splitting its arguments at the commas inside
    // the braces.
    EXPECT_EQ(controlColours(127, true)->text, (Rgb{255, 0, 0}));
    EXPECT_EQ(controlColours(127, false)->text, (Rgb{0, 126, 0}));
    EXPECT_EQ(controlColours(101, false)->background, logBackground);
    EXPECT_EQ(controlColours(108, false)->background, frequencyBackground);
    EXPECT_EQ(controlColours(-1, false)->text, (Rgb{0, 0, 255}));
    EXPECT_EQ(controlColours(133, false)->text, (Rgb{255, 255, 0}));
    EXPECT_FALSE(controlColours(132, false).has_value());  // the type-ahead box keeps the system colours
    // The carrier flag adds no colours to a control that has none.
    EXPECT_FALSE(controlColours(116, true).has_value());
}

}  // namespace
}  // namespace pelmar
