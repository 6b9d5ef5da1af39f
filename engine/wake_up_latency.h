// SPDX-License-Identifier: GPL-3.0-or-later
// When the transmit thread holds a CPU wake-up latency request: only while it
// keys short waits, either all through them (Pelmar) or, as the benchmark also measures, from
// `lead` before each deadline to the write that follows; never through a long
// wait, a pause or idling, nor in a slot frame (WSPR, FST4W), whose steps come
// as punctually without it.
// Pure: it is told of each wait, sleep and write, and acts on a LatencyRequest.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/clock.h"
#include "engine/latency_request.h"

namespace pelmar {

struct LatencyPlan {
    enum class Moment {
        none,          // never asked
        whileKeying,   // held from a short wait's start until something other than a short wait comes
        nearDeadline,  // held from `lead` before each short wait's deadline to the write after it
    };
    // Held through the short waits: on an idle machine, taking it anew before
    // each deadline now and then woke more than a millisecond late.
    Moment moment = Moment::whileKeying;
    std::int32_t microseconds = 0;  // the wake-up latency asked for
    std::chrono::microseconds lead{2000};
    // The longest wait counted as short: a dash at 100 ms elements. A word
    // space at 100 ms, a WSPR symbol and every QRSS element are longer.
    std::chrono::milliseconds longestShortWait{300};
    bool inSlotFrames = false;  // the benchmark's, to measure them with it
    bool operator==(const LatencyPlan&) const = default;
};

class WakeUpLatency {
public:
    WakeUpLatency(std::unique_ptr<LatencyRequest> request, LatencyPlan plan);
    ~WakeUpLatency();  // releases

    void waitBegins(Clock::duration length);  // a keying wait of `length`
    void slotWaitBegins(Clock::duration length);  // a slot frame's wait until a deadline that far
    // Where to sleep to on the way to `deadline` (taking the request when it is time).
    Clock::time_point wakeAt(Clock::time_point deadline, Clock::time_point now);
    void wrote();   // a command went to the line
    void idle();    // paused, standing by, not sending, or ending: nothing held
    bool held() const { return held_; }

private:
    void acquire();
    void release();

    std::unique_ptr<LatencyRequest> request_;
    LatencyPlan plan_;
    bool armed_ = false;  // inside a short wait
    bool held_ = false;
};

}  // namespace pelmar
