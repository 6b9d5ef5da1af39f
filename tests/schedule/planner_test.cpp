// SPDX-License-Identifier: GPL-3.0-or-later
// The planner on injected UTC: the entry in force and the next one at window
// edges, midnight and the week's end; when a slot frame may begin; and what
// to do next with a frame, a character or an ID under way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schedule/planner.h"
#include "fake_station.h"
#include "station_fixture.h"

namespace schedule {
namespace {

using test::parsed;
using test::utc;
using Kind = Decision::Kind;

TEST(Planner, TheEntryInForceAndTheNextAtEdgesMidnightAndTheWeeksEnd) {
    const Schedule s = parsed(test::exampleSchedule);
    struct Case {
        std::string at;
        int line;  // 0: none in force
        std::string begin, end, nextBegin;
        int nextLine;
    };
    const std::vector<Case> cases = {
        {"2026-12-25 19:59:59", 3, "2026-12-25 06:00:00", "2026-12-25 20:00:00", "2026-12-25 20:00:00", 2},
        {"2026-12-25 20:00:00", 2, "2026-12-25 20:00:00", "2026-12-26 06:00:00", "2026-12-26 06:00:00", 4},
        {"2026-12-26 00:00:00", 2, "2026-12-25 20:00:00", "2026-12-26 06:00:00", "2026-12-26 06:00:00", 4},
        {"2026-12-26 06:00:00", 4, "2026-12-26 06:00:00", "2026-12-26 20:00:00", "2026-12-26 20:00:00", 2},
        {"2026-12-27 23:59:59", 2, "2026-12-27 20:00:00", "2026-12-28 06:00:00", "2026-12-28 06:00:00", 3},
        {"2026-12-28 05:59:59", 2, "2026-12-27 20:00:00", "2026-12-28 06:00:00", "2026-12-28 06:00:00", 3},
        {"2026-12-28 06:00:00", 3, "2026-12-28 06:00:00", "2026-12-28 20:00:00", "2026-12-28 20:00:00", 2},
    };
    for (const Case& c : cases) {
        const auto w = windowAt(s, utc(c.at));
        ASSERT_TRUE(w) << c.at;
        EXPECT_EQ(s.entries[w->entry].line, c.line) << c.at;
        EXPECT_EQ(utcText(w->begin), c.begin) << c.at;
        EXPECT_EQ(utcText(w->end), c.end) << c.at;
        const auto next = nextWindow(s, utc(c.at));
        ASSERT_TRUE(next) << c.at;
        EXPECT_EQ(utcText(next->begin), c.nextBegin) << c.at;
        EXPECT_EQ(s.entries[next->entry].line, c.nextLine) << c.at;
    }
}

TEST(Planner, GapsStandByUntilTheNextWindowRoundTheWeek) {
    const Schedule s = parsed("Sun 22:00-01:00 3 message 1\nWed,Fri 10:00-10:30 3 message 1\n");
    EXPECT_EQ(s.entries[windowAt(s, utc("2026-12-28 00:59:00"))->entry].line, 1);  // Monday, begun Sunday
    EXPECT_FALSE(windowAt(s, utc("2026-12-28 01:00:00")));
    const Decision d = plan(s, test::stationSetup(), utc("2026-12-25 10:30:00"), {});
    EXPECT_EQ(d.kind, Kind::standBy);
    EXPECT_EQ(utcText(d.at), "2026-12-27 22:00:00");
    EXPECT_EQ(utcText(nextWindow(s, utc("2026-12-28 00:00:00"))->begin), "2026-12-30 10:00:00");
    EXPECT_EQ(utcText(nextWindow(s, utc("2027-01-01 10:00:00"))->begin), "2027-01-03 22:00:00");
    const Decision none = plan(parsed(""), test::stationSetup(), utc("2026-12-25 10:30:00"), {});
    EXPECT_EQ(none.kind, Kind::standBy);
    EXPECT_EQ(none.at, UtcTime::max());
}

// A frame is begun only if it ends inside its window: the last slot that
// does is taken; after it, the next slot begins inside the window but would
// end past it, so the station stands by.
TEST(Planner, ASlotFrameIsNotBegunTooLate) {
    struct Case {
        int preset;
        std::string lastStart;
    };
    const std::vector<Case> cases = {
        {9, "2026-12-25 07:56:01"},   // WSPR, 110.6 s: 07:58:01 would end 07:59:51
        {7, "2026-12-25 07:56:01"},   // FST4W-120, 109.3 s
        {8, "2026-12-25 07:30:01"},   // FST4W-900, 887.5 s: 07:45:01 would end 07:59:48
        {10, "2026-12-25 07:00:01"},  // FST4W-1800, 1792 s
    };
    for (const Case& c : cases) {
        const Schedule s = parsed("daily 06:00-07:59 " + std::to_string(c.preset) + " message 2 every 1\n");
        const UtcTime last = utc(c.lastStart);
        StationState state;
        state.entry = 0;
        Decision d = plan(s, test::stationSetup(), last - std::chrono::seconds(1), state);
        EXPECT_EQ(d.kind, Kind::beginFrame) << c.preset;
        EXPECT_EQ(d.at, last) << c.preset;
        EXPECT_EQ(d.entry, 0);
        d = plan(s, test::stationSetup(), last + std::chrono::milliseconds(1), state);
        EXPECT_EQ(d.kind, Kind::standBy) << c.preset;
        EXPECT_EQ(utcText(d.at), "2026-12-25 07:59:00") << c.preset;
    }
    // A 300 s period: 06:00:01 + 286.7 s ends 13 s before a window closing at 06:05.
    exciter::SetupFile setup = test::stationSetup();
    setup.presets[4].elementSeconds = 300;
    const Schedule s = parsed("daily 06:00-06:05 5 message 2\n", setup);
    EXPECT_EQ(plan(s, setup, utc("2026-12-25 06:00:00"), {}).kind, Kind::beginFrame);
    EXPECT_EQ(plan(s, setup, utc("2026-12-25 06:00:02"), {}).kind, Kind::standBy);
}

TEST(Planner, TheNextFrameUnderEveryNOrTheDutyCycle) {
    const Schedule s = parsed("daily 06:00-20:00 9 message 2 every 3\ndaily 20:00-06:00 9 message 2\n");
    const auto setup = test::stationSetup();  // one slot in 5
    struct Case {
        int entry, lastEntry;
        std::string now, last, next;
    };
    const std::vector<Case> cases = {
        {0, 0, "2026-12-25 06:01:52", "2026-12-25 06:00:01", "2026-12-25 06:06:01"},
        {0, -1, "2026-12-25 06:01:52", "2026-12-25 06:00:01", "2026-12-25 06:02:01"},  // new entry: first slot
        {1, 1, "2026-12-25 20:01:52", "2026-12-25 20:00:01", "2026-12-25 20:10:01"},
        {1, 1, "2026-12-25 20:31:00", "2026-12-25 20:00:01", "2026-12-25 20:32:01"},   // long since: next slot
    };
    for (const Case& c : cases) {
        StationState state;
        state.entry = c.lastEntry;
        state.lastFrameStart = utc(c.last);
        const Decision d = plan(s, setup, utc(c.now), state);
        EXPECT_EQ(d.kind, Kind::beginFrame) << c.now;
        EXPECT_EQ(d.entry, c.entry) << c.now;
        EXPECT_EQ(utcText(d.at), c.next) << c.now;
    }
}

class AfterCharacter : public ::testing::Test {
protected:
    Schedule s = parsed("id \"DE K1ABC\" 0.06\ndaily 20:00-06:00 1 message 4\ndaily 06:00-20:00 9 message 2\n");
    exciter::SetupFile setup = test::stationSetup();
    StationState state = [] {
        StationState st;
        st.underWay = UnderWay::character;
        st.entry = 0;
        st.nextCharacter = std::chrono::seconds(30);
        return st;
    }();
};

TEST_F(AfterCharacter, GoesOnUntilTheWindowEndsThenStops) {
    state.keyingSinceId = utc("2026-12-26 05:59:00");
    EXPECT_EQ(plan(s, setup, utc("2026-12-26 05:59:59"), state).kind, Kind::keyCharacter);
    EXPECT_EQ(plan(s, setup, utc("2026-12-26 06:00:00"), state).kind, Kind::stopAfterCharacter);
    // Then idle: the closing ID, and only then the next entry.
    state.underWay = UnderWay::idle;
    Decision d = plan(s, setup, utc("2026-12-26 06:00:20"), state);
    EXPECT_EQ(d.kind, Kind::keyId);
    EXPECT_EQ(d.id, (MorseId{"DE K1ABC", 0.06}));
    state.keyingSinceId.reset();
    d = plan(s, setup, utc("2026-12-26 06:00:25"), state);
    EXPECT_EQ(d.kind, Kind::beginFrame);
    EXPECT_EQ(d.entry, 1);
    EXPECT_EQ(utcText(d.at), "2026-12-26 06:02:01");
}

TEST_F(AfterCharacter, IdentifiesAfterEachPassAndBeforeTheIntervalRunsOut) {
    const UtcTime now = utc("2026-12-26 01:00:00");
    state.keyingSinceId = now - std::chrono::minutes(2);
    EXPECT_EQ(plan(s, setup, now, state).kind, Kind::keyCharacter);
    state.endOfMessage = true;
    EXPECT_EQ(plan(s, setup, now, state).kind, Kind::keyId);
    state.endOfMessage = false;
    // 9 min 30 s keyed: a 30 s character would end at the interval, one of 31 s past it.
    state.keyingSinceId = now - std::chrono::seconds(570);
    EXPECT_EQ(plan(s, setup, now, state).kind, Kind::keyCharacter);
    state.nextCharacter = std::chrono::seconds(31);
    EXPECT_EQ(plan(s, setup, now, state).kind, Kind::keyId);
    // Without an ID in the schedule nothing interrupts the message.
    const Schedule bare = parsed("daily 20:00-06:00 1 message 4\n");
    state.endOfMessage = true;
    EXPECT_EQ(plan(bare, setup, now, state).kind, Kind::keyCharacter);
}

TEST(Planner, AFrameOrAnIdUnderWayIsNeverCut) {
    const Schedule s = parsed("id \"DE K1ABC\" 0.06\ndaily 06:00-08:00 9 message 2\n");
    for (UnderWay w : {UnderWay::frame, UnderWay::id}) {
        StationState state;
        state.underWay = w;
        state.entry = 0;
        state.keyingSinceId = utc("2026-12-25 07:58:01");
        EXPECT_EQ(plan(s, test::stationSetup(), utc("2026-12-25 08:30:00"), state).kind, Kind::carryOn);
    }
    // Once the frame has ended: its ID first, in the idle time before the next slot.
    StationState idle;
    idle.entry = 0;
    idle.keyingSinceId = utc("2026-12-25 07:50:01");
    EXPECT_EQ(plan(s, test::stationSetup(), utc("2026-12-25 07:51:52"), idle).kind, Kind::keyId);
}

TEST(Planner, AUsersActionHoldsUntilTheNextEntryBegins) {
    const Schedule s = parsed(test::exampleSchedule);
    const auto setup = test::stationSetup();
    StationState state;
    state.entry = 1;
    state.userUntil = userHoldsUntil(s, utc("2026-12-25 10:00:00"));
    EXPECT_EQ(utcText(*state.userUntil), "2026-12-25 20:00:00");
    for (UnderWay w : {UnderWay::idle, UnderWay::character}) {
        state.underWay = w;
        const Decision d = plan(s, setup, utc("2026-12-25 19:59:59"), state);
        EXPECT_EQ(d.kind, Kind::userHolds);
        EXPECT_EQ(d.at, *state.userUntil);
    }
    state.underWay = UnderWay::idle;
    const Decision d = plan(s, setup, utc("2026-12-25 20:00:00"), state);
    EXPECT_EQ(d.kind, Kind::keyCharacter);
    EXPECT_EQ(s.entries[d.entry].line, 2);
    EXPECT_EQ(userHoldsUntil(parsed(""), utc("2026-12-25 10:00:00")), UtcTime::max());
}

}  // namespace
}  // namespace schedule

