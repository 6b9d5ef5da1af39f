// SPDX-License-Identifier: GPL-3.0-or-later
// A CPU wake-up latency request to the kernel: while one is held, idle CPUs
// stay in sleep states they can leave within the asked time. The program's one
// door to it; logic sees only this interface, tests a fake that records.
#pragma once

#include <cstdint>
#include <memory>

namespace pelmar {

class LatencyRequest {
public:
    virtual ~LatencyRequest() = default;
    // Asks for wake-ups within `microseconds`; again while held, it changes the value.
    virtual void acquire(std::int32_t microseconds) = 0;
    virtual void release() = 0;  // nothing held: nothing happens
};

// Through the kernel's PM QoS device (/dev/cpu_dma_latency): the request lasts
// while the device stays open. Where it cannot be opened (not permitted, no
// such device) acquire() does nothing, silently: keying runs the same without.
std::unique_ptr<LatencyRequest> makeKernelLatencyRequest();

// Never asks for anything.
std::unique_ptr<LatencyRequest> makeNoLatencyRequest();

}  // namespace pelmar
