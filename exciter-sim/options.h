// The virtual exciter's command line, parsed without touching anything, and
// the ready-made setup file for its port.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exciter-sim/simulator.h"

namespace sim {

struct Options {
    std::string outDir = ".";
    bool wav = false;
    double binSeconds = 0;          // 0: a quarter of the power-up dot length
    double seconds = -1;            // negative: until SIGINT or SIGTERM
    std::string setupFile;          // empty: none written
    double clockHz = defaultClockHz;
    double powerUpDotSeconds = 1.0;
    std::size_t columns = defaultWaterfallColumns;
    double speed = 1.0;             // the exciter's clock against the wall clock
    bool help = false;
};

inline constexpr const char* logFileName = "exciter-sim.log";
inline constexpr const char* waterfallFileName = "waterfall.png";
inline constexpr const char* wavFileName = "on-air.wav";

// The options, or an error text for the operator.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usageText();

SimulatorConfig simulatorConfig(const Options& options);

// JUV.SET as the setup file's worked example, its port field the given path,
// its clock the simulated one; CR LF line ends.
std::string setupFileText(const std::string& portPath, double clockHz);

}  // namespace sim
