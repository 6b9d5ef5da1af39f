// SPDX-License-Identifier: GPL-3.0-or-later
// The release rules of the wake-up latency request. Each change reaches the
// request only when it changes something, so a fake sees every take and every
// release exactly once.
#include "engine/wake_up_latency.h"

namespace pelmar {

WakeUpLatency::WakeUpLatency(std::unique_ptr<LatencyRequest> request, LatencyPlan plan)
    : request_(request ? std::move(request) : makeNoLatencyRequest()), plan_(plan) {}

WakeUpLatency::~WakeUpLatency() { release(); }

void WakeUpLatency::waitBegins(Clock::duration length) {
    armed_ = plan_.moment != LatencyPlan::Moment::none && length > Clock::duration::zero() &&
             length <= plan_.longestShortWait;
    if (!armed_) release();
    else if (plan_.moment == LatencyPlan::Moment::whileKeying) acquire();
}

Clock::time_point WakeUpLatency::wakeAt(Clock::time_point deadline, Clock::time_point now) {
    if (!armed_) return deadline;
    if (plan_.moment == LatencyPlan::Moment::nearDeadline && deadline - now > plan_.lead) return deadline - plan_.lead;
    acquire();
    return deadline;
}

void WakeUpLatency::wrote() {
    if (plan_.moment == LatencyPlan::Moment::nearDeadline) {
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

}  // namespace pelmar
