// SPDX-License-Identifier: GPL-3.0-or-later
// Command line and setup file text of the virtual exciter; see options.h.
#include "exciter-sim/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>

namespace sim {
namespace {

// std::from_chars reads the decimal point whatever the locale says.
bool number(const std::string& text, double& value) {
    std::string_view s(text);
    // std::from_chars takes no leading plus, so one is removed here; a second one still makes the
    // text fail.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be used up, so "5s" fails, and the "inf" and "nan" that from_chars
    // accepts are refused as not finite.
    return error == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}


// Each long name here needs its branch in optionsFrom, which compares the name with its two
// dashes: a name with no branch there passes without an error and has no effect.
const exciter::OptionSpec ownOptions[] = {
    {"out", 0, "DIR", "outputs go to DIR (default: the current folder)"},
    {"setup-file", 0, "PATH", "write a JUV.SET for this terminal there"},
    {"seconds", 0, "N", "stop after N seconds of wall-clock time"},
    {"speed", 0, "FACTOR", "the exciter's clock runs FACTOR times the wall clock (default 1)"},
    {"clock", 0, "HZ", "the synthesiser clock (default 20000000)"},
    {"dot", 0, "SECONDS", "the keyer's dot length at power-up (default 1)"},
    {"bin", 0, "SECONDS", "waterfall bin (default: a quarter of the shortest element)"},
    {"columns", 0, "N", "waterfall bins in each picture, at most 7680 (default 7680)"},
    {"png-every", 0, "SECONDS", "rewrite the waterfall every SECONDS while running"},
    {"wav", 0, nullptr, "record what goes on air as DIR/on-air.wav"},
    {"tone", 0, "HZ", "the recording's tone for the unshifted carrier (default 800)"},
    {"rate", 0, "HZ", "the recording's sample rate (default 8000)"},
    {"baud", 0, "RATE", "the line's pace, 10 bits a byte on the exciter's clock (default 9600; 0: none)"},
};

}  // namespace

const exciter::ProgramSpec commandLine{
    "exciter-sim",
    "A virtual DDS LF exciter on a pseudo-terminal. Prints the terminal's path on\n"
    "its first line and runs until SIGINT or SIGTERM (or N seconds); writes\n"
    "DIR/exciter-sim.log as it goes, then DIR/waterfall.png (a long run goes on in\n"
    "waterfall-2.png, ...) and, with --wav, DIR/on-air.wav. Log, waterfall and\n"
    "recording are in the exciter's time. Exits 1 when an output could not be\n"
    "written whole (said once on standard error), 2 for a bad option.\n",
    ownOptions};

// Values are taken in the order given, so a repeated option keeps its last value, and the first
// bad one ends the parse with its text in `error`. The check across tone, clock and rate waits
// until after the loop, because those options may come in any order.
std::optional<Options> optionsFrom(const exciter::CommandLine& line, std::string& error) {
    Options o;
    bool toneGiven = false;
    for (const exciter::GivenOption& given : line.options) {
        const std::string name = std::string("--") + given.option->longName;
        const std::string& text = given.value;
        // number() must succeed before `out` is compared, as a failed parse leaves it untouched. A
        // refused negative or zero has already been stored in `out`, which does no harm because
        // the caller then returns no Options at all.
        auto positive = [&](double& out, bool allowZero) {
            if (!number(text, out) || out < 0 || (!allowZero && out == 0)) {
                error = name + ": not a " + (allowZero ? "number" : "positive number") + ": " + text;
                return false;
            }
            return true;
        };
        // The value is read as a double, so "8e3" counts as 8000 while 2.5 is refused. The range
        // is checked before the cast, which keeps the conversion to the type of `out` within what
        // the caller's limits allow. Zero is refused earlier, by positive(), with its own message.
        auto wholeNumber = [&](double low, double high, auto& out) {
            double n = 0;
            if (!positive(n, false)) return false;
            if (n < low || n > high || n != std::floor(n)) {
                error = name + ": a whole number from " + std::to_string(static_cast<long>(low)) + " to " +
                        std::to_string(static_cast<long>(high));
                return false;
            }
            out = static_cast<std::remove_reference_t<decltype(out)>>(n);
            return true;
        };
        bool ok = true;
        if (name == "--wav") {
            o.wav = true;
        } else if (name == "--out") {
            o.outDir = text;
        } else if (name == "--setup-file") {
            o.setupFile = text;
        } else if (name == "--bin") {
            ok = positive(o.binSeconds, false);
            // The message spells the bound out as a literal, so it has to change together with
            // minBinSeconds. Zero cannot be given, since it is the default that stands for the
            // automatic bin.
            if (ok && o.binSeconds < minBinSeconds) {
                error = "--bin: at least 0.0001 seconds";
                ok = false;
            }
        } else if (name == "--png-every") {
            ok = positive(o.pngEverySeconds, false);
            if (ok && o.pngEverySeconds < 0.1) {
                error = "--png-every: at least 0.1 seconds";
                ok = false;
            }
        } else if (name == "--seconds") {
            // Zero is allowed and ends the run at once; a run without an end is the negative
            // default, which cannot be typed as a value.
            ok = positive(o.seconds, true);
        } else if (name == "--clock") {
            ok = positive(o.clockHz, false);
        } else if (name == "--dot") {
            ok = positive(o.powerUpDotSeconds, false);
            // The limit keeps the dot word made in simulatorConfig within 16 bits: 1023.98 * 64 =
            // 65534.72, which rounds to 65535.
            if (ok && o.powerUpDotSeconds > 1023.98) {
                error = "--dot: at most 1023.98 seconds";
                ok = false;
            }
        } else if (name == "--speed") {
            ok = positive(o.speed, false);
            if (ok && o.speed > 100000) {
                error = "--speed: at most 100000";
                ok = false;
            }
        } else if (name == "--columns") {
            ok = wholeNumber(2, static_cast<double>(defaultWaterfallColumns), o.columns);
        } else if (name == "--tone") {
            ok = positive(o.toneHz, false);
            toneGiven = true;
        } else if (name == "--baud") {
            ok = positive(o.baud, true);
            // Zero switches the pacing off and so skips the range, which holds for real rates
            // only.
            if (ok && o.baud > 0 && (o.baud < 50 || o.baud > 4000000)) {
                error = "--baud: 0, or from 50 to 4000000";
                ok = false;
            }
        } else if (name == "--rate") {
            ok = wholeNumber(1000, 384000, o.sampleRate);
        }
        if (!ok) return std::nullopt;
    }
    // The highest tone the recording can hold must stay below half the sample rate.
    const double highestHz = o.toneHz + (offsetRows - 1) * o.clockHz / 150994944.0;
    // Checked only when a recording is asked for, so an unsuitable tone or clock without --wav
    // does not stop the program. A tone exactly at half the rate is refused too: at 8000 Hz the
    // highest shift must stay under 4000 Hz.
    if (o.wav && highestHz >= o.sampleRate / 2.0) {
        // The text begins with --tone only if the operator gave one; otherwise --rate is named,
        // even when the rate is the default.
        char text[200];
        std::snprintf(text, sizeof text,
                      "%s: the tone of the highest shift, %.2f Hz, must stay below half the sample rate, %g Hz",
                      toneGiven ? "--tone" : "--rate", highestHz, o.sampleRate / 2.0);
        error = text;
        return std::nullopt;
    }
    return o;
}

// Numbers of 1 and below share the plain name, so 1 gives waterfall.png and 2 gives
// waterfall-2.png.
std::string pictureFileName(int number) {
    return number <= 1 ? std::string(waterfallFileName) : "waterfall-" + std::to_string(number) + ".png";
}

// Expects Options that passed optionsFrom: the clock is a divisor below and must be above zero.
SimulatorConfig simulatorConfig(const Options& o) {
    SimulatorConfig c;
    // This clock also sets the step of the power-up frequency word: 20000000 / 150994944 is about
    // 0.1325 Hz, so 136500 Hz becomes word 1030540.
    c.device.clockHz = o.clockHz;
    // The word keeps its low 24 bits; taken modulo first, a slow clock's word cannot overflow the cast.
    c.device.powerUp.frequencyWord =
        static_cast<std::uint32_t>(std::fmod(std::nearbyint(136500.0 / (o.clockHz / 150994944.0)), 16777216.0));
    // A dot of 1 s becomes 64. One of 0.005 s gives 0.32 and would round to 0, so the word is held
    // at 1 or more.
    c.device.powerUp.dotWord = std::max(1, static_cast<int>(std::nearbyint(o.powerUpDotSeconds * 64)));
    c.binSeconds = o.binSeconds;
    c.waterfallColumns = o.columns;
    if (o.wav) c.wavPath = o.outDir + "/" + wavFileName;
    c.wavToneHz = o.toneHz;
    c.wavSamplesPerSecond = o.sampleRate;
    c.loadIdleSeconds = beaconLoadIdleSeconds * o.speed;  // a download's pace is the wall clock's
    // The line's pace is on the exciter's clock: at --speed F the wire is F times
    // faster against the wall clock, as the controller keying into it is.
    c.baud = o.baud;
    return c;
}

// The fields are known by their position, so the order of the lines is part of the format. The
// null entry marks where the clock goes, as it is the one line in the table that depends on an
// argument.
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
        "DFSK fast,2,8,0.1",  // dashes 8 steps up, 0.1 s elements: DFSK on the waterfall within seconds
        "Hell slow,3,4,0.5",
        "Hell very slow,3,2,2",
        "MFSK 1 second,4,4,1",
        "WSPR,10,11,1",  // the four tones 11 steps apart, 1.457 Hz at 20 MHz; the element is not used
        "TEST TEST TEST",
        "VVV VVV VVV",
        "\"HELLO, WORLD\"",
        "BEACON TEST",
    };
    std::string text = portPath + "\r\n";
    for (const char* line : lines) {
        // The null entry must be caught before the append, because adding a null pointer to a
        // std::string is undefined. The clock is written in whole hertz, so 20000000.4 appears as
        // 20000000 although the simulated device keeps the fraction.
        if (line)
            text += line;
        else
            text += std::to_string(static_cast<long long>(std::llround(clockHz)));
        text += "\r\n";
    }
    return text;
}

}  // namespace sim
