// SPDX-License-Identifier: GPL-3.0-or-later
// The carrier guard on a manual clock: the tune limit counted from when the
// carrier went on, a tune's own length, and who may leave without taking the
// carrier with them.
#include <gtest/gtest.h>

#include "remote/carrier_guard.h"

namespace {

using namespace std::chrono_literals;
using remote::CarrierGuard;
using Time = CarrierGuard::time_point;

const Time t0 = Time{} + 1000s;

TEST(CarrierGuard, ACarrierGoesOffAtTheTuneLimitAndAskingAgainDoesNotExtendIt) {
    CarrierGuard guard(60s);
    EXPECT_FALSE(guard.deadline());
    guard.switchedOn(1, t0);
    guard.switchedOn(1, t0 + 30s);
    guard.switchedOn(2, t0 + 50s);
    EXPECT_EQ(guard.deadline(), t0 + 60s);
    EXPECT_FALSE(guard.expire(t0 + 59s));
    EXPECT_TRUE(guard.expire(t0 + 60s));
    EXPECT_FALSE(guard.held());
    EXPECT_FALSE(guard.expire(t0 + 61s));  // once
}

TEST(CarrierGuard, ATuneRunsForItsLengthFromNowWithinTheLimit) {
    CarrierGuard guard(20s);
    guard.switchedOn(0, t0, 5s);
    EXPECT_EQ(guard.deadline(), t0 + 5s);
    guard.switchedOn(0, t0 + 4s, 10s);  // a new tune replaces the old one's length
    EXPECT_EQ(guard.deadline(), t0 + 14s);
    guard.switchedOn(0, t0 + 12s, 10s);  // but not past the tune limit from the start
    EXPECT_EQ(guard.deadline(), t0 + 20s);
    CarrierGuard shortLimit(3s);
    shortLimit.switchedOn(0, t0, 10s);
    EXPECT_EQ(shortLimit.deadline(), t0 + 3s);
}

TEST(CarrierGuard, AClientLeavingTakesOnlyACarrierItAloneHolds) {
    CarrierGuard guard;
    guard.switchedOn(1, t0);
    guard.switchedOn(2, t0 + 1s);
    EXPECT_FALSE(guard.clientLeft(3));  // never held it
    EXPECT_FALSE(guard.clientLeft(1));  // 2 still holds it
    EXPECT_TRUE(guard.clientLeft(2));
    EXPECT_FALSE(guard.held());
    guard.switchedOn(1, t0 + 2s);
    guard.switchedOff();  // a T 0 from anyone ends every hold
    EXPECT_FALSE(guard.clientLeft(1));
    EXPECT_FALSE(guard.expire(t0 + 1h));
    guard.switchedOn(4, t0 + 3s);
    EXPECT_EQ(guard.deadline(), t0 + 3s + remote::defaultTuneLimit);  // counted afresh
}

}  // namespace
