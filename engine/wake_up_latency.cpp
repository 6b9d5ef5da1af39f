// SPDX-License-Identifier: GPL-3.0-or-later
// The release rules of the wake-up latency request. Each change reaches the
// request only when it changes something, so a fake sees every take and every
// release exactly once; and the requests' names and notices, as text.
#include "engine/wake_up_latency.h"

#include <string>

namespace pelmar {

// A null `request` is swapped for the one makeNoLatencyRequest() gives, so acquire() and release()
// can call through `request_` without a check.
WakeUpLatency::WakeUpLatency(std::unique_ptr<LatencyRequest> request, LatencyPlan plan)
    : request_(request ? std::move(request) : makeNoLatencyRequest()), plan_(plan) {}

WakeUpLatency::~WakeUpLatency() { release(); }

void WakeUpLatency::waitBegins(Clock::duration length) {
    // Both ends matter: with the default plan a 300 ms wait arms and a 301 ms one does not, nor
    // does a wait of zero or negative length.
    armed_ = plan_.moment != LatencyPlan::Moment::none && length > Clock::duration::zero() &&
             length <= plan_.longestShortWait;
    // Consecutive short waits under whileKeying keep one request held, with no release between
    // them; under nearDeadline a short wait only arms, and wakeAt() acquires later.
    if (!armed_) release();
    else if (plan_.moment == LatencyPlan::Moment::whileKeying) acquire();
}

void WakeUpLatency::slotWaitBegins(Clock::duration length) {
    if (plan_.inSlotFrames) waitBegins(length);
    else idle();
}

// The result may lie before `deadline`, so the caller must ask again on waking. With a 2 ms lead
// and 10 ms to go, nearDeadline returns the point 8 ms ahead; asked again with 2 ms left, it
// acquires and returns the deadline itself.
Clock::time_point WakeUpLatency::wakeAt(Clock::time_point deadline, Clock::time_point now) {
    if (!armed_) return deadline;
    if (plan_.moment == LatencyPlan::Moment::nearDeadline && deadline - now > plan_.lead) return deadline - plan_.lead;
    acquire();
    return deadline;
}

void WakeUpLatency::wrote() {
    if (plan_.moment == LatencyPlan::Moment::nearDeadline) {
        // Disarmed too, so a later wakeAt() cannot take the request again before the next short
        // wait begins.
        armed_ = false;
        release();
    }
}

void WakeUpLatency::idle() {
    armed_ = false;
    release();
}

void WakeUpLatency::acquire() {
    if (held_) return;
    request_->acquire(plan_.microseconds);
    held_ = true;
}

void WakeUpLatency::release() {
    if (!held_) return;
    request_->release();
    held_ = false;
}

std::string resumeLatencyText(std::int32_t microseconds) {
    return microseconds <= 0 ? "n/a" : std::to_string(microseconds);
}

std::filesystem::path cpuLatencyFile(int cpu, const std::filesystem::path& folder) {
    return folder / ("cpu" + std::to_string(cpu)) / "power" / "pm_qos_resume_latency_us";
}

// `cpu` must hold a value when `scope` is keyingCpu, since that case dereferences it; the other
// scopes accept none.
std::string latencyNotice(LatencyScope scope, std::optional<int> cpu, const LatencyPaths& paths,
                          const std::string& cpuRefusal, const std::string& deviceRefusal) {
    const std::string while_ = " while keying short elements";
    const std::string cpuFile = cpu ? cpuLatencyFile(*cpu, paths.cpuFolder).string() : "the keying CPU's file";
    const std::string grant = "; the udev rule 99-cpu-dma-latency.rules grants ";
    const std::string toDialout = " to the dialout group";
    switch (scope) {
        case LatencyScope::keyingCpu:
            return "wake-up latency: held on CPU " + std::to_string(*cpu) + " alone" + while_ + " (" + cpuFile + ")";
        case LatencyScope::wholeMachine:
            // The udev hint is added only when a CPU was chosen.
            return "wake-up latency: held on every CPU" + while_ + " (" + paths.device.string() + "), since " +
                   cpuFile + " cannot be written (" + cpuRefusal + ")" + (cpu ? grant + "it" + toDialout : "");
        case LatencyScope::none: break;
    }
    return "wake-up latency: none asked for, since neither " + cpuFile + " (" + cpuRefusal + ") nor " +
           paths.device.string() + " (" + deviceRefusal + ") can be written: keying goes on without" + grant +
           "both" + toDialout;
}

}  // namespace pelmar
