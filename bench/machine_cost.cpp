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

// Measures a run by difference: the MachineCost constructor stores readings of process CPU time,
// idle polling time and a steady clock, and stop() replaces each with the amount gained since. The
// accessors therefore give run figures only after stop(), and a second stop() would subtract a
// difference from a fresh reading. The readers are file-local and stand in a fallback when the
// kernel's files can't be read, so a run still prints. The cost table is separate: it formats
// RunCost records that the caller has already worked out.
double processCpu() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// The polling state is the one with exit latency 0; its "time" is in µs.
double pollSeconds() {
    double total = 0;
    // Tells a polling state with no time on it yet (0) from a machine that shows no such state
    // (-1).
    bool found = false;
    const unsigned cpus = std::thread::hardware_concurrency();
    for (unsigned cpu = 0; cpu < cpus; ++cpu)
        for (int state = 0; state < 10; ++state) {
            const std::string dir =
                "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpuidle/state" + std::to_string(state) + "/";
            long long latency = -1, time = 0;
            // State folders are numbered without gaps, so the first latency that can't be read
            // ends this CPU's list.
            if (!(std::ifstream(dir + "latency") >> latency)) break;
            if (latency != 0 || !(std::ifstream(dir + "time") >> time)) continue;
            // Microseconds to seconds: a "time" of 2500000 adds 2.5.
            total += static_cast<double>(time) / 1e6;
            found = true;
        }
    return found ? total : -1;
}

// A missing or empty file leaves the text empty and gives "?".
std::string firstLine(const std::string& file) {
    std::string text;
    std::getline(std::ifstream(file), text);
    return text.empty() ? "?" : text;
}

// The clock's epoch is arbitrary, so only the difference of two calls means anything.
double wallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string load1() {
    double load = 0;
    // Takes the first field, the one-minute average; if the file can't be read, the load prints as
    // "0.00".
    std::ifstream("/proc/loadavg") >> load;
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", load);
    return text;
}

}  // namespace

MachineCost::MachineCost() : process_(processCpu()), poll_(pollSeconds()), wall_(wallNow()), load_(load1()) {}

void MachineCost::stop() {
    process_ = processCpu() - process_;
    const double poll = pollSeconds();
    // -1 is a marker, not a time, so it must not enter the subtraction: readings of 10 and 12.5
    // give 2.5, but -1 at either end stays -1.
    poll_ = poll < 0 || poll_ < 0 ? -1 : poll - poll_;
    wall_ = wallNow() - wall_;
    // Appends to the starting load, giving for example "0.50 – 1.25".
    load_ += " – " + load1();
}

std::string idleDriver() {
    return firstLine("/sys/devices/system/cpu/cpuidle/current_driver") + " / " +
           firstLine("/sys/devices/system/cpu/cpuidle/current_governor");
}

void printCostTable(std::FILE* out, const std::vector<RunCost>& costs, const std::string& keyingCpu) {
    std::fprintf(out,
                 "\nEach mode keyed alone with the wake-up latency request (0 µs, held while keying short waits,\n"
                 "here in the slot frames too) on the whole machine, on the keying CPU (%s) and with none:\n"
                 "at the line p99 and max in µs, and the cores spent polling (the cpuidle state of exit\n"
                 "latency 0, its residency summed over CPUs, over the run's wall time). Targets at 20 ms:\n"
                 "p99 <= 200, max <= 1000, at most 1.1 cores polling; a slot frame within 1 ms of its plan.\n"
                 "cpuidle driver / governor: %s%s.\n\n"
                 "| row | request | load at start – end | line p99 | line max | cores polling | target |\n"
                 "|---|---|---|---:|---:|---:|---|\n",
                 keyingCpu.c_str(), idleDriver().c_str(),
                 idleDriver().rfind("none", 0) == 0 ? " (no idle states: idle CPUs halt whatever is asked, so no request "
                                                      "changes anything here and nothing polls)"
                                                    : "");
    for (const RunCost& c : costs) {
        char poll[32] = "not shown";
        // A negative figure leaves "not shown" in place, while a real 0 prints as "0.00".
        if (c.pollCores >= 0) std::snprintf(poll, sizeof poll, "%.2f", c.pollCores);
        std::fprintf(out, "| %s | %s | %s | %.0f | %.0f | %s | %s |\n", c.row.c_str(), c.variant.c_str(), c.load.c_str(),
                     c.lineP99, c.lineMax, poll, c.verdict.c_str());
    }
    std::fprintf(out,
                 "\nWhat the same runs cost, per minute of the run: the keying thread's processor time, the\n"
                 "whole process's (engine, fake window, the pty's reader), and the idle CPUs' polling time:\n\n"
                 "| row | request | keying thread s/min | process s/min | idle polling CPU-s/min |\n"
                 "|---|---|---:|---:|---:|\n");
    for (const RunCost& c : costs) {
        char poll[32] = "not shown";
        if (c.pollPerMinute >= 0) std::snprintf(poll, sizeof poll, "%.2f", c.pollPerMinute);
        std::fprintf(out, "| %s | %s | %.4f | %.4f | %s |\n", c.row.c_str(), c.variant.c_str(), c.threadPerMinute,
                     c.processPerMinute, poll);
    }
}

}  // namespace bench
