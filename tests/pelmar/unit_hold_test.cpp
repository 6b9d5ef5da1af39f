// SPDX-License-Identifier: GPL-3.0-or-later
// The hold between units of keying, as a reload takes it: asked for while a
// unit is under way it waits for that unit's end, writing nothing into it,
// and keeps the next unit from beginning until it is released.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/clock.h"
#include "engine/transmit_control.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;

TEST(UnitHold, WaitsForTheUnitUnderWayAndHoldsTheNextUntilReleased) {
    SteadyClock clock;
    std::mutex mutex;
    std::vector<std::string> line;
    const auto note = [&](std::string_view text) {
        std::lock_guard lock(mutex);
        line.emplace_back(text);
    };
    TransmitControl control(clock, note);

    // Between units the hold is taken at once.
    ASSERT_TRUE(control.holdBetweenUnits([] { ADD_FAILURE() << "taken at once, nothing to wait for"; }));
    control.releaseBetweenUnits();

    // Under way, the unit keys to its end; the hold is taken as it ends.
    ASSERT_TRUE(control.beginUnit());
    std::atomic<bool> taken{false};
    EXPECT_FALSE(control.holdBetweenUnits([&] { taken = true; }));
    EXPECT_TRUE(control.send("T"));  // inside the unit nothing holds
    EXPECT_TRUE(control.send("X"));
    EXPECT_FALSE(taken.load());
    control.endUnit();
    EXPECT_TRUE(taken.load());

    // The next unit begins only once released.
    std::thread transmit([&] {
        ASSERT_TRUE(control.beginUnit());
        control.send("T");
        control.endUnit();
    });
    std::this_thread::sleep_for(100ms);  // the thread's chance to run ahead, were it let
    note("released");
    control.releaseBetweenUnits();
    transmit.join();
    std::lock_guard lock(mutex);
    EXPECT_EQ(line, (std::vector<std::string>{"T", "X", "released", "T"}));
}

TEST(UnitHold, TheEndRequestLetsAHeldUnitGo) {
    SteadyClock clock;
    TransmitControl control(clock, [](std::string_view) {});
    ASSERT_TRUE(control.holdBetweenUnits({}));
    std::thread transmit([&] { EXPECT_FALSE(control.beginUnit()); });
    control.requestQuit();
    transmit.join();
}

}  // namespace
}  // namespace pelmar
