// SPDX-License-Identifier: GPL-3.0-or-later
// Who keyed the carrier over the network and until when: a carrier switched
// on by a client goes off by itself after the tune limit, and a client that
// goes away takes its carrier with it unless another client also keyed it.
// Pure: the listener passes the time and carries out what it says.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>

namespace remote {

using ClientId = std::uint64_t;
inline constexpr std::chrono::seconds defaultTuneLimit{60};

class CarrierGuard {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    explicit CarrierGuard(duration tuneLimit = defaultTuneLimit) : tuneLimit_(tuneLimit) {}

    // `client` switched the carrier on at `now`. Without `forAtMost` the carrier
    // stays on until the tune limit counted from when it first went on (asking
    // again does not extend it); with it (cwdaemon's tune), for that long from
    // now, never past the tune limit.
    void switchedOn(ClientId client, time_point now, std::optional<duration> forAtMost = std::nullopt);
    // A client switched it off: nobody holds it any more.
    void switchedOff();
    // `client` went away; true when the carrier must go off now: it was the
    // only client holding it.
    bool clientLeft(ClientId client);
    // True once `now` has reached the deadline: the hold ends, and the caller
    // switches the carrier off.
    bool expire(time_point now);

    bool held() const { return !holders_.empty(); }
    std::optional<time_point> deadline() const;
    duration heldFor(time_point now) const { return held() ? now - since_ : duration::zero(); }
    duration tuneLimit() const { return tuneLimit_; }

private:
    duration tuneLimit_;
    std::set<ClientId> holders_;
    time_point since_{};
    time_point deadline_{};
};

}  // namespace remote
