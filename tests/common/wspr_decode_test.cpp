// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder and the exciter's tone plan read back by the real decoder:
// frames rendered straight into a 12 kHz recording with the exciter's tone
// spacing (11 steps at the 20 MHz clock), in noise, decoded by wsprd.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/exciter_commands.h"
#include "common/wspr_encoder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"
#include "tests/support/wspr_tools.h"

namespace {

using namespace exciter;

constexpr int samplesPerSymbol = 8192;  // one symbol is 8192/12000 s
constexpr int toneSpacingSteps = 11;

struct Signal {
    const char* message;
    double baseHz;  // the audio frequency of tone 0
};

// Each frame starts 1 s past the file's even minute, phase-continuous across
// tone changes as the DDS is; Gaussian noise sets `snrDb` in 2500 Hz.
std::vector<std::int16_t> render(const std::vector<Signal>& signals, double spacingHz, double snrDb) {
    constexpr int rate = testing_support::wsprSampleRate;
    std::vector<double> audio(static_cast<std::size_t>(120 * rate), 0.0);
    for (const Signal& signal : signals) {
        WsprParse parse = parseWsprMessage(signal.message);
        WsprEncoding encoding = encodeWspr(*parse.message);
        double phase = 0;
        std::size_t at = rate;
        for (std::uint8_t symbol : *encoding.symbols) {
            const double cycles = (signal.baseHz + symbol * spacingHz) / rate;
            for (int i = 0; i < samplesPerSymbol; ++i, ++at) {
                audio[at] += std::sin(2 * M_PI * phase);
                phase += cycles;
                phase -= std::floor(phase);
            }
        }
    }
    // A unit sine carries 1/2; the noise in 2500 Hz is sigma^2 * 2500 / 6000.
    const double sigma = std::sqrt(0.5 / std::pow(10, snrDb / 10) * (rate / 2.0) / 2500);
    const double scale = 4000 / sigma;
    std::mt19937 random(12);
    std::normal_distribution<double> noise(0, sigma);
    std::vector<std::int16_t> samples;
    samples.reserve(audio.size());
    for (double a : audio) samples.push_back(static_cast<std::int16_t>(std::lround(scale * (a + noise(random)))));
    return samples;
}

TEST(WsprDecode, WsprdReadsFramesAtTheExcitersSpacingInNoise) {
    SKIP_WITHOUT_TOOLS("wsprd");
    const double spacingHz = toneSpacingSteps * win::hzPerStep(20000000);
    ASSERT_NEAR(spacingHz, 1.457, 0.001);
    const std::vector<Signal> signals = {{"K1ABC FN42 37", 1500.0}, {"G4XYZ IO91 0", 1450.0}};
    testing_support::ScratchDir dir("wspr-decode");
    const std::string folder = dir.path().string();
    const std::string wav = folder + "/260101_0000.wav";
    ASSERT_TRUE(testing_support::writeWav(wav, render(signals, spacingHz, -20), testing_support::wsprSampleRate));

    std::vector<testing_support::WsprDecode> decodes = testing_support::wsprd(wav, folder);
    ASSERT_EQ(decodes.size(), signals.size());
    for (const Signal& signal : signals) {
        SCOPED_TRACE(signal.message);
        WsprMessage sent = *parseWsprMessage(signal.message).message;
        auto decoded = std::find_if(decodes.begin(), decodes.end(), [&](const auto& d) {
            return std::fabs(d.audioHz - (signal.baseHz + 1.5 * spacingHz)) < 0.2;
        });
        ASSERT_NE(decoded, decodes.end()) << "nothing decoded near " << signal.baseHz << " Hz";
        EXPECT_EQ(decoded->call, sent.call);
        EXPECT_EQ(decoded->locator, sent.locator);
        EXPECT_EQ(decoded->powerDbm, sent.powerDbm);
        EXPECT_NEAR(decoded->dtSeconds, 0.0, 0.5);
    }
}

}  // namespace
