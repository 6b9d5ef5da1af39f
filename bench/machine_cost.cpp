// SPDX-License-Identifier: GPL-3.0-or-later
// Reads getrusage, the cpuidle states under /sys and /proc/loadavg.
#include "bench/machine_cost.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace bench {
namespace {

// User plus system time of the whole process, all threads together, counted since the process
// began; a single reading means little, and MachineCost takes the difference of two.
double processCpu() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// The polling state is the one with exit latency 0; its "time" is in µs.
double pollSeconds() {
    double total = 0;
    bool found = false;
    // CPU numbers are taken to run from 0 up to this count; a CPU whose state files cannot be read
    // adds nothing to the sum.
    const unsigned cpus = std::thread::hardware_concurrency();
    for (unsigned cpu = 0; cpu < cpus; ++cpu)
        for (int state = 0; state < 10; ++state) {
            const std::string dir =
                "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpuidle/state" + std::to_string(state) + "/";
            long long latency = -1, time = 0;
            // States are numbered without gaps, so the first one whose latency cannot be read ends
            // the search for this CPU.
            if (!(std::ifstream(dir + "latency") >> latency)) break;
            if (latency != 0 || !(std::ifstream(dir + "time") >> time)) continue;
            // Microseconds to seconds: a reading of 2,500,000 adds 2.5. The counter is cumulative,
            // so here too only a difference between two calls tells anything about a run.
            total += static_cast<double>(time) / 1e6;
            found = true;
        }
    // The -1 keeps "no polling state found" apart from a polling state that was never entered,
    // which gives 0.
    return found ? total : -1;
}

// The steady clock does not jump when the system time is set, so the difference of two readings is
// a true elapsed time.
double wallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Takes the first field of /proc/loadavg, the one-minute average; if the file cannot be read the
// text is "0.00".
std::string load1() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", load);
    return text;
}

}  // namespace

// Until stop() is called the members hold the readings at the start, not costs, so the accessors
// give run figures only afterwards.
MachineCost::MachineCost() : process_(processCpu()), poll_(pollSeconds()), wall_(wallNow()), load_(load1()) {}

// Turns each starting reading into a difference in place. It is meant to be called once: a second
// call would subtract a difference from a fresh reading and append another load.
void MachineCost::stop() {
    process_ = processCpu() - process_;
    const double poll = pollSeconds();
    // Both readings must exist before they are subtracted, as -1 is a marker and not a number of
    // seconds.
    poll_ = poll < 0 || poll_ < 0 ? -1 : poll - poll_;
    wall_ = wallNow() - wall_;
    load_ += " – " + load1();
}

void printCostTable(std::FILE* out, const std::vector<RunCost>& costs) {
    std::fprintf(out,
                 "\nWhat the runs alone cost, per minute of the run: the keying thread's processor time, the\n"
                 "whole process's (engine, fake window, the pty's reader), and the time the machine's idle CPUs\n"
                 "spent polling instead of asleep (the cpuidle state of exit latency 0; summed over CPUs); and\n"
                 "at the line p99 / max in µs, with the target at 20 ms (p99 <= 200, max <= 1000):\n\n"
                 "| row | variant | load at start – end | keying thread s/min | process s/min | idle polling CPU-s/min "
                 "| line p99 / max |\n"
                 "|---|---|---|---:|---:|---:|---:|\n");
    for (const RunCost& c : costs) {
        char poll[32] = "not shown";
        // A negative figure leaves the words "not shown" in the cell; a measured 0 is printed as
        // 0.00.
        if (c.pollPerMinute >= 0) std::snprintf(poll, sizeof poll, "%.2f", c.pollPerMinute);
        std::fprintf(out, "| %s | %s | %s | %.4f | %.4f | %s | %s |\n", c.row.c_str(), c.variant.c_str(),
                     c.load.c_str(), c.threadPerMinute, c.processPerMinute, poll, c.line.c_str());
    }
}

}  // namespace bench
