// SPDX-License-Identifier: GPL-3.0-or-later
// Running fst4sim and jt9 and reading what they print; see fst4w_tools.h.
#include "tests/support/fst4w_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "tests/support/wspr_tools.h"

namespace testing_support {

std::optional<Fst4simResult> fst4sim(const std::string& message, int periodSeconds, const std::string& workDir) {
    // message, period, f0, DT, Doppler spread, delay, files, SNR (above 90: none), WSPR hint
    std::optional<std::string> out =
        runProgram({"fst4sim", message, std::to_string(periodSeconds), "1500", "0.0", "0.0", "0.0", "1", "99", "T"},
                   workDir);
    if (!out) return std::nullopt;
    const std::size_t bits = out->find("Message bits:");
    const std::size_t channel = out->find("Channel symbols:");
    if (bits == std::string::npos || channel == std::string::npos || channel < bits) return std::nullopt;
    Fst4simResult result;
    // 13 is the length of the label "Message bits:", and the 16 further down that of "Channel
    // symbols:".
    std::istringstream bitText(out->substr(bits + 13, channel - bits - 13));
    std::string first;
    bitText >> first;  // 77 digits: 50 of message, 24 of CRC, 3 unused
    if (first.size() != 77) return std::nullopt;
    result.sourceBits = first.substr(0, 50);
    result.crcBits = first.substr(50, 24);
    // Reading stops at the first word that is not ten digits from 0 to 3, so the file name behind
    // the rows stays out of the symbols.
    std::istringstream rows(out->substr(channel + 16));
    // Ten symbols a row, then the line naming the file written.
    for (std::string row; rows >> row && row.size() == 10 && row.find_first_not_of("0123") == std::string::npos;)
        for (char c : row) result.channelSymbols.push_back(c - '0');
    return result;
}

std::vector<Fst4wDecode> jt9Fst4w(const std::string& wavPath, int periodSeconds, const std::string& workDir) {
    std::vector<Fst4wDecode> decodes;
    std::optional<std::string> out =
        runProgram({"jt9", "-W", "-p", std::to_string(periodSeconds), "-a", workDir, "-t", workDir, wavPath}, workDir);
    if (!out) {
        ADD_FAILURE() << "jt9 did not run on " << wavPath;
        return decodes;
    }
    // "0001  72 -0.0 1500 `  K1ABC FN42 37": time, SNR, DT, frequency, mode mark, message.
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string time, mark;
        Fst4wDecode d;
        // Lines without these five fields, or with another mark, are no decodes and are passed
        // over.
        if (!(fields >> time >> d.snrDb >> d.dtSeconds >> d.audioHz >> mark) || mark != "`") continue;
        for (std::string word; fields >> word;) d.message += (d.message.empty() ? "" : " ") + word;
        decodes.push_back(d);
    }
    return decodes;
}

std::vector<std::int16_t> fst4wPeriod(const WavFile& wav, double frameAt, int periodSeconds,
                                      std::optional<double> snrDb, unsigned seed) {
    const auto rate = static_cast<std::size_t>(wav.sampleRate);
    // At 12 kHz a frame at 5.5 s is cut from sample 54000; one at 0.4 s gives -7200, and the first
    // 7200 samples then stay silent.
    const auto from = static_cast<std::ptrdiff_t>(std::lround((frameAt - 1.0) * wav.sampleRate));
    std::vector<double> cut(static_cast<std::size_t>(periodSeconds) * rate, 0.0);
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const std::ptrdiff_t at = from + static_cast<std::ptrdiff_t>(i);
        if (at >= 0 && at < static_cast<std::ptrdiff_t>(wav.samples.size())) cut[i] = wav.samples[static_cast<std::size_t>(at)];
    }
    if (snrDb) {
        double power = 0;
        std::size_t count = 0;
        // Starts one second in, past the lead before the frame; zero samples are left out so that
        // silence does not lower the mean.
        for (std::size_t i = rate; i < cut.size(); ++i)
            if (cut[i] != 0) power += cut[i] * cut[i], ++count;  // the frame: the carrier is on
        // At 12 kHz the band is 6000 Hz, so an SNR of -20 dB needs noise of 100 * 2.4 = 240 times
        // this power.
        power = count ? power / static_cast<double>(count) : 0;
        // Noise in the whole band of half the sample rate; SNR counts what falls in 2500 Hz of it.
        const double sigma = std::sqrt(power / std::pow(10.0, *snrDb / 10) * (wav.sampleRate / 2.0) / 2500.0);
        std::mt19937 random(seed);
        std::normal_distribution<double> noise(0.0, sigma);
        for (double& sample : cut) sample += noise(random);
    }
    double peak = 0;
    for (double sample : cut) peak = std::max(peak, std::abs(sample));
    // Only scales down: a peak of 64000 gives 0.5, while a quieter recording keeps its level.
    const double scale = peak > 32000 ? 32000 / peak : 1;
    std::vector<std::int16_t> samples(cut.size());
    for (std::size_t i = 0; i < cut.size(); ++i) samples[i] = static_cast<std::int16_t>(std::lround(cut[i] * scale));
    return samples;
}

}  // namespace testing_support
