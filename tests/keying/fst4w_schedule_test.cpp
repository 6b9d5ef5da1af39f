// SPDX-License-Identifier: GPL-3.0-or-later
// FST4W's GFSK on the step grid: the ideal waveform's pulse and integral,
// and each submode's frame plan against it: its commands, their spacing on
// the wire, the steps they use and the phase they build, reconstructed here
// from the command texts as the exciter would carry them out.
#include "keying/fst4w_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/exciter_commands.h"
#include "tests/keying/slot_steps.h"

namespace keying {
namespace {

using namespace std::chrono_literals;

constexpr double hzPerStep20MHz = 20e6 / exciter::frequencyStepsPerClock;

exciter::Fst4wSymbols frame() {
    exciter::Fst4wEncoding encoding = exciter::encodeFst4w({"K1ABC", "FN42", 37});
    EXPECT_TRUE(encoding.symbols);
    return *encoding.symbols;
}

double seconds(KeyingDuration d) { return std::chrono::duration<double>(d).count(); }

TEST(Fst4wWaveform, PulsesOfAConstantToneAddUpToOneAndTheIntegralIsTheirs) {
    for (double x : {0.0, 0.1, 0.37, 0.5, 0.9}) {
        double sum = 0;
        for (int k = -3; k <= 3; ++k) sum += gfskPulse(x - k);
        EXPECT_NEAR(sum, 1.0, 1e-6) << x;
    }
    EXPECT_EQ(gfskPulse(1.6), 0.0);
    EXPECT_DOUBLE_EQ(gfskPulse(0.3), gfskPulse(-0.3));
    EXPECT_LT(gfskPulse(1.0), 0.01);  // BT 2: nearly all of the pulse lies in its own symbol

    const exciter::Fst4wSymbols symbols = frame();
    const double symbol = fst4wSymbolSeconds(fst4wSubmodes[0]);
    // In the middle of the sync word's run 1, 0 the ideal is near each tone;
    // the closed-form integral equals the tone summed over fine slices.
    EXPECT_NEAR(fst4wIdealTone(symbols, symbol, 2.5 * symbol), 3.0, 0.05);
    EXPECT_NEAR(fst4wIdealTone(symbols, symbol, 5.5 * symbol), 0.0, 0.05);
    double sum = 0;
    const double dt = symbol / 2000;
    for (double t = dt / 2; t < 12 * symbol; t += dt) sum += fst4wIdealTone(symbols, symbol, t) * dt;
    EXPECT_NEAR(sum, fst4wIdealIntegral(symbols, symbol, 12 * symbol), 1e-6);
    EXPECT_EQ(fst4wIdealTone(symbols, symbol, 160 * symbol + 0.1), 0.0);
}

struct Effect {
    double at;  // seconds from the first write, when its last byte has arrived
    int step;   // -1: carrier off
};

// What the exciter does: each command takes effect when its last byte has
// arrived at `baud`; "A00" after the "X" leaves the carrier off.
std::vector<Effect> carryOut(const Fst4wPlan& plan, int baud) {
    std::vector<Effect> effects;
    for (const TimedCommand& c : plan.commands) {
        const double at = seconds(c.at + wireTime(c.text.size(), baud));
        if (c.text == "X") effects.push_back({at, -1});
        else if (!effects.empty() && effects.back().step < 0) continue;
        else effects.push_back({at, std::stoi(c.text.substr(c.text.size() - 2), nullptr, 16)});
    }
    return effects;
}

struct PlanCheck {
    double maxErrorCycles = 0;
    int lowest = 255, highest = 0;
};

// Checks the plan's form and spacing and measures its phase against the ideal.
PlanCheck check(const Fst4wPlan& plan, const exciter::Fst4wSymbols& symbols, const Fst4wSubmode& submode,
                double hzPerStep, int baud) {
    PlanCheck result;
    const auto& c = plan.commands;
    EXPECT_GE(c.size(), 3u);
    EXPECT_EQ(c.front().at, KeyingDuration{});
    EXPECT_EQ(c.front().text.substr(0, 2), "TA");
    EXPECT_EQ(c[c.size() - 2].text, "X");
    EXPECT_EQ(c.back().text, "A00");
    const double symbol = fst4wSymbolSeconds(submode);
    const KeyingDuration end = plan.firstSymbol + std::chrono::ceil<KeyingDuration>(
                                                      std::chrono::duration<double>(160 * symbol));
    EXPECT_EQ(c[c.size() - 2].at + wireTime(1, baud), end);  // off as the last symbol ends
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        EXPECT_GE(c[i + 1].at, c[i].at + wireTime(c[i].text.size(), baud)) << "command " << i << " " << c[i].text;
        if (i > 0 && i + 2 < c.size()) {  // inside the frame: "Ann", only when the step changes
            EXPECT_EQ(c[i].text.size(), 3u) << c[i].text;
            EXPECT_NE(c[i].text.substr(1), c[i - 1].text.substr(c[i - 1].text.size() - 2));
        }
    }
    const std::vector<Effect> effects = carryOut(plan, baud);
    EXPECT_NEAR(effects.front().at, seconds(plan.firstSymbol), 1e-9);
    // Integrate the commanded frequency and the ideal one side by side.
    const double t0 = seconds(plan.firstSymbol);
    auto ideal = [&](double t) {
        return plan.baseStep * (t - t0) + plan.toneSpacingSteps * fst4wIdealIntegral(symbols, symbol, t - t0);
    };
    double commanded = 0;
    for (std::size_t i = 0; i + 1 < effects.size(); ++i) {
        const Effect& e = effects[i];
        result.lowest = std::min(result.lowest, e.step);
        result.highest = std::max(result.highest, e.step);
        const double next = effects[i + 1].at, slice = seconds(plan.tick) / 8;
        for (double t = e.at; t < next; t = std::min(next, t + slice)) {
            const double u = std::min(next, t + slice);
            commanded += e.step * (u - t);
            result.maxErrorCycles = std::max(result.maxErrorCycles, std::abs(commanded - ideal(u)) * hzPerStep);
            if (u == next) break;
        }
    }
    return result;
}

TEST(Fst4wPlan, EverySubmodeTracksTheIdealPhaseWithinOneStepForOneTick) {
    const exciter::Fst4wSymbols symbols = frame();
    for (const Fst4wSubmode& submode : fst4wSubmodes) {
        SCOPED_TRACE(submode.periodSeconds);
        const Fst4wPlan plan = planFst4wFrame(symbols, submode, {hzPerStep20MHz, 9600, std::nullopt});
        ASSERT_TRUE(plan.error.empty()) << plan.error;
        EXPECT_EQ(plan.tick, KeyingDuration(submode.tick));
        EXPECT_NEAR(plan.toneSpacingSteps, 12000.0 / submode.samplesPerSymbol / hzPerStep20MHz, 1e-9);
        const PlanCheck result = check(plan, symbols, submode, hzPerStep20MHz, 9600);
        const double bound = fst4wPhaseErrorBound(plan, hzPerStep20MHz);
        EXPECT_LE(result.maxErrorCycles, bound);
        EXPECT_LT(bound, 0.02);  // a quarter cycle is where the decoder starts to lose
        // Tone 0 one step up, tone 3 three spacings above it: both reached, and no more than a step beyond.
        EXPECT_EQ(plan.baseStep, 1);
        EXPECT_GE(result.lowest, 0);
        EXPECT_LE(result.lowest, plan.baseStep + 1);
        EXPECT_GE(result.highest, static_cast<int>(plan.baseStep + 3 * plan.toneSpacingSteps) - 1);
        EXPECT_LE(result.highest, plan.baseStep + 3 * plan.toneSpacingSteps + 1);
    }
}

TEST(Fst4wPlan, ASlowLineGetsNoCommandBeforeItHasCarriedTheLastAndThePhaseHolds) {
    const exciter::Fst4wSymbols symbols = frame();
    const Fst4wSubmode submode = fst4wSubmodes[0];
    // At 1200 baud "Ann" takes 25 ms: ticks of 10 ms would ask for more than the line carries.
    const Fst4wPlan slow = planFst4wFrame(symbols, submode, {hzPerStep20MHz, 1200, 10ms});
    ASSERT_TRUE(slow.error.empty());
    const PlanCheck result = check(slow, symbols, submode, hzPerStep20MHz, 1200);
    EXPECT_LT(result.maxErrorCycles, 0.25);
    const Fst4wPlan fast = planFst4wFrame(symbols, submode, {hzPerStep20MHz, 9600, 10ms});
    EXPECT_LT(slow.commands.size(), fast.commands.size() / 2);
    // A tick shorter than "TAnn" on the wire is lengthened to it.
    EXPECT_EQ(planFst4wFrame(symbols, submode, {hzPerStep20MHz, 9600, 1ms}).tick, wireTime(4, 9600));
}

TEST(Fst4wPlan, AnExciterWhoseStepIsTooFineOrUnknownIsRefused) {
    const exciter::Fst4wSymbols symbols = frame();
    const Fst4wPlan fine = planFst4wFrame(symbols, fst4wSubmodes[0], {1e6 / exciter::frequencyStepsPerClock, 9600, {}});
    EXPECT_TRUE(fine.commands.empty());
    EXPECT_EQ(fine.error, "the exciter's step is too fine for FST4W: its tones would span more than the 255 steps of a shift");
    const Fst4wPlan none = planFst4wFrame(symbols, fst4wSubmodes[0], {0, 9600, {}});
    EXPECT_TRUE(none.commands.empty());
    EXPECT_FALSE(none.error.empty());
}

TEST(Fst4wSubmodes, OnlyTheFourPeriodsAreSubmodes) {
    for (double period : {120.0, 300.0, 900.0, 1800.0}) EXPECT_TRUE(fst4wSubmode(period)) << period;
    for (double period : {0.0, 60.0, 120.5, 3600.0, -120.0}) EXPECT_FALSE(fst4wSubmode(period)) << period;
    EXPECT_EQ(fst4wPeriodRefusal(60), "the FST4W period is 120, 300, 900 or 1800 seconds, not 60");
    EXPECT_NEAR(fst4wSymbolSeconds(fst4wSubmodes[3]), 11.2, 1e-12);
}

// 2026-03-14 at h:m:s UTC, plus ms.
UtcTime utc(int h, int m, int s, int ms = 0) {
    namespace c = std::chrono;
    return UtcTime(c::sys_days{c::year(2026) / 3 / 14}) + c::hours(h) + c::minutes(m) + c::seconds(s) +
           c::milliseconds(ms);
}

TEST(Fst4wSlots, EachPeriodCountsFromTheUtcHourOneSecondInUnderTheDutyCycle) {
    using std::chrono::seconds;
    struct Case { UtcTime now; int period, duty; std::optional<UtcTime> previous; UtcTime start; } cases[] = {
        {utc(10, 0, 30), 120, 1, {}, utc(10, 2, 1)},
        {utc(10, 7, 0), 300, 1, {}, utc(10, 10, 1)},
        {utc(10, 10, 1), 300, 1, {}, utc(10, 10, 1)},      // exactly on the start: this slot
        {utc(10, 15, 1, 1), 900, 1, {}, utc(10, 30, 1)},   // a moment late: the next one
        {utc(10, 29, 59), 1800, 1, {}, utc(10, 30, 1)},
        {utc(23, 50, 0), 1800, 1, {}, utc(0, 0, 1) + std::chrono::days(1)},
        {utc(10, 5, 0), 1800, 3, utc(10, 0, 1), utc(11, 30, 1)},  // one in three
        {utc(10, 16, 0), 900, 1, utc(10, 15, 1), utc(10, 30, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextSlotStart(c.now, seconds(c.period), fst4wStartOffset, c.duty, c.previous), c.start)
            << c.period << " " << c.now.time_since_epoch().count();
    }
}

TEST(Fst4wSlots, ACountdownOfAnHourOrMoreShowsTheHours) {
    struct Case { KeyingDuration left; const char* text; } cases[] = {
        {3723s, "WAIT 1:02:03"}, {3600s, "WAIT 1:00:00"}, {3599500ms, "WAIT 1:00:00"},
        {3599s, "WAIT 59:59"},   {83s, "WAIT 01:23"},     {5399s, "WAIT 1:29:59"},
    };
    for (const auto& c : cases) EXPECT_EQ(slotWaitText(c.left), c.text) << c.left.count();
}

class Fst4wFrame : public ::testing::Test {
protected:
    const exciter::Fst4wSymbols symbols = frame();
    const Fst4wSubmode submode = fst4wSubmodes[0];
    const Fst4wPlan plan = planFst4wFrame(symbols, submode, {hzPerStep20MHz, 9600, std::nullopt});
    const KeyingTime start = KeyingTime{} + std::chrono::hours(5);
    Fst4wKeyer keyer;
};

TEST_F(Fst4wFrame, CountsDownThenWritesThePlanOnItsDeadlines) {
    keyer.start(submode, start);
    keyer.setPlan(plan.commands);
    std::vector<Timed> steps = run(keyer, start - 2500ms, 0);
    ASSERT_EQ(steps.size(), 3 + 1 + plan.commands.size());
    EXPECT_EQ(steps[0].text, "WAIT 00:03");
    EXPECT_EQ(steps[2].text, "WAIT 00:01");
    EXPECT_EQ(steps[3].kind, SlotStep::Kind::frameStart);
    EXPECT_EQ(steps[3].text, "T");
    for (std::size_t i = 0; i < plan.commands.size(); ++i) {
        EXPECT_EQ(steps[4 + i].text, plan.commands[i].text) << i;
        EXPECT_EQ(steps[4 + i].at, plan.commands[i].at) << i;
    }
    EXPECT_FALSE(keyer.active());
}

TEST_F(Fst4wFrame, ALateWakeUpWritesTheLatestStepDueAndNeverSkipsTheEdges) {
    keyer.start(submode, start, 10);  // at ten times, as the tools record it
    keyer.setPlan(plan.commands);
    std::vector<Timed> steps = run(keyer, start, 0, 20, 30ms);
    ASSERT_GT(steps.size(), 3u);
    EXPECT_EQ(steps[1].text.substr(0, 2), "TA");
    // After the late wait: the last shift due then, then each on its own time again.
    const std::size_t late = 22;  // frameStart, TA, 20 shifts on time
    KeyingDuration lateAt = steps[late].at;
    std::size_t latest = 0;
    for (std::size_t i = 0; i < plan.commands.size(); ++i)
        if (std::chrono::ceil<KeyingDuration>(std::chrono::duration<double>(plan.commands[i].at) / 10) <= lateAt) latest = i;
    EXPECT_EQ(steps[late].text, plan.commands[latest].text);
    EXPECT_LT(steps.size(), 1 + plan.commands.size());
    EXPECT_EQ(steps[steps.size() - 2].text, "X");
    EXPECT_EQ(steps.back().text, "A00");

    // Started after the last symbol's "X" was due, within the frame: the carrier comes on and goes off again.
    Fst4wKeyer tardy;
    tardy.start(submode, start);
    tardy.setPlan(plan.commands);
    std::vector<Timed> tail = run(tardy, start + plan.commands[plan.commands.size() - 2].at, 0);
    ASSERT_EQ(tail.size(), 4u);
    EXPECT_EQ(tail[1].text.substr(0, 2), "TA");
    EXPECT_EQ(tail[2].text, "X");
    EXPECT_EQ(tail[3].text, "A00");
}

TEST_F(Fst4wFrame, ASlotAlreadyOverKeysNothingAndStopAbandonsTheFrame) {
    keyer.start(submode, start);
    EXPECT_TRUE(run(keyer, start + 110s, 0).empty());
    EXPECT_FALSE(keyer.active());
    keyer.start(submode, start);
    keyer.setPlan(plan.commands);
    EXPECT_EQ(keyer.next(start, 0).kind, SlotStep::Kind::frameStart);
    EXPECT_EQ(keyer.next(start, 0).text, plan.commands[0].text);
    keyer.stop();
    EXPECT_EQ(keyer.next(start + 5s, 0).kind, SlotStep::Kind::done);
}

}  // namespace
}  // namespace keying
