// SPDX-License-Identifier: GPL-3.0-or-later
// The pin on Windows: the thread's affinity mask through
// SetThreadAffinityMask, within the process's own mask, read back for the
// choice (the first 64 CPUs: one processor group).
#include <windows.h>

#include "engine/thread_pinning.h"

namespace pelmar {

std::set<int> allowedCpus() {
    DWORD_PTR process = 0, system = 0;
    std::set<int> cpus;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return cpus;
    for (int cpu = 0; cpu < static_cast<int>(sizeof(DWORD_PTR) * 8); ++cpu)
        if (process & (DWORD_PTR{1} << cpu)) cpus.insert(cpu);
    return cpus;
}

bool pinCallingThread(int cpu) {
    if (cpu < 0 || cpu >= static_cast<int>(sizeof(DWORD_PTR) * 8)) return false;
    return ::SetThreadAffinityMask(::GetCurrentThread(), DWORD_PTR{1} << cpu) != 0;
}

}  // namespace pelmar
