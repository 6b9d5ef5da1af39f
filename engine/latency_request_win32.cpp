// SPDX-License-Identifier: GPL-3.0-or-later
// The wake-up latency request on Windows: the system timer's period lowered
// to 1 ms (timeBeginPeriod) while the request is held, so that the waits the
// transmit thread makes to the tick come within a millisecond; released with
// the matching timeEndPeriod. Windows knows periods of whole milliseconds
// only, so every value asks for the finest.
#include <windows.h>
#include <timeapi.h>

#include "engine/latency_request.h"

namespace pelmar {
namespace {

constexpr UINT finestPeriodMs = 1;

class TimerPeriodRequest final : public LatencyRequest {
public:
    ~TimerPeriodRequest() override { release(); }

    void acquire(std::int32_t) override {
        if (held_ || refused_) return;
        held_ = ::timeBeginPeriod(finestPeriodMs) == TIMERR_NOERROR;
        refused_ = !held_;  // keying goes on without it, and no more tries are made
    }

    void release() override {
        if (!held_) return;
        ::timeEndPeriod(finestPeriodMs);
        held_ = false;
    }

private:
    bool held_ = false;
    bool refused_ = false;
};

class NoLatencyRequest final : public LatencyRequest {
public:
    void acquire(std::int32_t) override {}
    void release() override {}
};

}  // namespace

std::unique_ptr<LatencyRequest> makeKernelLatencyRequest(const std::filesystem::path&) {
    return std::make_unique<TimerPeriodRequest>();
}

// Windows has no constraint of one CPU's own: the timer's period is the machine's.
std::unique_ptr<LatencyRequest> makeCpuLatencyRequest(int, std::unique_ptr<LatencyRequest> fallback,
                                                      const std::filesystem::path&) {
    return fallback;
}

std::unique_ptr<LatencyRequest> makeNoLatencyRequest() { return std::make_unique<NoLatencyRequest>(); }

LatencyChoice chooseLatencyRequest(std::optional<int>, const LatencyPaths&) {
    return {LatencyScope::wholeMachine, std::make_unique<TimerPeriodRequest>(),
            "wake-up latency: the system timer at 1 ms while short elements are keyed"};
}

}  // namespace pelmar
