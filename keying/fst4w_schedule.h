// SPDX-License-Identifier: GPL-3.0-or-later
// FST4W's GFSK realised on the exciter's step grid: the ideal waveform (four
// tones a symbol rate apart, Gaussian-smoothed with BT 2 over three symbols)
// and one frame planned as timed shift commands whose accumulated phase
// tracks it. Pure: a function of the symbols, the submode and the line.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/fst4w_encoder.h"
#include "keying/slot_frame.h"
#include "keying/time.h"

namespace keying {

struct Fst4wSubmode {
    int periodSeconds = 0;     // the slot: 120, 300, 900 or 1800
    int samplesPerSymbol = 0;  // at 12 kHz
    std::chrono::milliseconds tick{};  // how often the tracking decides a step
};

// Ticks of a small fraction of a symbol: the phase stays within one step held
// for one tick, and the line is busy a few per cent of the time at 9600 baud.
inline constexpr std::array<Fst4wSubmode, 4> fst4wSubmodes = {{
    {120, 8200, std::chrono::milliseconds(10)},
    {300, 21504, std::chrono::milliseconds(20)},
    {900, 66560, std::chrono::milliseconds(50)},
    {1800, 134400, std::chrono::milliseconds(100)},
}};

inline constexpr std::chrono::seconds fst4wStartOffset{1};  // a frame starts 1 s into its period

// The submode of a period in seconds, or nothing when it is none of the four.
std::optional<Fst4wSubmode> fst4wSubmode(double periodSeconds);
// "the FST4W period is 120, 300, 900 or 1800 seconds, not 60"
std::string fst4wPeriodRefusal(double periodSeconds);

double fst4wSymbolSeconds(const Fst4wSubmode& submode);

// The frequency pulse of one symbol, t in symbols from its centre: zero
// beyond 1.5 either side; the pulses of a constant tone add up to one.
double gfskPulse(double t);

// The ideal frequency, in tone spacings above tone 0, t seconds after the
// first symbol begins (zero before it and after the last has ended), and its
// integral from 0 to t, in tone spacings times seconds.
double fst4wIdealTone(const exciter::Fst4wSymbols& symbols, double symbolSeconds, double t);
double fst4wIdealIntegral(const exciter::Fst4wSymbols& symbols, double symbolSeconds, double t);

// A command and when to write it, from the frame's first write.
struct TimedCommand {
    KeyingDuration at{};
    std::string text;
};

struct Fst4wLine {
    double hzPerStep = 0;  // the exciter's frequency step
    int baud = 9600;       // ten bits a byte on the wire
    std::optional<KeyingDuration> tick;  // the submode's own when not given
};

struct Fst4wPlan {
    std::vector<TimedCommand> commands;  // empty when refused
    std::string error;                   // why the frame cannot be keyed on this exciter
    int baseStep = 0;                    // tone 0's offset above the dial, in steps
    double toneSpacingSteps = 0;         // the symbol rate in steps
    KeyingDuration firstSymbol{};        // when the "TA" has arrived: the first symbol begins
    KeyingDuration tick{};
};

// How long `bytes` take on the wire at `baud`, rounded up to the nanosecond.
KeyingDuration wireTime(std::size_t bytes, int baud);

// One frame: "TA" + the first step at 0, "A" + hex at tick times whenever the
// step changes, "X" so that it lands as the last symbol ends, then "A00".
// Each command is written one wire time before it is to take effect; a tick
// whose command the line could not carry by then keeps the step it has. The
// step of each tick is the one that brings the accumulated phase closest to
// the ideal's (first-order error feedback): at tick boundaries the phase error
// is within half a step held for a tick, and never beyond a whole one (stated
// as fst4wPhaseErrorBound). The carrier is keyed at the frame's edges: the
// exciter cannot ramp its amplitude as a sound card does.
Fst4wPlan planFst4wFrame(const exciter::Fst4wSymbols& symbols, const Fst4wSubmode& submode, const Fst4wLine& line);

// The bound on the phase error in cycles: one step held for one tick.
double fst4wPhaseErrorBound(const Fst4wPlan& plan, double hzPerStep);

// One FST4W frame on its slot: the countdown, then the plan's commands at
// their deadlines, the first ("TA" and tone 0's step) opening the frame. A late wake-up writes the latest shift that is due and
// skips those before it; the first "TA", the "X" and the "A00" are never
// skipped. The shift of the preset is not used: the plan holds the steps.
class Fst4wKeyer : public SlotFrameKeyer {
public:
    void start(const Fst4wSubmode& submode, KeyingTime frameStart, double timeScale = 1);
    // The frame's commands, for a message taken only as its frame begins.
    void setPlan(std::vector<TimedCommand> commands);
    std::string openingCommand(std::int32_t shiftSteps) override;

private:
    KeyingDuration frameLength() const override;
    SlotStep keyingStep(KeyingDuration sinceStart, std::int32_t shiftSteps) override;

    Fst4wSubmode submode_{};
    std::vector<TimedCommand> commands_;
    std::size_t next_ = 0;  // the next command to write
};

}  // namespace keying
