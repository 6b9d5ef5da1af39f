// SPDX-License-Identifier: GPL-3.0-or-later
// Error figures of a timed run and the markdown rows that show them.
#include "bench/line_timing.h"

#include <pthread.h>
#include <sched.h>
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace bench {
namespace {

// Nearest-rank quantile, without interpolation: for 10 values the median is the 5th smallest and
// p99 the 10th. The vector is taken by value because it gets sorted. q must be above 0, since rank
// 0 has no index.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

double medianOf(std::vector<double> v) { return quantile(std::move(v), 0.5); }

constexpr int readerPriority = 20;   // above the keying thread's, so the reader is never the one waiting
// Atomic because the benchmark opens far ends from several threads at once; it holds the outcome
// of the latest attempt.
std::atomic<bool> readerRealtime{false};

}  // namespace

// Raises the calling thread just while the far end is built, then puts its old policy back.
// Restoring earlier would leave the reader at normal priority; not restoring would let the
// caller's later work, keying included, run at the reader's priority.
std::unique_ptr<testing_support::PtyExciter> openFarEnd() {
    // The reader thread inherits the scheduling of the thread that starts it.
    sched_param before{};
    int policy = 0;
    ::pthread_getschedparam(::pthread_self(), &policy, &before);
    sched_param fifo{};
    fifo.sched_priority = readerPriority;
    // Without permission for real-time scheduling this fails and the run goes on at normal
    // priority; farEndScheduling() then says so under the tables.
    const bool raised = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &fifo) == 0;
    readerRealtime = raised;
    auto farEnd = std::make_unique<testing_support::PtyExciter>();
    if (raised) ::pthread_setschedparam(::pthread_self(), policy, &before);
    return farEnd;
}

std::string farEndScheduling() {
    return readerRealtime ? "the pty's reader at FIFO " + std::to_string(readerPriority)
                          : "the pty's reader at normal priority (no real-time priority allowed)";
}

// Lateness of each command in µs, and how it spreads. With an origin, errors are measured from
// that moment and may be negative. Without one there is no absolute deadline, so the most punctual
// command becomes zero.
ErrorFigures errorFigures(const std::vector<double>& idealSeconds, const std::vector<Steady::time_point>& at,
                          std::optional<Steady::time_point> origin) {
    ErrorFigures f;
    const std::size_t n = std::min(idealSeconds.size(), at.size());
    // One command has no gap to measure, so the figures keep their defaults.
    if (n < 2) return f;
    std::vector<double> error(n);
    for (std::size_t i = 0; i < n; ++i)
        error[i] = std::chrono::duration<double, std::micro>(at[i] - origin.value_or(at[0])).count() -
                   idealSeconds[i] * 1e6;
    // Measured from the first command, errors of 0, -30 and 50 become 30, 0 and 80; a late first
    // command thus does not make the others look early.
    if (!origin) {
        const double earliest = *std::min_element(error.begin(), error.end());
        for (double& e : error) e -= earliest;
    }
    f.median = medianOf(error);
    f.p99 = quantile(error, 0.99);
    f.max = *std::max_element(error.begin(), error.end());
    // At most half the run, so the two ends never overlap: 30 commands compare 15 with 15. Medians
    // keep a single late command from passing for drift.
    const std::size_t edge = std::min<std::size_t>(20, n / 2);
    f.drift = medianOf({error.end() - static_cast<std::ptrdiff_t>(edge), error.end()}) -
              medianOf({error.begin(), error.begin() + static_cast<std::ptrdiff_t>(edge)});
    // The change in error between neighbours is the measured gap less the ideal one: errors of 40
    // and then 100 mean an element 60 µs too long. A constant offset cancels out.
    std::vector<double> step(n - 1);
    for (std::size_t i = 1; i < n; ++i) step[i - 1] = std::abs(error[i] - error[i - 1]);
    f.stepMedian = medianOf(step);
    f.stepP99 = quantile(step, 0.99);
    f.stepMax = *std::max_element(step.begin(), step.end());
    return f;
}

// Pairs the byte stream with the commands and stamps each command with the arrival of its last
// byte. At the first mismatch, or when the bytes run out, it sets the note and stops, leaving only
// the commands before it stamped.
void takeArrivals(TimedRun& run, const std::vector<testing_support::PtyExciter::Byte>& bytes) {
    run.arrived.clear();
    std::size_t at = 0;
    for (const std::string& command : run.commands) {
        for (char c : command) {
            if (at >= bytes.size() || bytes[at].value != c) {
                run.note = "line differs from the commands at byte " + std::to_string(at);
                return;
            }
            ++at;
        }
        // Relies on commands not being empty: the byte before the current position has to belong
        // to this command.
        run.arrived.push_back(bytes[at - 1].at);
    }
    if (at != bytes.size()) run.note = std::to_string(bytes.size() - at) + " bytes more on the line than written";
}

