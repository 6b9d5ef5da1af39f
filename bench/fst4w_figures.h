// SPDX-License-Identifier: GPL-3.0-or-later
// The FST4W row of the keying benchmark: one frame's plan as a timed run for
// the engine to key, and each submode's plan in figures (commands, the line's
// occupancy at 9600 baud, the largest phase error against ideal GFSK).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bench/line_timing.h"
#include "keying/fst4w_schedule.h"

namespace bench {

inline constexpr const char* fst4wMessage = "K1ABC FN42 37";
inline constexpr int fst4wClockHz = 20000000;
inline constexpr int fst4wBaud = 9600;

// "T" at the slot, then the FST4W-120 frame's commands, at `timeScale` times their rate.
TimedRun fst4wFramePlan(double timeScale);

// Keeps of the plan what was written, in order: the keyer skips a shift whose
// successor is due when it wakes (late); false when something else was written.
bool keepWritten(TimedRun& plan, const std::vector<std::string>& written);

struct Fst4wPlanFigures {
    std::size_t commands = 0;
    double occupancy = 0;          // of the line over the frame, at 9600 baud
    double maxPhaseErrorCycles = 0;  // the commanded phase against ideal GFSK
    double boundCycles = 0;        // what the plan promises
};
Fst4wPlanFigures fst4wPlanFigures(const keying::Fst4wSubmode& submode);

// The table: every submode's plan, and the engine's lateness in the frame it keyed.
void printFst4wTable(std::FILE* out, const TimedRun& keyed, const std::string& scheduling, double timeScale);

}  // namespace bench
