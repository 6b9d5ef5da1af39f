// SPDX-License-Identifier: GPL-3.0-or-later
// The choice made before the transmit thread starts, the same on every
// system: the keying CPU, then the wake-up latency request that goes with it.
#include "engine/thread_pinning.h"
#include "engine/wake_up_tuning.h"

namespace pelmar {

WakeUpStart prepareWakeUps(const WakeUpTuning& tuning, std::unique_ptr<LatencyRequest> given,
                           const LatencyPaths& paths) {
    WakeUpStart start;
    if (tuning.pin) {
        KeyingCpu chosen = chooseKeyingCpu(tuning.keyingCpu, paths.cpuFolder);
        start.cpu = chosen.cpu;
        start.notices.cpuWarning = std::move(chosen.warning);
    }
    if (given) {
        start.request = std::move(given);
        return start;
    }
    LatencyChoice choice = chooseLatencyRequest(start.cpu, paths);
    start.request = std::move(choice.request);
    start.notices.latency = std::move(choice.notice);
    return start;
}

}  // namespace pelmar
