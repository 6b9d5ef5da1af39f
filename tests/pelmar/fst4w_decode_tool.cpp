// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes what scripts/fst4w-frame left in DIR: the recording cut to its
// period from the frame's slot, white noise added at SNR dB (in 2500 Hz),
// read by `jt9 -W -p PERIOD` in a fresh folder; the noise from SEED (1 when
// not given). Prints each decode and exits 0 when K1ABC FN42 37 is among
// them, 1 otherwise.
//   fst4w_decode DIR PERIOD SNR [SEED]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/exciter-sim/sim_harness.h"
#include "tests/support/fst4w_tools.h"
#include "tests/support/wspr_tools.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: fst4w_decode DIR PERIOD SNR [SEED]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int period = std::atoi(argv[2]);
    const double snr = std::atof(argv[3]);
    const auto seed = static_cast<unsigned>(argc == 5 ? std::atoi(argv[4]) : 1);
    std::ifstream logFile(dir + "/exciter-sim.log");
    const std::string log{std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>()};
    double frameAt = -1;
    for (const simtest::LogLine& line : simtest::parseLog(log))
        if (simtest::isSentCommand(line) && frameAt < 0) frameAt = line.at;
    std::optional<testing_support::WavFile> wav = testing_support::readWav(dir + "/on-air.wav");
    if (frameAt < 0 || !wav) {
        std::fprintf(stderr, "fst4w_decode: no frame or no recording in %s\n", dir.c_str());
        return 1;
    }
    const std::string folder = dir + "/decode-snr" + argv[3] + "-seed" + std::to_string(seed);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string cut = folder + "/260314_1000.wav";
    testing_support::writeWav(cut, testing_support::fst4wPeriod(*wav, frameAt, period, snr, seed), wav->sampleRate);
    bool found = false;
    for (const testing_support::Fst4wDecode& d : testing_support::jt9Fst4w(cut, period, folder)) {
        std::printf("FST4W-%d at %+.1f dB: decoded \"%s\", SNR %+.0f dB, DT %+.1f s, %.1f Hz\n", period, snr,
                    d.message.c_str(), d.snrDb, d.dtSeconds, d.audioHz);
        found = found || d.message == "K1ABC FN42 37";
    }
    if (!found) std::printf("FST4W-%d at %+.1f dB: no decode\n", period, snr);
    return found ? 0 : 1;
}
