// SPDX-License-Identifier: GPL-3.0-or-later
// The WSPR beacon's timing: slots under a duty cycle, the countdown text, the
// symbol deadlines, and one frame stepped as the transmit thread will step it,
// on time, late, and with the UTC start carried onto the keying clock.
#include "keying/wspr_schedule.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/exciter_commands.h"
#include "common/setup_file.h"
#include "tests/keying/slot_steps.h"

namespace keying {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2026-03-14 at h:m:s UTC, plus ms.
UtcTime utc(int h, int m, int s, int ms = 0) {
    return UtcTime(sys_days{2026y / 3 / 14}) + hours(h) + minutes(m) + seconds(s) + milliseconds(ms);
}

TEST(WsprSlots, NextStartIsOneSecondPastAnEvenMinuteUnderTheDutyCycle) {
    struct Case { UtcTime now; int duty; std::optional<UtcTime> previous; UtcTime start; } cases[] = {
        {utc(10, 0, 0), 1, {}, utc(10, 0, 1)},
        {utc(10, 0, 1), 1, {}, utc(10, 0, 1)},           // exactly on the start: this slot
        {utc(10, 0, 1, 1), 1, {}, utc(10, 2, 1)},        // a moment late: the next one
        {utc(10, 1, 30), 5, {}, utc(10, 2, 1)},          // the first frame takes the next slot
        {utc(10, 3, 0, 999), 1, {}, utc(10, 4, 1)},      // an odd minute is no slot
        {utc(23, 59, 30), 1, {}, utc(0, 0, 1) + days(1)},
        {utc(10, 3, 52, 600), 1, utc(10, 2, 1), utc(10, 4, 1)},   // every slot
        {utc(10, 3, 52, 600), 5, utc(10, 2, 1), utc(10, 12, 1)},  // one in five
        {utc(10, 3, 52, 600), 0, utc(10, 2, 1), utc(10, 4, 1)},   // no duty below one in one
        {utc(10, 30, 0), 5, utc(10, 2, 1), utc(10, 30, 1)},       // long after: the next slot
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextWsprStart(c.now, c.duty, c.previous), c.start)
            << c.now.time_since_epoch().count() << " duty " << c.duty;
    }
}

