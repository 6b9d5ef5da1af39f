// SPDX-License-Identifier: GPL-3.0-or-later
// One FST4W frame end to end for the two shorter submodes (scripts/fst4w-frame):
// Pelmar's engine keys K1ABC FN42 37 into the virtual exciter over its pty,
// UTC injected, at ten times the rate with the exciter's clock ten times the
// wall clock; the line must carry the planned frame (bar shifts a late
// wake-up skips), and the recording, cut to its period with noise added,
// must decode with jt9 -W.
// The longer submodes take the script alone (docs/performance.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/exciter_commands.h"
#include "common/fst4w_encoder.h"
#include "keying/fst4w_schedule.h"
#include "tests/exciter-sim/sim_harness.h"
#include "tests/exciter-sim/waterfall_reader.h"
#include "tests/support/fst4w_tools.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"
#include "tests/support/wspr_tools.h"

namespace {

constexpr const char* message = "K1ABC FN42 37";
constexpr double baseToneHz = 1500;  // the recording's tone for the unshifted carrier

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct OnAirCase {
    int period;
    double snrDb;  // in 2500 Hz: about 10 dB above where jt9 decodes half the frames
};

void PrintTo(const OnAirCase& c, std::ostream* os) { *os << "FST4W-" << c.period << " at " << c.snrDb << " dB"; }

class Fst4wOnAir : public ::testing::TestWithParam<OnAirCase> {};

TEST_P(Fst4wOnAir, AFrameKeyedByTheEngineIntoTheVirtualExciterDecodesWithJt9InNoise) {
    SKIP_WITHOUT_TOOLS("jt9");
    const OnAirCase c = GetParam();
    testing_support::ScratchDir dir("fst4w-on-air");
    const std::string folder = dir.path().string();
    ASSERT_TRUE(testing_support::runProgram({FST4W_FRAME_SCRIPT, PELMAR_BUILD_DIR, folder, std::to_string(c.period)}))
        << readText(folder + "/exciter-sim.err");

    // The line carried the frame: the plan for this exciter and line.
    const std::optional<keying::Fst4wSubmode> submode = keying::fst4wSubmode(c.period);
    ASSERT_TRUE(submode);
    const exciter::Fst4wSymbols symbols =
        *exciter::encodeFst4w(*exciter::parseFst4wMessage(message).message).symbols;
    const double hzPerStep = exciter::win::hzPerStep(20000000);
    const keying::Fst4wPlan plan = keying::planFst4wFrame(symbols, *submode, {hzPerStep, 9600, std::nullopt});
    std::vector<std::string> expected;
    for (const keying::TimedCommand& command : plan.commands) expected.push_back(command.text);
    std::vector<simtest::LogLine> keyed;
    for (const simtest::LogLine& line : simtest::parseLog(readText(folder + "/exciter-sim.log")))
        if (simtest::isSentCommand(line)) keyed.push_back(line);
    // At ten times the rate a shift is due every millisecond: one whose successor was due as well when
    // the thread woke is skipped, as the keyer means it to be. Everything else is the plan, in order.
    // The driver's close switches the carrier off once more, whatever the exciter was left at.
    // Before the frame, the open's known state.
    ASSERT_GE(keyed.size(), 7u);
    EXPECT_EQ(keyed[0].command, "X");
    EXPECT_EQ(keyed[1].command, "A00");
    keyed.erase(keyed.begin(), keyed.begin() + 2);
    EXPECT_EQ(keyed.back().command, "X");
    keyed.pop_back();
    EXPECT_EQ(keyed.front().command, expected.front());  // one command opens the frame: "TA" and the first step
    EXPECT_EQ(keyed[keyed.size() - 2].command, "X");
    EXPECT_EQ(keyed.back().command, "A00");
    std::size_t next = 0;
    for (const simtest::LogLine& line : keyed) {
        while (next < expected.size() && expected[next] != line.command) ++next;
        ASSERT_LT(next, expected.size()) << "keyed " << line.command << " out of the plan's order";
        ++next;
    }
    if (keyed.size() < expected.size())
        std::printf("%zu of the plan's %zu commands skipped on late wake-ups\n", expected.size() - keyed.size(),
                    expected.size());

    std::string slot = readText(folder + "/slot.txt");
    slot.erase(slot.find_last_not_of("\n") + 1);
    ASSERT_EQ(slot, "260314_1000");
    std::optional<testing_support::WavFile> wav = testing_support::readWav(folder + "/on-air.wav");
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->sampleRate, testing_support::wsprSampleRate);
    // jt9 keeps files between runs: a folder of its own.
    const std::string decodeDir = folder + "/jt9";
    std::filesystem::create_directory(decodeDir);
    const std::string cut = decodeDir + "/" + slot + ".wav";
    ASSERT_TRUE(testing_support::writeWav(
        cut, testing_support::fst4wPeriod(*wav, keyed.front().at, c.period, c.snrDb), wav->sampleRate));
    const std::vector<testing_support::Fst4wDecode> decodes = testing_support::jt9Fst4w(cut, c.period, decodeDir);
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].message, message);
    EXPECT_NEAR(decodes[0].audioHz, baseToneHz + plan.baseStep * hzPerStep, 1.0);  // jt9 gives whole hertz
    EXPECT_NEAR(decodes[0].dtSeconds, 0.0, 1.0);
    EXPECT_NEAR(decodes[0].snrDb, c.snrDb, 4.0);

    // The waterfall of the same run: carrier from tone 0 to tone 3, a step beyond at most, nowhere else.
    simtest::WaterfallPicture waterfall(folder + "/waterfall.png");
    ASSERT_TRUE(waterfall.ok());
    const int top = static_cast<int>(plan.baseStep + 3 * plan.toneSpacingSteps + 1);
    for (int offset = top + 1; offset <= waterfall.top(); ++offset)
        EXPECT_TRUE(waterfall.marksAt(offset).empty()) << "offset " << offset;
    for (int offset : {plan.baseStep, top - 1}) EXPECT_FALSE(waterfall.marksAt(offset).empty()) << offset;
}

INSTANTIATE_TEST_SUITE_P(Submodes, Fst4wOnAir, ::testing::Values(OnAirCase{120, -22}, OnAirCase{300, -26}),
                         [](const auto& info) { return "Fst4w" + std::to_string(info.param.period); });

}  // namespace
