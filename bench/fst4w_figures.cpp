// SPDX-License-Identifier: GPL-3.0-or-later
// FST4W's figures for the keying benchmark. The phase is measured from the
// commands as the exciter carries them out: each step from the moment the
// last byte of its command has arrived.
#include "bench/fst4w_figures.h"

#include <algorithm>
#include <cmath>

#include "common/exciter_commands.h"
#include "common/fst4w_encoder.h"

namespace bench {
namespace {

double hzPerStep() { return exciter::win::hzPerStep(fst4wClockHz); }

// Neither the parse nor the encoding is checked before it is dereferenced, so fst4wMessage has to
// remain a message that the encoder accepts.
exciter::Fst4wSymbols symbols() {
    return *exciter::encodeFst4w(*exciter::parseFst4wMessage(fst4wMessage).message).symbols;
}

// The keyed run and the table both plan through here, which keeps them on the same message, clock
// and baud rate.
keying::Fst4wPlan planFor(const keying::Fst4wSubmode& submode) {
    return keying::planFst4wFrame(symbols(), submode, {hzPerStep(), fst4wBaud, std::nullopt});
}

double seconds(keying::KeyingDuration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// Dividing by the scale shortens the schedule: at 10, a command planned for 60 s is due at 6 s.
// The texts and their order stay the same.
TimedRun fst4wFramePlan(double timeScale) {
    TimedRun run;
    run.commands.push_back("T");
    run.idealSeconds.push_back(0);
    for (const keying::TimedCommand& c : planFor(keying::fst4wSubmodes[0]).commands) {
        run.commands.push_back(c.text);
        run.idealSeconds.push_back(seconds(c.at) / timeScale);
    }
    return run;
}

// Walks the plan once, matching each written command to the next unused entry with the same text.
// A plan of T, A, B, X with T, B, X written keeps those three with their own ideal times, so
// lateness is still measured against the right deadlines. On false the plan is left unchanged.
bool keepWritten(TimedRun& plan, const std::vector<std::string>& written) {
    // Copied whole so that the run's other fields, such as its origin and stamps, survive; only
    // the two parallel lists are rebuilt.
    TimedRun kept = plan;
    kept.commands.clear();
    kept.idealSeconds.clear();
    std::size_t next = 0;
    for (const std::string& command : written) {
        while (next < plan.commands.size() && plan.commands[next] != command) ++next;
        if (next == plan.commands.size()) return false;
        kept.commands.push_back(command);
        kept.idealSeconds.push_back(plan.idealSeconds[next++]);
    }
    plan = std::move(kept);
    return true;
}

// Adds up the phase that the commanded steps produce over time and compares it with the ideal
// phase at each slice, keeping the largest gap.
Fst4wPlanFigures fst4wPlanFigures(const keying::Fst4wSubmode& submode) {
    const keying::Fst4wPlan plan = planFor(submode);
    const exciter::Fst4wSymbols frame = symbols();
    Fst4wPlanFigures figures;
    figures.commands = plan.commands.size();
    figures.boundCycles = keying::fst4wPhaseErrorBound(plan, hzPerStep());
    double busy = 0;
    for (const keying::TimedCommand& c : plan.commands) busy += seconds(keying::wireTime(c.text.size(), fst4wBaud));
    const double start = seconds(plan.firstSymbol), length = seconds(plan.commands.back().at) - start;
    // Time spent sending bytes over the span from the first symbol to the last command: 11 s of
    // sending in 110 s gives 0.1, printed as 10.0 %.
    figures.occupancy = busy / length;
    // Steps in force from each command's arrival until the next one's, up to the "X".
    const double symbolSeconds = keying::fst4wSymbolSeconds(submode), slice = seconds(plan.tick) / 10;
    double commanded = 0;
    for (std::size_t i = 0; i + 2 < plan.commands.size(); ++i) {
        const keying::TimedCommand& c = plan.commands[i];
        // The shift is read from the last two characters as unsigned hex, so "0A" is 10 steps and
        // "FF" is 255. Commands reached by this loop must end in such digits, or std::stoi may
        // throw.
        const int step = std::stoi(c.text.substr(c.text.size() - 2), nullptr, 16);
        const double from = seconds(c.at + keying::wireTime(c.text.size(), fst4wBaud));
        const keying::TimedCommand& n = plan.commands[i + 1];
        const double to = seconds(n.at + keying::wireTime(n.text.size(), fst4wBaud));
        for (double t = from; t < to;) {
            // Clamped to the next command's arrival, so that slices neither overlap nor leave a
            // gap: 2.5 ms in 1 ms slices becomes 1, 1 and 0.5.
            const double u = std::min(to, t + slice);
            // Never reset between commands: a phase error left by one step carries into the next,
            // as it would in a real oscillator.
            commanded += step * (u - t);
            const double ideal = plan.baseStep * (u - start) +
                                 plan.toneSpacingSteps * keying::fst4wIdealIntegral(frame, symbolSeconds, u - start);
            // Both sums are in steps times seconds; multiplying by Hz per step turns them into
            // cycles. A gap of 0.5 at 0.005 Hz a step is 0.0025 cycle. The sign is dropped.
            figures.maxPhaseErrorCycles = std::max(figures.maxPhaseErrorCycles, std::abs(commanded - ideal) * hzPerStep());
            t = u;
        }
    }
    return figures;
}

void printFst4wTable(std::FILE* out, const TimedRun& keyed, const std::string& scheduling, double timeScale) {
    std::fprintf(out,
                 "\nFST4W, %s at %d Hz clock (%.4f Hz a step), %d baud: each submode's frame as planned (phase\n"
                 "tracking), and the engine's lateness on the FST4W-120 frame it keyed (%s, %s), in µs against\n"
                 "each command's deadline from the UTC slot:\n\n"
                 "| submode | tick | commands | line busy | max phase error | bound |\n|---|---:|---:|---:|---:|---:|\n",
                 fst4wMessage, fst4wClockHz, hzPerStep(), fst4wBaud,
                 timeScale == 1 ? "at its own rate" : "at ten times its rate", scheduling.c_str());
    for (const keying::Fst4wSubmode& submode : keying::fst4wSubmodes) {
        const Fst4wPlanFigures f = fst4wPlanFigures(submode);
        std::fprintf(out, "| FST4W-%d | %lld ms | %zu | %.1f %% | %.4f cycle | %.4f cycle |\n", submode.periodSeconds,
                     static_cast<long long>(submode.tick.count()), f.commands, 100 * f.occupancy,
                     f.maxPhaseErrorCycles, f.boundCycles);
    }
    // A note means that the run failed or did not match its plan, so its lateness is not worked
    // out; the plan figures above do not depend on it.
    if (!keyed.note.empty()) {
        std::fprintf(out, "\nFST4W-120 keyed: %s\n", keyed.note.c_str());
        return;
    }
    const Figures figures = figuresOf(keyed);
    // The keyed run holds only the commands that were written, so the full plan is rebuilt to
    // count the skipped ones: 1000 planned and 990 kept gives 10.
    const std::size_t planned = fst4wFramePlan(timeScale).commands.size();
    std::fprintf(out,
                 "\n| FST4W-120 keyed | commands | skipped (woken late) | median | p99 | max |\n"
                 "|---|---:|---:|---:|---:|---:|\n"
                 "| at the line | %zu | %zu | %.0f | %.0f | %.0f |\n| at the write | | | %.0f | %.0f | %.0f |\n",
                 keyed.commands.size(), planned - keyed.commands.size(), figures.line.median, figures.line.p99,
                 figures.line.max, figures.write.median, figures.write.p99, figures.write.max);
}

}  // namespace bench