// Scaled to the time between the first and last write: 0.3 s of CPU over 90 s is 0.2 s per minute.
// Returns 0 when there is no such span to divide by.
double cpuPerMinute(const TimedRun& run) {
    if (run.written.size() < 2) return 0;
    const double minutes = std::chrono::duration<double>(run.written.back() - run.written.front()).count() / 60;
    return minutes > 0 ? run.cpuSeconds / minutes : 0;
}

// Line and write are judged against the same schedule. Without an origin, each is shifted by its
// own earliest command, so their difference is not the transit time.
Figures figuresOf(const TimedRun& run) {
    return {errorFigures(run.idealSeconds, run.arrived, run.origin),
            errorFigures(run.idealSeconds, run.written, run.origin), cpuPerMinute(run)};
}

void printTableHead(std::FILE* out) {
    std::fprintf(out,
                 "| row | variant | commands | line median / p99 / max | drift | element median / p99 / max "
                 "| write median / p99 / max | write element max | CPU s/min |\n"
                 "|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
}

void printTableRow(std::FILE* out, const std::string& row, const std::string& variant, const TimedRun& run) {
    if (!run.note.empty()) {
        // The note takes the place of the line figures, and the empty cells keep the row at the
        // table's nine columns.
        std::fprintf(out, "| %s | %s | %zu | %s | | | | | |\n", row.c_str(), variant.c_str(), run.commands.size(),
                     run.note.c_str());
        return;
    }
    const Figures f = figuresOf(run);
    std::fprintf(out,
                 "| %s | %s | %zu | %.0f / %.0f / %.0f | %.0f | %.0f / %.0f / %.0f | %.0f / %.0f / %.0f | %.0f | %.4f |\n",
                 row.c_str(), variant.c_str(), run.commands.size(), f.line.median, f.line.p99, f.line.max,
                 f.line.drift, f.line.stepMedian, f.line.stepP99, f.line.stepMax, f.write.median, f.write.p99,
                 f.write.max, f.write.stepMax, f.cpuPerMinute);
    // Rows take long to produce; flushing shows each one at once, even when the output goes to a
    // pipe or a file.
    std::fflush(out);
}

std::string machineLine() {
    double load[3] = {0, 0, 0};
    std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
    utsname u{};
    ::uname(&u);
    char text[256];
    std::snprintf(text, sizeof text, "%u cores, load average %.2f %.2f %.2f, Linux %s",
                  std::thread::hardware_concurrency(), load[0], load[1], load[2], u.release);
    return text;
}

// Accepts nothing but --quick and ends the program with status 2 otherwise, so a caller with
// options of its own has to strip them first. It also prints the heading, so it belongs before any
// table.
std::size_t commandsPerRow(int argc, char** argv, const char* what) {
    const bool quick = argc == 2 && std::strcmp(argv[1], "--quick") == 0;
    if (argc > 2 || (argc == 2 && !quick)) {
        std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
        std::exit(2);
    }
    const std::size_t commands = quick ? 150 : 1000;
    std::printf("%s%s: %s, at least %zu commands per row; %s\n\n", argv[0], quick ? " --quick" : "", what, commands,
                machineLine().c_str());
    return commands;
}

// Builds the ideal schedule on a clock that only waits move forward: a wait of 3 units at 0.02 s
// makes what follows due 0.06 s later. Commands with no wait between them share one ideal time, so
// the time they take on the line counts as error.
TimedRun characterPlan(const std::string& text, const keying::KeyingParameters& params) {
    TimedRun plan;
    // One keyer serves the whole text, so whatever state it keeps passes from one character to the
    // next.
    keying::CharacterKeyer keyer;
    double t = 0;
    for (unsigned char c : text) {
        plan.commands.push_back("T");
        plan.idealSeconds.push_back(t);
        for (const keying::KeyingStep& step : keying::scheduleCharacter(keyer, c, params)) {
            if (step.kind == keying::KeyingStep::Kind::command) {
                plan.commands.push_back(step.command);
                plan.idealSeconds.push_back(t);
            }
            if (step.kind == keying::KeyingStep::Kind::wait) t += step.units * params.elementSeconds;
        }
    }
    return plan;
}

}  // namespace bench
