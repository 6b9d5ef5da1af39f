// SPDX-License-Identifier: GPL-3.0-or-later
// The carrier's holders and deadline; see carrier_guard.h.
#include "remote/carrier_guard.h"

#include <algorithm>

namespace remote {

// Keeps one deadline for a whole set of holders; an empty set means no hold. Only the first holder
// starts the clock: with a 60 s limit, a second client at 50 s joins but the end stays at 60. A 10
// s tune asked for at 20 s moves the end to 30 for every holder; asked for at 55 s, it is cut to
// 60.
void CarrierGuard::switchedOn(ClientId client, time_point now, std::optional<duration> forAtMost) {
    if (holders_.empty()) {
        since_ = now;
        deadline_ = now + tuneLimit_;
    }
    holders_.insert(client);
    if (forAtMost) deadline_ = std::min(since_ + tuneLimit_, now + std::max(*forAtMost, duration::zero()));
}

void CarrierGuard::switchedOff() { holders_.clear(); }

// A client that held nothing gives false, even when nobody else holds the carrier.
bool CarrierGuard::clientLeft(ClientId client) {
    if (holders_.erase(client) == 0) return false;
    return holders_.empty();
}

bool CarrierGuard::expire(time_point now) {
    if (holders_.empty() || now < deadline_) return false;
    holders_.clear();
    return true;
}

std::optional<CarrierGuard::time_point> CarrierGuard::deadline() const {
    if (holders_.empty()) return std::nullopt;
    return deadline_;
}

}  // namespace remote
