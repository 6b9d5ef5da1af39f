// SPDX-License-Identifier: GPL-3.0-or-later
// A test's own folder laid out as /sys/devices/system/cpu, for the keying
// CPU's wake-up latency file to be written and read back without the kernel.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "engine/latency_request.h"
#include "tests/support/scratch_dir.h"

namespace pelmar::testing {

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder laid out as /sys/devices/system/cpu for `cpus`, each CPU's file holding "0".
struct FakeCpuFolder {
    explicit FakeCpuFolder(const std::set<int>& cpus) {
        for (int cpu : cpus) {
            std::filesystem::create_directories(cpuLatencyFile(cpu, path()).parent_path());
            std::ofstream(cpuLatencyFile(cpu, path())) << "0\n";
        }
    }
    const std::filesystem::path& path() const { return folder.path(); }
    std::string value(int cpu) const { return fileText(cpuLatencyFile(cpu, path())); }
    testing_support::ScratchDir folder{"sys-cpu"};
};

}  // namespace pelmar::testing
