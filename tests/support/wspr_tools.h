// SPDX-License-Identifier: GPL-3.0-or-later
// The reference WSPR programs of the wsjtx package, run as the tests' judges:
// wsprcode for the symbols of a message, wsprd for what a recording decodes
// to. Also a scratch folder for their files and the 12 kHz WAV they read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Runs a program found on PATH with `args` in `workDir`; its standard output,
// or nothing when it could not be started or did not exit with status 0.
std::optional<std::string> runProgram(const std::vector<std::string>& args, const std::string& workDir = {});

struct WsprcodeResult {
    std::string sourceHex;  // the 50 source bits as printed: "F7 0C 23 8B 0D 19 40"
    std::vector<int> channelSymbols;
};
std::optional<WsprcodeResult> wsprcode(const std::string& message);

struct WsprDecode {
    std::string call, locator;
    int powerDbm = 0;
    double snrDb = 0;
    double dtSeconds = 0;  // start against 1 s past the minute the file begins at
    double audioHz = 0;    // the frame's centre: between its second and third tones
};
// Decodes `wavPath` (named YYMMDD_HHMM.wav, 16-bit mono at 12 kHz, starting on
// an even minute) with wsprd, whose files land in `workDir`.
std::vector<WsprDecode> wsprd(const std::string& wavPath, const std::string& workDir);

inline constexpr int wsprSampleRate = 12000;
bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate);

// A 16-bit mono PCM WAV file's samples and rate; nothing when it is not one.
struct WavFile {
    std::vector<std::int16_t> samples;
    int sampleRate = 0;
};
std::optional<WavFile> readWav(const std::string& path);

}  // namespace testing_support
