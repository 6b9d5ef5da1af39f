// SPDX-License-Identifier: GPL-3.0-or-later
// A wake-up latency request that records what was asked and when, on a clock
// the test gives, for the test to read from any thread; the engine owns the
// request, the test keeps the record.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/latency_request.h"

namespace pelmar::testing {

class LatencyRecord {
public:
    struct Event {
        bool acquired;  // false: released
        std::int32_t microseconds;
        Clock::time_point at;
    };
    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool held() {
        std::lock_guard lock(mutex_);
        return !events_.empty() && events_.back().acquired;
    }
    // Until the request is held (or not, as `held`); false on timeout.
    bool waitForHeld(bool held, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout,
                                 [&] { return (!events_.empty() && events_.back().acquired) == held; });
    }
    void add(Event e) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(e);
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

class FakeLatencyRequest final : public LatencyRequest {
public:
    FakeLatencyRequest(std::shared_ptr<LatencyRecord> record, Clock* clock = nullptr)
        : record_(std::move(record)), clock_(clock) {}
    void acquire(std::int32_t microseconds) override { record_->add({true, microseconds, at()}); }
    void release() override { record_->add({false, 0, at()}); }

private:
    Clock::time_point at() { return clock_ ? clock_->now() : Clock::time_point{}; }
    std::shared_ptr<LatencyRecord> record_;
    Clock* clock_;
};

}  // namespace pelmar::testing
