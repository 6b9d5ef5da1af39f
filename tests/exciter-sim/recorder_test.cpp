// SPDX-License-Identifier: GPL-3.0-or-later
// The on-air recording: silence while the carrier is off, the base tone (800
// Hz unless asked otherwise) at the base frequency, the tone moved by the
// offset in hertz, and a WAV header whose rate and sizes match what was written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exciter-sim/wav_recorder.h"

namespace {

std::vector<std::int16_t> samplesOf(const std::string& wav) {
    std::vector<std::int16_t> samples((wav.size() - 44) / 2);
    std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    return samples;
}

// Frequency from the rising zero crossings between two times.
double toneHz(const std::vector<std::int16_t>& s, int rate, double from, double to) {
    auto a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
    int crossings = 0;
    for (std::size_t i = a + 1; i < b && i < s.size(); ++i) crossings += s[i - 1] < 0 && s[i] >= 0;
    return crossings / (to - from);
}

int peak(const std::vector<std::int16_t>& s, int rate, double from, double to) {
    int p = 0;
    for (auto i = static_cast<std::size_t>(from * rate); i < to * rate && i < s.size(); ++i)
        p = std::max(p, std::abs(static_cast<int>(s[i])));
    return p;
}

TEST(Recorder, PlaysTheCarrierAtItsBaseTonePlusItsOffsetAtItsRate) {
    const struct {
        double toneHz;
        int rate;
    } cases[] = {
        {800, 8000},    // the defaults
        {1500, 12000},  // what WSPR software reads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.toneHz) + " Hz at " + std::to_string(c.rate));
        std::string path = ::testing::TempDir() + "on-air-" + std::to_string(::getpid()) + ".wav";
        {
            sim::WavRecorder recorder(path, 2.0, c.toneHz, c.rate);  // 2 Hz a step
            ASSERT_TRUE(recorder.ok()) << recorder.error();
            recorder.airChanged(0.5, {true, 0});
            recorder.airChanged(1.0, {true, 100});
            recorder.airChanged(1.5, {false, 0});
            recorder.finish(2.0);
            EXPECT_EQ(recorder.samplesWritten(), 2u * c.rate);
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string wav = bytes.str();
        std::remove(path.c_str());
        const std::uint32_t dataBytes = 4u * c.rate;
        ASSERT_EQ(wav.size(), 44u + dataBytes);
        std::uint32_t riff = 0, rate = 0, byteRate = 0, data = 0;
        std::memcpy(&riff, wav.data() + 4, 4);
        std::memcpy(&rate, wav.data() + 24, 4);
        std::memcpy(&byteRate, wav.data() + 28, 4);
        std::memcpy(&data, wav.data() + 40, 4);
        EXPECT_EQ(wav.substr(0, 4) + wav.substr(8, 8) + wav.substr(36, 4), "RIFFWAVEfmt data");
        EXPECT_EQ(riff, 36u + dataBytes);
        EXPECT_EQ(rate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(byteRate, 2u * c.rate);
        EXPECT_EQ(data, dataBytes);

        auto s = samplesOf(wav);
        EXPECT_EQ(peak(s, c.rate, 0.0, 0.5), 0);
        EXPECT_NEAR(toneHz(s, c.rate, 0.55, 0.95), c.toneHz, 10);
        EXPECT_NEAR(toneHz(s, c.rate, 1.05, 1.45), c.toneHz + 200, 10);
        EXPECT_GT(peak(s, c.rate, 0.55, 0.95), 10000);
        EXPECT_EQ(peak(s, c.rate, 1.51, 2.0), 0);  // after the 2 ms ramp down
    }
}

}  // namespace
