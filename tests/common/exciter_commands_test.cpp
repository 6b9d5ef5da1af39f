// SPDX-License-Identifier: GPL-3.0-or-later
// Command encoding in both controllers' arithmetic: worked values, ties to
// even, and the wraps of the hex fields.
#include "common/exciter_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace exciter;

// A field keeps the low four bits per digit of the value and drops the rest: 2^24 + 5 in six
// digits is 000005, and -1 fills the field with F.
TEST(HexField, ZeroFillsCutsAndWraps) {
    struct Case { std::int64_t value; int width; const char* text; } cases[] = {
        {0, 6, "000000"},        {0x0FB98C, 6, "0FB98C"}, {1 << 24, 6, "000000"},
        {(1 << 24) + 5, 6, "000005"}, {10, 2, "0A"},      {256, 2, "00"},
        {-1, 2, "FF"},           {-1, 6, "FFFFFF"},       {0xFA00, 4, "FA00"},
        {0xABCDEF12, 6, "CDEF12"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexField(c.value, c.width), c.text) << c.value;
}

TEST(CommandTexts, FixedAndBuilt) {
    EXPECT_EQ(carrierOnCommand, "T");
    EXPECT_EQ(carrierOffCommand, "X");
    EXPECT_EQ(saveCommand, "S");
    EXPECT_EQ(reportCommand, "R");
    EXPECT_EQ(unshiftedCommand, "A00");
    EXPECT_EQ(carrierOnUnshiftedCommand, "TA00");
    EXPECT_EQ(shiftCommand(5), "A05");
    EXPECT_EQ(shiftCommand(10), "A0A");
    EXPECT_EQ(shiftCommand(256), "A00");
    EXPECT_EQ(shiftCommand(-1), "AFF");
    // 280 is 0x118, and the shift field holds two digits, so 18 is sent.
    EXPECT_EQ(carrierOnAtShiftCommand(280), "TA18");
    EXPECT_EQ(modeCommand(ExciterMode::beaconOff), "M0");
    EXPECT_EQ(modeCommand(ExciterMode::hell), "M5");
}

// A frequency word is the frequency divided by the step, rounded. 136000 / 0.13245477 is about
// 1026765.6, which gives 1026766 or 0FAACE; a shift of 5 Hz is 37.75 steps, which gives 38 or 26.
TEST(DosArithmetic, WorkedExampleWithTwentyMegahertzClock) {
    float step = dos::hzPerStep(20000000.0f);
    EXPECT_FLOAT_EQ(step, 0.1324547678232193f);
    EXPECT_EQ(dos::frequencyCommand(136000.0f, step), "F0FAACE");
    EXPECT_EQ(dos::frequencyCommand(136500.0f, step), "F0FB98C");
    EXPECT_EQ(dos::shiftCommandFromHz(5.0f, step), "A26");
    // The dot length counts in 64ths: 0.1 * 64 = 6.4 is sent as 6, and 1000 * 64 = 64000 is FA00.
    EXPECT_EQ(dos::dotLengthCommand(0.1f), "K0006");
    EXPECT_EQ(dos::dotLengthCommand(1000.0f), "KFA00");
    EXPECT_EQ(dos::frequencyCommand(0.0f, step), "F000000");
    EXPECT_NEAR(dos::maxFrequencyHz(20000000.0f), 666666.67f, 0.01f);
    EXPECT_EQ(std::nearbyint(256.0f * step), 34.0f);
}

TEST(DosArithmetic, TiesGoToTheEvenWord) {
    EXPECT_EQ(dos::frequencyCommand(2.5f, 1.0f), "F000002");
    EXPECT_EQ(dos::frequencyCommand(3.5f, 1.0f), "F000004");
    EXPECT_EQ(dos::dotLengthCommand(0.0078125f), "K0000");
    EXPECT_EQ(dos::dotLengthCommand(0.0234375f), "K0002");
}

// Two kinds of excess are kept apart. A word that is merely too wide for its field wraps, as 2^24
// does to 000000, but one beyond 32 bits yields no command: 1e10 Hz is about 7.5e10 steps. A zero
// step and a NaN are refused the same way.
TEST(DosArithmetic, WrapsButRefusesWordsBeyondThirtyTwoBits) {
    float step = dos::hzPerStep(20000000.0f);
    EXPECT_EQ(dos::shiftCommandFromHz(256 * step, step), "A00");
    EXPECT_EQ(dos::shiftCommandFromHz(-step, step), "AFF");
    EXPECT_EQ(dos::frequencyCommand(16777216.0f, 1.0f), "F000000");
    EXPECT_EQ(dos::frequencyCommand(-1.0f, 1.0f), "FFFFFFF");
    EXPECT_EQ(dos::frequencyCommand(1e10f, step), std::nullopt);
    EXPECT_EQ(dos::frequencyCommand(-1e10f, step), std::nullopt);
    EXPECT_EQ(dos::frequencyCommand(100.0f, 0.0f), std::nullopt);
    EXPECT_EQ(dos::dotLengthCommand(1e9f), std::nullopt);
    EXPECT_EQ(dos::dotLengthCommand(std::numeric_limits<float>::quiet_NaN()), std::nullopt);
}

TEST(WindowsArithmetic, DoublePrecisionWords) {
    double step = win::hzPerStep(20000000);
    EXPECT_DOUBLE_EQ(step, 20000000.0 / 150994944.0);
    EXPECT_EQ(win::frequencyCommand(136500.0, step), "F0FB98C");
    // The top frequency, about 666666.67 Hz, is 5033164.8 steps and rounds up to 5033165, or
    // 4CCCCD.
    EXPECT_EQ(win::frequencyWordHex(win::maxFrequencyHz(20000000), step), "4CCCCD");
    // A zero step gives a zero word here, where the dos function returns nothing.
    EXPECT_EQ(win::frequencyWordHex(136500.0, 0.0), "000000");
    EXPECT_EQ(win::frequencyWordHex(2.5, 1.0), "000002");
    EXPECT_EQ(win::frequencyWordHex(3.5, 1.0), "000004");
    EXPECT_NEAR(win::maxFrequencyHz(20000000), 666666.6667, 1e-3);
}

}  // namespace
