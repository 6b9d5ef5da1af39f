// SPDX-License-Identifier: GPL-3.0-or-later
// The pin on Linux: the thread's affinity mask through pthread_setaffinity_np
// (any user may narrow their own threads' mask), and the mask read back
// through sched_getaffinity for the choice.
#include <pthread.h>
#include <sched.h>

#include "engine/thread_pinning.h"

namespace pelmar {

std::set<int> allowedCpus() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::set<int> cpus;
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask)) cpus.insert(cpu);
    return cpus;
}

bool pinCallingThread(int cpu) {
    if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    CPU_SET(cpu, &mask);
    return ::pthread_setaffinity_np(::pthread_self(), sizeof mask, &mask) == 0;
}

}  // namespace pelmar
