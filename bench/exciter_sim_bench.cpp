// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the virtual exciter over a long run on the virtual clock: how
// fast it takes commands and how much memory it holds as the hours pass.
// Prints a table; asserts nothing (the tests check the bounds).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "exciter-sim/simulator.h"
#include "keying/character_schedule.h"

namespace {

// Tallies the log instead of storing it, so that a growing log does not show up in the memory
// figures.
class CountingLog : public sim::LogSink {
public:
    void line(double, const std::string& command, const std::string& meaning) override {
        ++lines;
        bytes += command.size() + meaning.size() + 18;
    }
    unsigned long long lines = 0, bytes = 0;
};

// Takes the second field of statm, the resident size in pages: 500 pages of 4096 bytes give 2000
// KiB. Returns -1 when the file cannot be opened or parsed.
long residentKiB() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const double hours = argc > 1 ? std::atof(argv[1]) : 3.0;
    const double element = argc > 2 ? std::atof(argv[2]) : 0.004;
    CountingLog log;
    sim::SimulatorConfig config;
    config.device.powerUp.dotWord = 1;
    sim::Simulator simulator(config, log);
    std::string reply;
    keying::KeyingParameters params;
    params.elementSeconds = element;
    params.shiftSteps = 4;
    params.shiftHex = "04";
    keying::CharacterKeyer keyer;
    const std::string text = "CQ CQ DE TEST 599 hello, world 73 ";
    unsigned long long commands = 0;
    double t = 0;
    int hour = 0;
    std::printf("%-6s %12s %12s %10s %12s %14s\n", "hour", "commands", "log lines", "KiB held", "wf columns",
                "commands/s");
    auto started = std::chrono::steady_clock::now();
    while (t < hours * 3600) {
        // The mode changes once per virtual minute and holds for a whole pass of the text: at t =
        // 130 s it is 2, at 300 s it is back to 0.
        params.keyingMode = static_cast<int>(t / 60) % 5;
        for (unsigned char c : text) {
            simulator.receive("T", t, reply);
            ++commands;
            keyer.start(c, params);
            for (auto s = keyer.next(params); s.kind != keying::KeyingStep::Kind::done; s = keyer.next(params)) {
                if (s.kind == keying::KeyingStep::Kind::command) {
                    simulator.receive(s.command, t, reply);
                    ++commands;
                } else {
                    // Nothing sleeps here. Waits only move the virtual clock: 3 units of 0.004 s
                    // add 0.012 s, and commands take no time.
                    t += s.units * params.elementSeconds;
                }
            }
        }
        reply.clear();
        // Checked once per pass, so a row appears at the end of the first pass to reach the hour,
        // slightly after it.
        if (t >= 3600.0 * (hour + 1)) {
            ++hour;
            // The rate is taken over the whole run so far, not over the last hour, so a late
            // slowdown shows up diluted.
            double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::printf("%-6d %12llu %12llu %10ld %12zu %14.0f\n", hour, commands, log.lines, residentKiB(),
                        simulator.waterfall().columnCount(), commands / wall);
        }
    }
    simulator.finish(t);
    std::printf("element %.4f s; log text that would be written: %.1f MiB\n", element, log.bytes / 1048576.0);
    return 0;
}
