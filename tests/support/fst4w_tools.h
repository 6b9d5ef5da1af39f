// SPDX-License-Identifier: GPL-3.0-or-later
// The wsjtx package's FST4 programs run as the tests' judges: fst4sim for
// the channel symbols and source bits of a message, jt9 for what a recording
// decodes to in FST4W. Each says when its program is not installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Fst4simResult {
    std::string sourceBits;  // the first 50 "Message bits" as printed, '0' and '1'
    std::string crcBits;     // the 24 behind them
    std::vector<int> channelSymbols;
};
// fst4sim with the WSPR hint, no noise, one file (written into `workDir`).
std::optional<Fst4simResult> fst4sim(const std::string& message, int periodSeconds, const std::string& workDir);

struct Fst4wDecode {
    double snrDb = 0;
    double dtSeconds = 0;
    double audioHz = 0;  // the frame's lowest tone
    std::string message;  // "K1ABC FN42 37"
};
// Decodes `wavPath` (16-bit mono at 12 kHz, starting on the period's start)
// with `jt9 -W -p period`, in `workDir`, which must be new and empty: jt9
// keeps files between runs.
std::vector<Fst4wDecode> jt9Fst4w(const std::string& wavPath, int periodSeconds, const std::string& workDir);

struct WavFile;

// The period a decoder reads, cut from a recording at 12 kHz: from 1 s before
// the frame's first command (`frameAt` seconds into the recording), padded
// with silence to `periodSeconds`; with white Gaussian noise added at `snrDb`
// in 2500 Hz (the signal's power measured over the frame), none when nothing
// is given, and the whole scaled to fit 16 bits.
std::vector<std::int16_t> fst4wPeriod(const WavFile& wav, double frameAt, int periodSeconds,
                                      std::optional<double> snrDb, unsigned seed = 1);

}  // namespace testing_support
