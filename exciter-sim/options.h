// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual exciter's command line, parsed without touching anything, and
// the ready-made setup file for its port.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "exciter-sim/line_clock.h"
#include "exciter-sim/simulator.h"

namespace sim {

struct Options {
    std::string outDir = ".";
    bool wav = false;
    double binSeconds = 0;          // 0: a quarter of the shortest element keyed
    double pngEverySeconds = 0;     // 0: the waterfall is written at the end only
    double seconds = -1;            // negative: until SIGINT or SIGTERM
    std::string setupFile;          // empty: none written
    double clockHz = defaultClockHz;
    double powerUpDotSeconds = 1.0;
    std::size_t columns = defaultWaterfallColumns;  // of plot in each picture
    double speed = 1.0;             // the exciter's clock against the wall clock
    double toneHz = wavBaseToneHz;  // the recording's tone for the unshifted carrier
    int sampleRate = wavSampleRate;
    double baud = defaultBaud;      // the line's pace; 0: bytes count from their arrival
};

inline constexpr const char* logFileName = "exciter-sim.log";
inline constexpr const char* waterfallFileName = "waterfall.png";
// The file of the waterfall's picture `number`: waterfall.png, waterfall-2.png, ...
std::string pictureFileName(int number);
inline constexpr const char* wavFileName = "on-air.wav";

extern const exciter::ProgramSpec commandLine;

// The program's own options from a parsed command line, their values checked,
// or an error text for the operator that starts with the option's name.
std::optional<Options> optionsFrom(const exciter::CommandLine& line, std::string& error);

SimulatorConfig simulatorConfig(const Options& options);

// JUV.SET as the setup file's worked example with a WSPR preset last, its
// port field the given path, its clock the simulated one; CR LF line ends.
// docs/JUV.SET is this file for port 1 at 20 MHz.
std::string setupFileText(const std::string& portPath, double clockHz);

}  // namespace sim
