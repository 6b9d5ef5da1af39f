// Command line and setup file text of the virtual exciter; see options.h.
#include "exciter-sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sim {
namespace {

bool number(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

}  // namespace

std::string usageText() {
    return "usage: exciter-sim [--out DIR] [--wav] [--bin SECONDS] [--seconds N] [--setup-file PATH]\n"
           "                   [--clock HZ] [--dot SECONDS] [--columns N] [--speed FACTOR]\n"
           "A virtual DDS LF exciter on a pseudo-terminal. Prints the terminal's path on its first line,\n"
           "runs until SIGINT or SIGTERM (or N seconds), then writes DIR/exciter-sim.log (written as it\n"
           "goes), DIR/waterfall.png and, with --wav, DIR/on-air.wav.\n"
           "  --bin SECONDS     waterfall time resolution (default: a quarter of the power-up dot)\n"
           "  --setup-file PATH write a JUV.SET for this terminal there\n"
           "  --clock HZ        the synthesiser clock (default 20000000)\n"
           "  --dot SECONDS     the keyer's dot length at power-up (default 1)\n"
           "  --columns N       waterfall columns kept, the latest (default 16384)\n"
           "  --speed FACTOR    the exciter's clock runs FACTOR times the wall clock (default 1);\n"
           "                    the log, waterfall and recording are in the exciter's time\n"
           "  --seconds N       N seconds of wall-clock time\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto positive = [&](double& out, bool allowZero) {
            std::string text;
            if (!value(text)) return false;
            if (!number(text, out) || out < 0 || (!allowZero && out == 0)) {
                error = a + ": not a " + (allowZero ? "number" : "positive number") + ": " + text;
                return false;
            }
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--wav") {
            o.wav = true;
        } else if (a == "--out") {
            if (!value(o.outDir)) return std::nullopt;
        } else if (a == "--setup-file") {
            if (!value(o.setupFile)) return std::nullopt;
        } else if (a == "--bin") {
            if (!positive(o.binSeconds, false)) return std::nullopt;
            if (o.binSeconds < minBinSeconds) {
                error = "--bin: at least 0.0001 seconds";
                return std::nullopt;
            }
        } else if (a == "--seconds") {
            if (!positive(o.seconds, true)) return std::nullopt;
        } else if (a == "--clock") {
            if (!positive(o.clockHz, false)) return std::nullopt;
        } else if (a == "--dot") {
            if (!positive(o.powerUpDotSeconds, false)) return std::nullopt;
            if (o.powerUpDotSeconds > 1023.98) {
                error = "--dot: at most 1023.98 seconds";
                return std::nullopt;
            }
        } else if (a == "--speed") {
            if (!positive(o.speed, false)) return std::nullopt;
            if (o.speed > 100000) {
                error = "--speed: at most 100000";
                return std::nullopt;
            }
        } else if (a == "--columns") {
            double n = 0;
            if (!positive(n, false)) return std::nullopt;
            if (n < 2 || n > 1e6 || n != std::floor(n)) {
                error = "--columns: a whole number from 2 to 1000000";
                return std::nullopt;
            }
            o.columns = static_cast<std::size_t>(n);
        } else {
            error = "unknown option: " + a;
            return std::nullopt;
        }
    }
    return o;
}

SimulatorConfig simulatorConfig(const Options& o) {
    SimulatorConfig c;
    c.device.clockHz = o.clockHz;
    // The word keeps its low 24 bits; taken modulo first, a slow clock's word cannot overflow the cast.
    c.device.powerUp.frequencyWord =
        static_cast<std::uint32_t>(std::fmod(std::nearbyint(136500.0 / (o.clockHz / 150994944.0)), 16777216.0));
    c.device.powerUp.dotWord = std::max(1, static_cast<int>(std::nearbyint(o.powerUpDotSeconds * 64)));
    c.binSeconds = o.binSeconds;
    c.waterfallColumns = o.columns;
    if (o.wav) c.wavPath = o.outDir + "/" + wavFileName;
    c.loadIdleSeconds = beaconLoadIdleSeconds * o.speed;  // a download's pace is the wall clock's
    return c;
}

std::string setupFileText(const std::string& portPath, double clockHz) {
    const char* lines[] = {
        "9600",
        nullptr,  // the clock
        "136500",
        "0",
        "ASK Morse,0,0,0.1",
        "ASK QRSS 3,0,0,3",
        "FSK Morse,1,4,0.1",
        "FSK QRSS 10,1,4,10",
        "DFSK QRSS 3,2,4,3",
        "DFSK QRSS 10,2,4,10",
        "Hell slow,3,4,0.5",
        "Hell very slow,3,2,2",
        "MFSK 1 second,4,4,1",
        "MFSK 4 seconds,4,4,4",
        "TEST TEST TEST",
        "VVV VVV VVV",
        "\"HELLO, WORLD\"",
        "BEACON TEST",
    };
    std::string text = portPath + "\r\n";
    for (const char* line : lines) {
        if (line)
            text += line;
        else
            text += std::to_string(static_cast<long long>(std::llround(clockHz)));
        text += "\r\n";
    }
    return text;
}

}  // namespace sim