namespace schedule {
namespace {

using test::FakeStation;
using test::Keyed;

using test::simulatedDay;

TEST(SimulatedDay, TheIdIntervalIsKeptAndNothingIsCut) {
    const Schedule s = parsed(simulatedDay);
    const auto setup = test::stationSetup();
    FakeStation station{s, setup, {}, 0, {}, {}};
    station.run(utc("2026-12-25 12:00:00"), utc("2026-12-26 12:00:00"));
    const KeyingDuration longest = test::checkRecord(s, setup, station.keyed);
    EXPECT_LE(longest, std::chrono::minutes(5));
    EXPECT_GT(longest, std::chrono::minutes(3));  // the message runs up against it
    // Every frame is followed by its ID before anything else is keyed (the run ends after the last).
    for (std::size_t i = 0; i + 1 < station.keyed.size(); ++i)
        if (station.keyed[i].kind == Keyed::Kind::frame) {
            EXPECT_EQ(station.keyed[i + 1].kind, Keyed::Kind::id) << utcText(station.keyed[i].start);
        }
    // WSPR from 12:00:01 one slot in three to the last that ends by 20:00, 19:58:01 not among them.
    std::vector<std::string> fridayFrames;
    for (const Keyed& k : station.keyed)
        if (k.kind == Keyed::Kind::frame && k.entry == 1) fridayFrames.push_back(utcText(k.start));
    ASSERT_FALSE(fridayFrames.empty());
    EXPECT_EQ(fridayFrames.front(), "2026-12-25 12:00:01");
    EXPECT_EQ(fridayFrames.back(), "2026-12-25 19:54:01");
    EXPECT_EQ(fridayFrames.size(), 80u);
    // The night's message starts as soon as the last frame's ID has ended and stops by 06:00.
    const auto night = std::find_if(station.keyed.begin(), station.keyed.end(),
                                    [](const Keyed& k) { return k.entry == 0; });
    ASSERT_NE(night, station.keyed.end());
    EXPECT_EQ(utcText(night->start), "2026-12-25 20:00:00");
    // Saturday's FST4W-120 under the setup file's duty cycle, one slot in 5.
    std::vector<std::string> saturdayFrames;
    for (const Keyed& k : station.keyed)
        if (k.kind == Keyed::Kind::frame && k.entry == 2) saturdayFrames.push_back(utcText(k.start));
    ASSERT_GE(saturdayFrames.size(), 2u);
    // The night's character under way at 06:00 and its closing ID take the 06:00:01 slot.
    EXPECT_EQ(saturdayFrames[0], "2026-12-26 06:02:01");
    EXPECT_EQ(saturdayFrames[1], "2026-12-26 06:12:01");
    EXPECT_EQ(saturdayFrames.size(), 37u);  // to 12:02:01, planned before the run ends at 12:00
}

TEST(SimulatedDay, LongFramesUnderALongerInterval) {
    const Schedule s = parsed("id \"DE K1ABC\" 0.06\nid-interval 15\ndaily 00:00-24:00 8 message 2 every 1\n");
    const auto setup = test::stationSetup();
    FakeStation station{s, setup, {}, 0, {}, {}};
    station.run(utc("2026-12-25 00:00:00"), utc("2026-12-26 00:00:00"));
    EXPECT_LE(test::checkRecord(s, setup, station.keyed), std::chrono::minutes(15));
    // The ID takes the gap after each frame, so every slot of the day keys one.
    EXPECT_EQ(test::count(station.keyed, Keyed::Kind::frame), 24 * 4);
    EXPECT_EQ(test::count(station.keyed, Keyed::Kind::id), 24 * 4);
}

TEST(SimulatedDay, AUsersActionTakesOverUntilTheNextEntry) {
    const Schedule s = parsed(simulatedDay);
    const auto setup = test::stationSetup();
    FakeStation station{s, setup, {}, 0, {}, utc("2026-12-25 13:00:30")};
    station.run(utc("2026-12-25 12:00:00"), utc("2026-12-25 22:00:00"));
    test::checkRecord(s, setup, station.keyed);
    for (const Keyed& k : station.keyed) {
        const bool held = k.start >= utc("2026-12-25 13:00:30") && k.start < utc("2026-12-25 20:00:00");
        EXPECT_FALSE(held && k.kind != Keyed::Kind::id) << "keyed while the user holds, at " << utcText(k.start);
    }
    EXPECT_EQ(utcText(station.keyed.back().start).substr(0, 13), "2026-12-25 21");  // going on after 20:00
}

}  // namespace
}  // namespace schedule
