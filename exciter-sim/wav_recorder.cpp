// SPDX-License-Identifier: GPL-3.0-or-later
// The on-air recording; see wav_recorder.h. Each key-down and key-up is
// ramped over 2 ms and tone changes keep the phase, as a shaped transmitter
// would sound on a receiver set the base tone (800 Hz) below the base frequency.
#include "exciter-sim/wav_recorder.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace sim {
namespace {

// Turns carrier changes into a sampled tone and streams it to a WAV file. Each change first
// renders the time before it under the old state, then takes effect. Samples gather in a buffer
// that is written out whenever it fills. The header goes out first with zero sizes, and finish()
// rewrites it once the count is known, so finish() must come last.
constexpr double rampSeconds = 0.002;
constexpr double amplitude = 12000.0;
constexpr std::size_t bufferSamples = 8192;

void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

WavRecorder::WavRecorder(std::string path, double hzPerStep, double baseToneHz, int sampleRate)
    : path_(std::move(path)), hzPerStep_(hzPerStep), baseToneHz_(baseToneHz), sampleRate_(sampleRate) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
        error_ = "cannot create " + path_;
        return;
    }
    writeHeader(0);
    buffer_.reserve(bufferSamples);
}

WavRecorder::~WavRecorder() {
    if (file_) std::fclose(file_);
}

// Puts the 44-byte header at the start, then returns to the end so that samples written next
// follow the data. The RIFF size leaves out its own first 8 bytes, hence 36 + dataBytes.
void WavRecorder::writeHeader(std::uint32_t dataBytes) {
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(h + 4, 36 + dataBytes);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, static_cast<std::uint32_t>(sampleRate_));
    put32(h + 28, static_cast<std::uint32_t>(sampleRate_) * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    put32(h + 40, dataBytes);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    std::fseek(file_, 0, SEEK_END);
}

void WavRecorder::renderUntil(double at) {
    if (!file_ || full_) return;
    // Counted from time 0 rather than from the last change, so rounding does not add up over a
    // run.
    auto target = static_cast<std::uint64_t>(std::llround(std::max(0.0, at) * sampleRate_));
    // At 8000 samples a second the ramp takes 16 samples, 1/16 each.
    const double step = 1.0 / (rampSeconds * sampleRate_);
    const double cycles = (baseToneHz_ + state_.offsetSteps * hzPerStep_) / sampleRate_;
    const double goal = state_.on ? 1.0 : 0.0;
    while (samples_ < target) {
        if (samples_ * 2 >= maxWavDataBytes) {
            full_ = true;
            break;
        }
        // min and max stop the ramp exactly at its goal, so the envelope reaches a true 0 or 1.
        if (envelope_ < goal) envelope_ = std::min(goal, envelope_ + step);
        if (envelope_ > goal) envelope_ = std::max(goal, envelope_ - step);
        double value = envelope_ == 0 ? 0 : amplitude * envelope_ * std::sin(2 * M_PI * phase_);
        // The phase runs on through silence and tone changes, so the wave has no jump; wrapping it
        // keeps its precision over long runs.
        phase_ += cycles;
        phase_ -= std::floor(phase_);
        buffer_.push_back(static_cast<std::int16_t>(std::lround(value)));
        ++samples_;
        if (buffer_.size() >= bufferSamples) flush();
    }
}

void WavRecorder::flush() {
    if (!file_ || buffer_.empty()) return;
    if (!error_.empty()) {  // a recording with a hole in it is not written on
        buffer_.clear();
        return;
    }
    // Large enough because renderUntil flushes as soon as bufferSamples are held.
    std::uint8_t bytes[2 * bufferSamples];
    for (std::size_t i = 0; i < buffer_.size(); ++i) put16(bytes + 2 * i, static_cast<std::uint16_t>(buffer_[i]));
    if (std::fwrite(bytes, 2, buffer_.size(), file_) != buffer_.size()) failed();
    buffer_.clear();
}

void WavRecorder::failed() {
    // The first failure is kept; later ones do not replace it.
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + std::strerror(errno ? errno : EIO);
}

void WavRecorder::airChanged(double at, AirState state) {
    renderUntil(at);
    if (!state.on) state.offsetSteps = state_.offsetSteps;  // the ramp down keeps its tone
    state_ = state;
}

void WavRecorder::finish(double at) {
    if (!file_) return;
    renderUntil(at);
    flush();
    writeHeader(static_cast<std::uint32_t>(samples_ * 2));
    if (std::fflush(file_) != 0) failed();
    if (std::fclose(file_) != 0) failed();
    // Keeps the destructor from closing the file again; ok() is false from here on.
    file_ = nullptr;
}

}  // namespace sim