TEST(WsprSlots, CountdownTextRoundsTheSecondsUp) {
    struct Case { KeyingDuration left; const char* text; } cases[] = {
        {83s, "WAIT 01:23"},   {82001ms, "WAIT 01:23"}, {82s, "WAIT 01:22"},
        {200ms, "WAIT 00:01"}, {599500ms, "WAIT 10:00"}, {0s, "WAIT 00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(wsprWaitText(c.left), c.text) << c.left.count();
}

TEST(WsprSlots, SymbolDeadlinesAreExactSymbolLengthsNeverEarly) {
    EXPECT_EQ(wsprSymbolOffset(0), 0ns);
    EXPECT_EQ(wsprSymbolOffset(1), 682666667ns);  // 682666666.67 ns, rounded up
    EXPECT_EQ(wsprSymbolOffset(3), 2048ms);
    EXPECT_EQ(wsprSymbolOffset(162), 110592ms);
}

TEST(WsprSlots, UtcStartCarriedOntoTheKeyingClock) {
    const UtcTime now = utc(10, 1, 36, 600);
    const UtcTime start = nextWsprStart(now, exciter::defaultWsprDutyCycle);
    ASSERT_EQ(start, utc(10, 2, 1));
    const KeyingTime keyingNow = KeyingTime{} + hours(1);
    EXPECT_EQ(onKeyingClock(start, now, keyingNow) - keyingNow, 24400ms);
}

class WsprFrame : public ::testing::Test {
protected:
    void SetUp() override {
        exciter::WsprEncoding encoding = exciter::encodeWspr({"K1ABC", "FN42", 37});
        ASSERT_TRUE(encoding.symbols);
        symbols = *encoding.symbols;
    }
    std::string tone(int i, int shift = 11) { return exciter::carrierOnAtShiftCommand(symbols[i] * shift); }

    exciter::WsprSymbols symbols{};
    const KeyingTime start = KeyingTime{} + hours(5);
    WsprKeyer keyer;
};

TEST_F(WsprFrame, CountsDownThenKeysEverySymbolOnItsDeadlineAndEndsWithXThenA00) {
    keyer.start(symbols, start);
    std::vector<Timed> steps = run(keyer, start - 83400ms, 11);
    ASSERT_EQ(steps.size(), 84u + 1 + 162 + 2);
    for (int k = 0; k < 84; ++k) {  // 01:24 at once, then each second as it falls
        EXPECT_EQ(steps[k].kind, WsprStep::Kind::status);
        EXPECT_EQ(steps[k].text, wsprWaitText(seconds(84 - k)));
        EXPECT_EQ(steps[k].at, k == 0 ? -83400ms : -seconds(84 - k));
    }
    EXPECT_EQ(steps[0].text, "WAIT 01:24");
    EXPECT_EQ(steps[83].text, "WAIT 00:01");
    EXPECT_EQ(steps[84].kind, WsprStep::Kind::frameStart);
    EXPECT_EQ(steps[84].text, "T");
    EXPECT_EQ(steps[84].at, 0ns);
    for (int i = 0; i < exciter::wsprSymbolCount; ++i) {
        const Timed& s = steps[85 + i];
        EXPECT_EQ(s.kind, WsprStep::Kind::command);
        EXPECT_EQ(s.text, tone(i)) << "symbol " << i;
        EXPECT_EQ(s.at, wsprSymbolOffset(i)) << "symbol " << i;
    }
    // The carrier off, then no shift left for a mode keyed at the base frequency.
    EXPECT_EQ(steps[steps.size() - 2].text, "X");
    EXPECT_EQ(steps[steps.size() - 2].at, 110592ms);
    EXPECT_EQ(steps.back().text, "A00");
    EXPECT_EQ(steps.back().at, 110592ms);
    EXPECT_FALSE(keyer.active());
    // The four tones are 0, 11, 22 and 33 steps up; K1ABC FN42 37 begins 3 3 0 0 2.
    std::set<std::string> tones;
    for (int i = 0; i < exciter::wsprSymbolCount; ++i) tones.insert(steps[85 + i].text);
    EXPECT_EQ(tones, (std::set<std::string>{"TA00", "TA0B", "TA16", "TA21"}));
    EXPECT_EQ(steps[85].text + steps[86].text + steps[87].text + steps[88].text + steps[89].text,
              "TA21TA21TA00TA00TA16");
}

TEST_F(WsprFrame, TimeScaleKeysTheSameFrameThatManyTimesFaster) {
    keyer.start(symbols, start, 10);
    std::vector<Timed> steps = run(keyer, start - 500ms, 11);
    ASSERT_EQ(steps.size(), 1u + 1 + 162 + 2);  // the countdown is on UTC: unscaled
    EXPECT_EQ(steps[0].text, "WAIT 00:01");
    EXPECT_EQ(steps[1].kind, WsprStep::Kind::frameStart);
    for (int i = 0; i < exciter::wsprSymbolCount; ++i) {
        EXPECT_EQ(steps[2 + i].text, tone(i)) << "symbol " << i;
        EXPECT_EQ(steps[2 + i].at, keyer.symbolOffset(i)) << "symbol " << i;
    }
    EXPECT_EQ(keyer.symbolOffset(1), 68266667ns);  // 68266666.67 ns, rounded up
    EXPECT_EQ(keyer.symbolOffset(3), 204800us);
    EXPECT_EQ(steps[steps.size() - 2].text, "X");
    EXPECT_EQ(steps[steps.size() - 2].at, 11059200us);
    EXPECT_EQ(steps.back().text, "A00");
}

TEST_F(WsprFrame, LateWakeUpKeysTheSymbolDueAndSkipsThePassedOnes) {
    keyer.start(symbols, start);
    // The wait before symbol 10 ends 2.5 symbols late: symbol 12 is due then.
    const int waitBeforeSymbol10 = 9;
    std::vector<Timed> steps = run(keyer, start, 11, waitBeforeSymbol10, wsprSymbolOffset(5) / 2);
    ASSERT_EQ(steps.size(), 1u + 160 + 2);
    EXPECT_EQ(steps[10].text, tone(9));
    EXPECT_EQ(steps[11].text, tone(12));
    EXPECT_GT(steps[11].at, wsprSymbolOffset(12));
    EXPECT_EQ(steps[12].text, tone(13));
    EXPECT_EQ(steps[12].at, wsprSymbolOffset(13));  // back on the slot's own time
}

TEST_F(WsprFrame, StartedLateJoinsTheFrameWhereItStands) {
    keyer.start(symbols, start);
    std::vector<Timed> steps = run(keyer, start + 3s, 11);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, WsprStep::Kind::frameStart);
    EXPECT_EQ(steps[1].text, tone(4));  // 3 s is within symbol 4 (2.73 s to 3.41 s)
    EXPECT_EQ(steps.size(), 1u + (162 - 4) + 2);
}

TEST_F(WsprFrame, SlotAlreadyOverKeysNothing) {
    keyer.start(symbols, start);
    EXPECT_TRUE(run(keyer, start + 110592ms, 11).empty());
    EXPECT_FALSE(keyer.active());
}

TEST_F(WsprFrame, ShiftIsReadAtEachSymbolAndStopAbandonsTheFrame) {
    keyer.start(symbols, start);
    KeyingTime now = start;
    EXPECT_EQ(keyer.next(now, 11).kind, WsprStep::Kind::frameStart);
    EXPECT_EQ(keyer.next(now, 11).text, tone(0, 11));
    WsprStep wait = keyer.next(now, 11);
    ASSERT_EQ(wait.kind, WsprStep::Kind::waitUntil);
    EXPECT_EQ(keyer.next(wait.deadline, 12).text, tone(1, 12));
    keyer.stop();
    EXPECT_FALSE(keyer.active());
    EXPECT_EQ(keyer.next(start + 5s, 12).kind, WsprStep::Kind::done);
}

}  // namespace
}  // namespace keying
