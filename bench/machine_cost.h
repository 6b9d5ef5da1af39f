// SPDX-License-Identifier: GPL-3.0-or-later
// What a run costs beyond the keying thread: this process's processor time,
// and the time the machine's idle CPUs spent polling rather than asleep (the
// price of a wake-up latency request), with the load average it ran under.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class MachineCost {
public:
    MachineCost();      // starts counting
    void stop();        // stops; the figures below are over the run
    double processCpuSeconds() const { return process_; }
    // Summed over all CPUs: time in the cpuidle state that polls (its exit
    // latency 0); -1 where the kernel shows no such state.
    double idlePollSeconds() const { return poll_; }
    double wallSeconds() const { return wall_; }
    std::string load() const { return load_; }   // the one-minute load average at the start and the end

private:
    double process_ = 0, poll_ = 0, wall_ = 0;
    std::string load_;
};

// The cpuidle driver and governor, as "haltpoll / haltpoll"; with none, idle
// CPUs halt whatever is asked, and no request changes anything.
std::string idleDriver();

// One run's cost, per minute of it, and its figures at the line, as the tables print them.
struct RunCost {
    std::string row, variant, load;
    double threadPerMinute, processPerMinute, pollPerMinute;  // poll < 0: not shown
    double lineP99, lineMax;  // µs
    double pollCores;         // the idle CPUs' polling time over the wall time; < 0: not shown
    std::string verdict;      // against the targets
};
// The runs side by side, per mode, then what each cost; `keyingCpu` says where
// the keying CPU's request was in force.
void printCostTable(std::FILE* out, const std::vector<RunCost>& costs, const std::string& keyingCpu);

}  // namespace bench
