// SPDX-License-Identifier: GPL-3.0-or-later
// The GFSK waveform of FST4W and its tracking on the step grid. Times are
// kept in whole nanoseconds so the ticks do not drift over a half-hour frame;
// the phase is integrated in closed form (the pulse's integral is one of erf).
#include "keying/fst4w_schedule.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/exciter_commands.h"

namespace keying {
namespace {

constexpr double sampleRate = 12000;
constexpr double bandwidthTime = 2.0;  // BT of the Gaussian filter
constexpr double pulseHalfWidth = 1.5;  // symbols either side of the centre
constexpr int baseStep = 1;  // one step of room below tone 0 for the error feedback
constexpr int highestStep = 255;

// erf's slope for the Gaussian of bandwidth-time BT: pi sqrt(2 / ln 2) BT.
const double pulseSlope = std::numbers::pi * std::sqrt(2.0 / std::numbers::ln2) * bandwidthTime;

// An antiderivative of erf(k u).
double erfIntegral(double u) {
    const double k = pulseSlope;
    return u * std::erf(k * u) + std::exp(-k * k * u * u) / (k * std::sqrt(std::numbers::pi));
}

// The pulse's integral from its start (-1.5) to t, in symbols.
double pulseIntegral(double t) {
    auto open = [](double x) { return 0.5 * (erfIntegral(x + 0.5) - erfIntegral(x - 0.5)); };
    const double x = std::clamp(t, -pulseHalfWidth, pulseHalfWidth);
    return open(x) - open(-pulseHalfWidth);
}

double seconds(KeyingDuration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::optional<Fst4wSubmode> fst4wSubmode(double periodSeconds) {
    for (const Fst4wSubmode& s : fst4wSubmodes)
        if (periodSeconds == s.periodSeconds) return s;
    return std::nullopt;
}

std::string fst4wPeriodRefusal(double periodSeconds) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", periodSeconds);
    return std::string("the FST4W period is 120, 300, 900 or 1800 seconds, not ") + value;
}

double fst4wSymbolSeconds(const Fst4wSubmode& submode) { return submode.samplesPerSymbol / sampleRate; }

double gfskPulse(double t) {
    if (std::abs(t) > pulseHalfWidth) return 0;
    return 0.5 * (std::erf(pulseSlope * (t + 0.5)) - std::erf(pulseSlope * (t - 0.5)));
}

double fst4wIdealTone(const exciter::Fst4wSymbols& symbols, double symbolSeconds, double t) {
    if (t < 0 || t >= symbols.size() * symbolSeconds) return 0;
    const double x = t / symbolSeconds;
    double tone = 0;
    for (std::size_t k = 0; k < symbols.size(); ++k) tone += symbols[k] * gfskPulse(x - static_cast<double>(k) - 0.5);
    return tone;
}

double fst4wIdealIntegral(const exciter::Fst4wSymbols& symbols, double symbolSeconds, double t) {
    const double x = std::clamp(t, 0.0, symbols.size() * symbolSeconds) / symbolSeconds;
    const double whole = pulseIntegral(pulseHalfWidth), before = pulseIntegral(-0.5);  // the frame cuts the first pulse
    double sum = 0;
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        const double u = x - static_cast<double>(k) - 0.5;
        if (u <= -pulseHalfWidth) break;
        // Each pulse counts from the frame's start: the carrier is off before it.
        const double from = k == 0 ? before : 0.0;
        sum += symbols[k] * ((u >= pulseHalfWidth ? whole : pulseIntegral(u)) - from);
    }
    return sum * symbolSeconds;
}

KeyingDuration wireTime(std::size_t bytes, int baud) {
    return std::chrono::ceil<KeyingDuration>(std::chrono::duration<double>(10.0 * bytes / std::max(baud, 1)));
}

Fst4wPlan planFst4wFrame(const exciter::Fst4wSymbols& symbols, const Fst4wSubmode& submode, const Fst4wLine& line) {
    Fst4wPlan plan;
    const double symbolSeconds = fst4wSymbolSeconds(submode);
    if (!(line.hzPerStep > 0)) {
        plan.error = "the exciter's frequency step is not known (no clock in the setup file)";
        return plan;
    }
    plan.baseStep = baseStep;
    plan.toneSpacingSteps = 1 / (symbolSeconds * line.hzPerStep);
    // The ideal stays between tone 0 and tone 3; the feedback reaches one step beyond.
    if (baseStep + 3 * plan.toneSpacingSteps + 1 > highestStep) {
        plan.error = "the exciter's step is too fine for FST4W: its tones would span more than the 255 steps of a shift";
        return plan;
    }
    const KeyingDuration carrierOn = wireTime(4, line.baud), shift = wireTime(3, line.baud),
                         off = wireTime(1, line.baud);
    plan.tick = std::max<KeyingDuration>(line.tick.value_or(submode.tick), carrierOn);
    plan.firstSymbol = carrierOn;
    const KeyingDuration end = carrierOn + std::chrono::ceil<KeyingDuration>(
                                               std::chrono::duration<double>(symbols.size() * symbolSeconds));
    const KeyingDuration offAt = end - off;

    auto ideal = [&](KeyingDuration at) {  // steps x seconds since the first symbol began
        const double t = seconds(at - plan.firstSymbol);
        return baseStep * t + plan.toneSpacingSteps * fst4wIdealIntegral(symbols, symbolSeconds, t);
    };
    double error = 0;  // commanded minus ideal, steps x seconds
    int step = -1;
    KeyingDuration lineFree{};
    for (KeyingDuration from = plan.firstSymbol; from < end; from += plan.tick) {
        const KeyingDuration to = std::min(from + plan.tick, end);
        const double span = seconds(to - from), wanted = ideal(to) - ideal(from);
        const int best = std::clamp(static_cast<int>(std::lround((wanted - error) / span)), 0, highestStep);
        if (step < 0) {
            plan.commands.push_back({KeyingDuration{}, exciter::carrierOnAtShiftCommand(best)});
            lineFree = carrierOn;
            step = best;
        } else if (best != step && from - shift >= lineFree && from <= offAt) {
            plan.commands.push_back({from - shift, exciter::shiftCommand(best)});
            lineFree = from;
            step = best;
        }
        error += step * span - wanted;
    }
    plan.commands.push_back({offAt, std::string(exciter::carrierOffCommand)});
    plan.commands.push_back({end, std::string(exciter::unshiftedCommand)});
    return plan;
}

void Fst4wKeyer::start(const Fst4wSubmode& submode, KeyingTime frameStart, double timeScale) {
    submode_ = submode;
    commands_.clear();
    next_ = 0;
    begin(frameStart, timeScale);
}

void Fst4wKeyer::setPlan(std::vector<TimedCommand> commands) {
    commands_ = std::move(commands);
    next_ = 0;
}

// The plan's first command is its "TA" at the frame's start: it is the one
// command that opens the frame, timed as the plan times it.
std::string Fst4wKeyer::openingCommand(std::int32_t shiftSteps) {
    if (commands_.empty()) return SlotFrameKeyer::openingCommand(shiftSteps);
    next_ = 1;
    return commands_.front().text;
}

KeyingDuration Fst4wKeyer::frameLength() const {
    const KeyingDuration symbols = std::chrono::ceil<KeyingDuration>(
        std::chrono::duration<double>(exciter::fst4wSymbolCount * fst4wSymbolSeconds(submode_)));
    return scaled(commands_.empty() ? symbols : std::max(symbols, commands_.back().at));
}

SlotStep Fst4wKeyer::keyingStep(KeyingDuration sinceStart, std::int32_t) {
    using Kind = SlotStep::Kind;
    if (next_ >= commands_.size()) return {};
    auto due = [&](std::size_t i) { return scaled(commands_[i].at) <= sinceStart; };
    // A shift whose successor is due as well is no longer the step in force.
    while (next_ > 0 && next_ + 2 < commands_.size() && due(next_ + 1)) ++next_;
    if (!due(next_)) return {Kind::waitUntil, {}, startsAt() + scaled(commands_[next_].at)};
    return {Kind::command, commands_[next_++].text, {}};
}

double fst4wPhaseErrorBound(const Fst4wPlan& plan, double hzPerStep) { return hzPerStep * seconds(plan.tick); }

}  // namespace keying
