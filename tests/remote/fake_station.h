// SPDX-License-Identifier: GPL-3.0-or-later
// A Station that records each call as a line ("setFrequency 136000",
// "typeText HELLO") and holds the readings a test sets. Safe to call from the
// listener's thread while the test waits for a call to arrive.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "remote/station.h"

namespace remote::testing {

class FakeStation : public Station {
    template <typename F>
    auto locked(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f();
    }

public:
    FakeStation() {
        state_.preset = 2;
        state_.presetName = "QRSS3";
        state_.mode = 1;
        state_.frequencyHz = 136000;
        state_.comms = "Connected to /dev/ttyUSB0";
        state_.clock = "synchronised";
    }

    BeaconState beacon() override { return locked([&] { return state_; }); }
    void setFrequency(double hz) override {
        record("setFrequency " + number(hz));
        locked([&] { state_.frequencyHz = hz; });
    }
    double lowestHz() override { return 135700; }
    double highestHz() override { return 137800; }
    void carrierOn() override {
        record("carrierOn");
        locked([&] { state_.carrier = true; });
    }
    void carrierOff() override {
        record("carrierOff");
        locked([&] { state_.carrier = false; });
    }
    // Takes what fits in the room a test leaves (all of it unless set), and
    // records what it took.
    std::size_t typeText(std::string_view text) override {
        const std::size_t taken = locked([&] {
            const std::size_t n = std::min(text.size(), room_);
            room_ -= n;
            pending_ = pending_ || n > 0;
            return n;
        });
        if (taken > 0) record("typeText " + std::string(text.substr(0, taken)));
        return taken;
    }
    void setTypeAheadRoom(std::size_t bytes) { locked([&] { room_ = bytes; }); }
    bool typedTextPending() override { return locked([&] { return pending_; }); }
    void whenTypedTextKeyed(std::function<void()> keyed) override {
        bool now = locked([&] {
            if (!pending_) return true;
            watchers_.push_back(std::move(keyed));
            return false;
        });
        changed_.notify_all();
        if (now) keyed();
    }
    void stopSending() override { record("stopSending"); }
    void sendData() override { record("sendData"); }
    bool setPreset(int entry) override {
        record("setPreset " + std::to_string(entry));
        return entry <= 5;
    }
    bool selectMessage(int message) override {
        record("selectMessage " + std::to_string(message));
        return message <= 2;
    }
    void selectKeyboard() override { record("selectKeyboard"); }
    void resetMode() override { record("resetMode"); }
    void reload() override { record("reload"); }
    void overrideMorseElement(std::optional<double> seconds) override {
        record("overrideMorseElement " + (seconds ? number(*seconds) : std::string("preset")));
    }
    void requestExit() override { record("requestExit"); }

    // The typed text has all been keyed: the watchers are called, as the transmit thread would.
    void finishTyped() {
        std::vector<std::function<void()>> due = locked([&] {
            pending_ = false;
            return std::exchange(watchers_, {});
        });
        for (auto& w : due) w();
    }
    std::size_t watchers() { return locked([&] { return watchers_.size(); }); }
    // Waits until `n` watchers wait for the typed text: the listener registers
    // one after it has typed the text, so a test keys the text only then.
    bool waitForWatchers(std::size_t n, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return watchers_.size() >= n; });
    }

    std::vector<std::string> calls() { return locked([&] { return calls_; }); }
    void clearCalls() { locked([&] { calls_.clear(); }); }
    // Waits until `call` has been recorded `times` times; false after `timeout`.
    bool waitFor(const std::string& call, int times = 1, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return count(call) >= times; });
    }
    int countOf(const std::string& call) { return locked([&] { return count(call); }); }

private:
    static std::string number(double v) {
        std::ostringstream out;
        out.precision(12);
        out << v;
        return out.str();
    }
    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls_) n += c == call;
        return n;
    }
    void record(std::string call) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    BeaconState state_;
    bool pending_ = false;
    std::size_t room_ = std::numeric_limits<std::size_t>::max();
    std::vector<std::function<void()>> watchers_;
};

}  // namespace remote::testing
