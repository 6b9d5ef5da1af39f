// SPDX-License-Identifier: GPL-3.0-or-later
// What the timing benchmarks measure: a run of commands, each with its ideal
// time and the moments it was stamped (after its write returned, and on its
// arrival at the far end of a pty), turned into error figures and printed as
// markdown rows. No keying here; the benchmarks bring the runs.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keying/character_schedule.h"
#include "tests/support/pty_exciter.h"

namespace bench {

using Steady = std::chrono::steady_clock;

struct TimedRun {
    std::vector<std::string> commands;   // in order, as written
    std::vector<double> idealSeconds;    // each command's time in the ideal schedule
    std::vector<Steady::time_point> written;  // when each write returned
    std::vector<Steady::time_point> arrived;  // when its last byte reached the reader
    double cpuSeconds = 0;               // of the keying thread, over the run
    std::string note;                    // what went wrong, if anything
    // When the ideal schedule's 0 falls (a WSPR frame's UTC slot on the keying
    // clock); none: the most punctual command stands for it.
    std::optional<Steady::time_point> origin;
};

// Error against the ideal schedule, in µs: against its deadlines when the
// schedule's origin is known, else taking the most punctual command as the
// origin (so the figures are how late each one came).
struct ErrorFigures {
    double median = 0, p99 = 0, max = 0;
    double drift = 0;                  // median of the last 20 less that of the first 20
    double stepMedian = 0, stepP99 = 0, stepMax = 0;  // |gap to the one before - its ideal gap|
};
ErrorFigures errorFigures(const std::vector<double>& idealSeconds, const std::vector<Steady::time_point>& at,
                          std::optional<Steady::time_point> origin = std::nullopt);

// The far end of a line: the pty fixture with its reader at a real-time
// priority where the system allows it, so that on a busy machine its stamps
// show the pty's delivery rather than the reader's own turn to run.
std::unique_ptr<testing_support::PtyExciter> openFarEnd();
std::string farEndScheduling();   // what the readers got

// Matches the bytes the reader stamped to the run's commands (each arrives
// with its last byte); a mismatch is recorded in the run's note.
void takeArrivals(TimedRun& run, const std::vector<testing_support::PtyExciter::Byte>& bytes);

// The keying thread's CPU seconds per minute of the run.
double cpuPerMinute(const TimedRun& run);

struct Figures {
    ErrorFigures line, write;
    double cpuPerMinute = 0;
};
Figures figuresOf(const TimedRun& run);

void printTableHead(std::FILE* out);
void printTableRow(std::FILE* out, const std::string& row, const std::string& variant, const TimedRun& run);

std::string machineLine();   // cores, load averages, kernel

// The commands of `text` in a character mode and their ideal times, from the
// keying schedule: the thread's "T" before each character, then its steps.
TimedRun characterPlan(const std::string& text, const keying::KeyingParameters& params);

// The commands each row keys at least: 1,000, or 150 with --quick; any other
// argument prints the usage and ends the program. Prints the run's first line.
std::size_t commandsPerRow(int argc, char** argv, const char* what);

}  // namespace bench
