// SPDX-License-Identifier: GPL-3.0-or-later
// One WSPR frame end to end (scripts/wspr-frame, which make pictures also
// runs): Pelmar's engine keys K1ABC FN42 37 into the virtual exciter over its
// pty, UTC injected, at ten times the symbol rate with the exciter's clock ten
// times the wall clock; the recording it makes, a real-time frame at 1500 Hz
// and 12 kHz, is decoded by wsprd, and the waterfall shows the four tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "common/exciter_commands.h"
#include "common/wspr_encoder.h"
#include "tests/exciter-sim/sim_harness.h"
#include "tests/exciter-sim/waterfall_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"
#include "tests/support/wspr_tools.h"

namespace {

constexpr const char* message = "K1ABC FN42 37";
constexpr int toneSpacingSteps = 11;  // the example's WSPR preset
constexpr double baseToneHz = 1500;   // the recording's tone for the unshifted carrier

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(WsprOnAir, AFrameKeyedByTheEngineIntoTheVirtualExciterDecodesWithWsprd) {
    SKIP_WITHOUT_TOOLS("wsprd");
    testing_support::ScratchDir dir("wspr-on-air");
    const std::string folder = dir.path().string();
    ASSERT_TRUE(testing_support::runProgram({WSPR_FRAME_SCRIPT, PELMAR_BUILD_DIR, folder}))
        << readText(folder + "/exciter-sim.err");

    // The line carried exactly the open's known state ("X", "A00"), then the
    // frame: the 162 tones, the first opening it, "X", "A00"; then the
    // program's end switches the carrier off once more.
    const exciter::WsprSymbols symbols =
        *exciter::encodeWspr(*exciter::parseWsprMessage(message).message).symbols;
    std::vector<std::string> expected{"X", "A00"};
    for (std::uint8_t s : symbols) expected.push_back(exciter::carrierOnAtShiftCommand(s * toneSpacingSteps));
    expected.insert(expected.end(), {"X", "A00", "X"});
    std::vector<simtest::LogLine> keyed;
    for (const simtest::LogLine& line : simtest::parseLog(readText(folder + "/exciter-sim.log")))
        if (simtest::isSentCommand(line)) keyed.push_back(line);
    ASSERT_EQ(keyed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(keyed[i].command, expected[i]) << i;
    keyed.erase(keyed.begin(), keyed.begin() + 2);  // the frame from here

    // wsprd reads two minutes from an even minute, the frame 1 s in: the
    // recording from 1 s before the frame's first tone, named for the injected slot.
    std::optional<testing_support::WavFile> wav = testing_support::readWav(folder + "/on-air.wav");
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->sampleRate, testing_support::wsprSampleRate);
    const auto from = static_cast<std::ptrdiff_t>(std::lround((keyed.front().at - 1.0) * wav->sampleRate));
    ASSERT_GE(from, 0);
    ASSERT_LT(from, static_cast<std::ptrdiff_t>(wav->samples.size()));
    std::vector<std::int16_t> twoMinutes(wav->samples.begin() + from, wav->samples.end());
    twoMinutes.resize(static_cast<std::size_t>(120 * wav->sampleRate), 0);
    std::string slot = readText(folder + "/slot.txt");
    slot.erase(slot.find_last_not_of("\n") + 1);
    ASSERT_EQ(slot, "260314_1002");
    const std::string cut = folder + "/" + slot + ".wav";
    ASSERT_TRUE(testing_support::writeWav(cut, twoMinutes, wav->sampleRate));

    // Noiseless, the frame is strong enough for wsprd to find it again in what
    // its own subtraction leaves (far weaker, elsewhere): each decode is the message.
    std::vector<testing_support::WsprDecode> decodes = testing_support::wsprd(cut, folder);
    ASSERT_FALSE(decodes.empty());
    for (const testing_support::WsprDecode& d : decodes) {
        EXPECT_EQ(d.call, "K1ABC");
        EXPECT_EQ(d.locator, "FN42");
        EXPECT_EQ(d.powerDbm, 37);
    }
    const double spacingHz = toneSpacingSteps * exciter::win::hzPerStep(20000000);
    const testing_support::WsprDecode& strongest = *std::max_element(
        decodes.begin(), decodes.end(), [](const auto& a, const auto& b) { return a.snrDb < b.snrDb; });
    EXPECT_NEAR(strongest.audioHz, baseToneHz + 1.5 * spacingHz, 0.5);  // between its second and third tones
    EXPECT_NEAR(strongest.dtSeconds, 0.0, 1.0);  // the sync found where the frame began

    // The waterfall made from the same run: carrier at the four tones and nowhere else.
    simtest::WaterfallPicture waterfall(folder + "/waterfall.png");
    ASSERT_TRUE(waterfall.ok());
    for (int offset = 0; offset <= waterfall.top(); ++offset)
        EXPECT_EQ(!waterfall.marksAt(offset).empty(), offset % toneSpacingSteps == 0 && offset <= 33)
            << "offset " << offset;
}

}  // namespace
