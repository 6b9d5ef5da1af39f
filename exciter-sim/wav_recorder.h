// SPDX-License-Identifier: GPL-3.0-or-later
// A recording of what went on air: the carrier as an audio tone (800 Hz
// unless asked otherwise) plus its offset in hertz, 16-bit mono (8000 samples
// a second by default), written to the file as it goes (memory stays flat)
// and closed with its sizes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "exciter-sim/air.h"

namespace sim {

inline constexpr int wavSampleRate = 8000;
inline constexpr double wavBaseToneHz = 800.0;
// Past this the recording stops (a WAV file cannot describe 4 GiB of data): 37 hours at 8000 a second.
inline constexpr std::uint64_t maxWavDataBytes = 2ull * 1024 * 1024 * 1024;

class WavRecorder : public AirSink {
public:
    WavRecorder(std::string path, double hzPerStep, double baseToneHz = wavBaseToneHz, int sampleRate = wavSampleRate);
    ~WavRecorder() override;
    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }

    void airChanged(double at, AirState state) override;
    void finish(double at) override;  // writes the sizes and closes the file
    void flush();

    std::uint64_t samplesWritten() const { return samples_; }
    bool full() const { return full_; }

private:
    void renderUntil(double at);
    void failed();
    void writeHeader(std::uint32_t dataBytes);

    std::string path_;
    double hzPerStep_;
    double baseToneHz_;
    int sampleRate_;
    std::FILE* file_ = nullptr;
    std::string error_;
    std::vector<std::int16_t> buffer_;
    std::uint64_t samples_ = 0;
    AirState state_;
    double phase_ = 0;      // cycles, kept in 0..1
    double envelope_ = 0;   // 0..1, ramped to soften key clicks
    bool full_ = false;
};

}  // namespace sim
