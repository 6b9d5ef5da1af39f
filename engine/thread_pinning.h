// SPDX-License-Identifier: GPL-3.0-or-later
// Which CPU the transmit thread keys on, and pinning it there: the kernel's
// CPU lists ("0-3,6") read from a sysfs folder given by the caller, the choice
// (the one asked for, else the last online CPU this process may run on), and
// the pin itself (thread_pinning_linux.cpp), which is the only part that acts.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pelmar {

inline constexpr const char* cpuSysfsFolder = "/sys/devices/system/cpu";

// "0-3,6\n" as {0, 1, 2, 3, 6}; nullopt when it is no such list.
std::optional<std::set<int>> parseCpuList(std::string_view text);

struct KeyingCpu {
    std::optional<int> cpu;  // none: the thread runs where the scheduler puts it
    std::string warning;     // the CPU asked for could not be had, and what was done instead
};

// `asked`: --keying-cpu, if given; `online`: the folder's "online" list;
// `allowed`: the CPUs this process may run on (empty: unknown, all of them).
KeyingCpu chooseKeyingCpu(std::optional<int> asked, const std::set<int>& online, const std::set<int>& allowed);

// The same, with the online list read from `folder` (cpuSysfsFolder unless a
// test gives its own) and the process's own affinity.
KeyingCpu chooseKeyingCpu(std::optional<int> asked, const std::filesystem::path& folder = cpuSysfsFolder);

std::set<int> allowedCpus();   // the calling thread's affinity; empty where it cannot be read
bool pinCallingThread(int cpu);  // false where the system refuses
std::string cpuListText(const std::set<int>& cpus);  // {0, 1, 2, 5} as "0-2,5"

}  // namespace pelmar
