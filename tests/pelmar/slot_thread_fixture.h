// SPDX-License-Identifier: GPL-3.0-or-later
// The engine (controller, transmit thread, pump) on a manual clock with UTC
// injected, for the slot beacons' thread tests: a port that stamps every
// command with the UTC it went out at, and stepping the clock sleep by sleep.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

#include "fake_view.h"
#include "engine/controller.h"
#include "setup_fixture.h"

namespace pelmar::testing {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2026-03-14 at h:m:s UTC, plus ms.
inline UtcTime utc(int h, int m, int s, int ms = 0) {
    return UtcTime(sys_days{2026y / 3 / 14}) + hours(h) + minutes(m) + seconds(s) + milliseconds(ms);
}

struct Written {
    std::string command;
    UtcTime at;
};

class SlotThread : public ::testing::Test {
protected:
    explicit SlotThread(const std::string& name) : file_(name) {}
    ~SlotThread() override {
        if (controller_) controller_->shutdown();
    }

    // Starts the engine on `setup` with preset 1 in force.
    void startWith(const std::string& setup, FakeView* view = nullptr) {
        FakeView& v = view ? *view : view_;
        file_.write(setup);
        controller_ = std::make_unique<Controller>(v, utc_, sync_, std::make_unique<Port>(*this),
                                                   ControllerOptions{file_.path(), 0ms});
        controller_->startTransmitThread();
        controller_->initialiseDialog();
        {
            // The open's own carrier-off and unshift; the tests read what follows.
            std::lock_guard lock(mutex_);
            EXPECT_EQ(written_.size(), 2u);
            written_.clear();
        }
        v.selectEntry(Control::modePresetCombo, 1);
        controller_->onModePreset();
    }
    void selectMessage(int index) {
        view_.selectEntry(Control::messageCombo, index);
        controller_->onSelectMessage();
    }
    // Lets the manual clock run, each sleep to its deadline, until `done`,
    // which is asked again once the thread is asleep (all it did before its
    // sleep then shows), so a step is never run past.
    bool runUntil(const std::function<bool()>& done) {
        for (auto until = steady_clock::now() + 60s; steady_clock::now() < until;) {
            if (done()) return true;
            if (!keying_.waitForSleeper(20ms)) continue;
            if (done()) return true;
            keying_.advanceTo(keying_.sleeperDeadline());
        }
        return done();
    }
    bool runUntilWritten(std::size_t count) {
        return runUntil([&] { return written().size() >= count; });
    }
    bool runUntilStatus(const std::string& text) {
        return runUntil([&] { return view_.text(Control::statusLabel) == text; });
    }
    std::vector<Written> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    std::vector<std::string> commands(std::size_t from, std::size_t count) {
        std::vector<std::string> c;
        for (const Written& w : written()) c.push_back(w.command);
        return {c.begin() + static_cast<std::ptrdiff_t>(from),
                c.begin() + static_cast<std::ptrdiff_t>(std::min(c.size(), from + count))};
    }

    class Port final : public LinkPort {
    public:
        explicit Port(SlotThread& test) : test_(test) {}
        serial::OpenStatus open(std::string_view) override { return serial::OpenStatus::ok; }
        bool isOpen() const override { return true; }
        bool setBaudRate(std::int64_t) override { return true; }
        bool setRaw8N1() override { return true; }
        bool setCtsFlowControl(bool) override { return true; }
        bool setDsrFlowControl(bool) override { return true; }
        serial::WriteStatus write(std::string_view bytes) override {
            std::lock_guard lock(test_.mutex_);
            test_.written_.push_back({std::string(bytes), test_.utc_.utcNow()});
            return serial::WriteStatus::ok;
        }
        void discardInput() override {}
        void close() override {}

    private:
        SlotThread& test_;
    };

    ManualClock keying_;
    InjectedUtcClock utc_{keying_, utc(10, 1, 58, 500)};  // 2.5 s before a slot
    FixedClockSync sync_{{true, true, 0.001}};
    testing::SetupFileFixture file_;
    FakeView view_;
    std::mutex mutex_;
    std::vector<Written> written_;
    std::unique_ptr<Controller> controller_;
};

}  // namespace pelmar::testing
