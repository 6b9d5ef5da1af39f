// SPDX-License-Identifier: GPL-3.0-or-later
// A Station for the fuzz entry points: it checks what the protocols ask of
// it (frequencies within range, text with no control bytes, element lengths
// within cwdaemon's speeds) and keeps no more state than they read back.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "remote/station.h"

namespace fuzz {

class CheckingStation : public remote::Station {
public:
    remote::BeaconState beacon() override { return state; }
    void setFrequency(double hz) override {
        check(hz >= lowestHz() && hz <= highestHz());
        state.frequencyHz = hz;
    }
    double lowestHz() override { return 135700; }
    double highestHz() override { return 137800; }
    void carrierOn() override { state.carrier = true; }
    void carrierOff() override { state.carrier = false; }
    std::size_t typeText(std::string_view text) override {
        check(!text.empty());
        for (unsigned char c : text) check(c >= 0x20 || c == '\t');
        pending = true;
        return text.size();
    }
    bool typedTextPending() override { return pending; }
    void whenTypedTextKeyed(std::function<void()> keyed) override {
        if (!pending) keyed();
        else watchers.push_back(std::move(keyed));
    }
    void stopSending() override {}
    void sendData() override {}
    bool setPreset(int entry) override {
        check(entry >= 1 && entry <= 10);
        return entry % 2 == 1;
    }
    bool selectMessage(int message) override {
        check(message >= 1 && message <= 4);
        return true;
    }
    void selectKeyboard() override {}
    void resetMode() override {}
    void reload() override {}
    void overrideMorseElement(std::optional<double> seconds) override {
        if (seconds) check(*seconds >= 1.2 / 60 - 1e-12 && *seconds <= 1.2 / 4 + 1e-12);
    }
    void requestExit() override { ++exits; }

    void finishTyped() {
        pending = false;
        std::vector<std::function<void()>> due;
        due.swap(watchers);
        for (auto& w : due) w();
    }

    remote::BeaconState state;
    bool pending = false;
    std::vector<std::function<void()>> watchers;
    int exits = 0;
};

}  // namespace fuzz
