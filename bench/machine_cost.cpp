// Reads getrusage, the cpuidle states under /sys and /proc/loadavg.
#include "bench/machine_cost.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace bench {
namespace {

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
    const unsigned cpus = std::thread::hardware_concurrency();
    for (unsigned cpu = 0; cpu < cpus; ++cpu)
        for (int state = 0; state < 10; ++state) {
            const std::string dir =
                "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpuidle/state" + std::to_string(state) + "/";
            long long latency = -1, time = 0;
            if (!(std::ifstream(dir + "latency") >> latency)) break;
            if (latency != 0 || !(std::ifstream(dir + "time") >> time)) continue;
            total += static_cast<double>(time) / 1e6;
            found = true;
        }
    return found ? total : -1;
}

double wallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string load1() {
    double load = 0;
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
    poll_ = poll < 0 || poll_ < 0 ? -1 : poll - poll_;
    wall_ = wallNow() - wall_;
    load_ += " – " + load1();
}

}  // namespace bench
