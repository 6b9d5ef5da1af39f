// SPDX-License-Identifier: GPL-3.0-or-later
// VALDRIM's timed writes at the line: the ID keyer at its 0.1 s dot and the
// beacon download's pause after each character, through its own controller
// and console over a machine that waits as the terminal layer does (poll()
// with the time left rounded up to whole milliseconds) and writes to a pty
// whose reader stamps every command. Prints markdown rows; asserts nothing.
// Run build/bin/pacing_bench [--quick].
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "bench/line_timing.h"
#include "common/code_tables.h"
#include "common/exciter_commands.h"
#include "valdrim/console.h"
#include "valdrim/controller.h"
#include "valdrim/terminal/exciter_line.h"

namespace {

using bench::Steady;
using bench::TimedRun;

// No keyboard and no screen; the waits and the line as the terminal has them.
class PacedMachine final : public valdrim::Device {
public:
    PacedMachine(serial::SerialPort& line, TimedRun& run) : line_(line), run_(run) {}

    valdrim::TimePoint now() override { return Steady::now(); }
    void present(const valdrim::TextScreen&) override {}
    std::optional<valdrim::Key> nextKey(valdrim::TimePoint deadline, bool) override {
        for (;;) {
            const valdrim::TimePoint now = Steady::now();
            if (now >= deadline) return std::nullopt;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left, 60'000)));
        }
    }
    bool writeLine(std::string_view bytes) override {
        const bool ok = line_.write(bytes) == serial::WriteStatus::ok;
        run_.written.push_back(Steady::now());
        written_.emplace_back(bytes);
        return ok;
    }
    std::size_t lineWaiting() override { return 0; }
    std::string readLine(std::size_t) override { return {}; }

    const std::vector<std::string>& written() const { return written_; }

private:
    serial::SerialPort& line_;
    TimedRun& run_;
    std::vector<std::string> written_;
};

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void add(TimedRun& plan, std::string_view command, double t) {
    plan.commands.emplace_back(command);
    plan.idealSeconds.push_back(t);
}

// The ID keyer's commands: a dot or dash of carrier and one dot of silence per
// element, then "X" and three dots more.
TimedRun idPlan(const std::string& text, double dot) {
    TimedRun plan;
    double t = 0;
    for (unsigned char c : text) {
        for (exciter::MorseElement e : exciter::morseElements(exciter::morseCode(c))) {
            add(plan, exciter::carrierOnCommand, t);
            t += e == exciter::MorseElement::dash ? 3 * dot : dot;
            add(plan, exciter::carrierOffCommand, t);
            t += dot;
        }
        add(plan, exciter::carrierOffCommand, t);
        t += 3 * dot;
    }
    return plan;
}

// A download: one character per write, each followed by the pause.
TimedRun downloadPlan(const std::string& message, int times, double pause) {
    TimedRun plan;
    for (int k = 0; k < times; ++k)
        for (char c : message) add(plan, std::string(1, c), static_cast<double>(plan.commands.size()) * pause);
    return plan;
}

// A full beacon message: "B", a mode, the Morse of a text, the end mark.
std::string beaconMessage() {
    std::string message = "BF1";
    for (char c : std::string("VVV DE TEST TEST QRSS BEACON LOCATOR JO00AA 73 VVV DE TEST TEST"))
        if (message.size() + 5 <= valdrim::maxBeaconMessageLength) message += exciter::hexField(exciter::morseCode(c), 2);
    return message + "FF~";
}

enum class Job { id, download };

TimedRun runValdrim(Job job, std::size_t commands, std::string& note) {
    const std::string idText = "VVV DE TEST TEST ";
    const std::string beacon = beaconMessage();
    const double pause = std::chrono::duration<double>(valdrim::downloadPauseSteps * valdrim::emptyStepDuration).count();
    const double dot = std::chrono::duration<double>(valdrim::idDotLength).count();
    std::string text = idText;
    int downloads = 1;
    TimedRun run = job == Job::id ? idPlan(text, dot) : downloadPlan(beacon, downloads, pause);
    while (run.commands.size() < commands)
        run = job == Job::id ? idPlan(text += idText, dot) : downloadPlan(beacon, ++downloads, pause);

    std::unique_ptr<testing_support::PtyExciter> farEnd = bench::openFarEnd();
    testing_support::PtyExciter& exciter = *farEnd;
    valdrim::DosControllerState state;
    state.portName = exciter.slavePath();
    state.baudRate = "9600";
    valdrim::LineOpening line = valdrim::openExciterLine(valdrim::deviceTextFor(state));
    if (!line.port) {
        run.note = line.error + ": " + line.detail;
        return run;
    }
    PacedMachine machine(*line.port, run);
    valdrim::Console console(machine);
    valdrim::Controller controller(console, state);
    console.startTimer(valdrim::messageClearingPeriod, [&] { controller.clearMessages(); });
    const double cpuBefore = threadCpuSeconds();
    if (job == Job::id)
        for (char c : text) controller.keyMorseCharacter(static_cast<unsigned char>(c), valdrim::idDotLength);
    else
        for (int k = 0; k < downloads; ++k) controller.sendBeaconMessage(beacon);
    run.cpuSeconds = threadCpuSeconds() - cpuBefore;

    std::size_t bytes = 0;
    for (const std::string& c : run.commands) bytes += c.size();
    if (!exciter.waitForBytes(bytes, std::chrono::seconds(30))) run.note = "the line fell silent";
    if (machine.written() != run.commands) run.note = "written commands differ from the plan";
    if (run.note.empty()) bench::takeArrivals(run, exciter.received());
    note = job == Job::id ? "dot " + std::to_string(static_cast<int>(dot * 1000)) + " ms"
                          : "pause " + std::to_string(static_cast<int>(pause * 1000)) + " ms";
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t commands = bench::commandsPerRow(argc, argv, "VALDRIM");
    std::printf("Each wait is timed from its own start, so the error against the ideal schedule grows over a run;\n"
                "the element figures (each gap against its own length) are what every step keeps.\n\n");
    struct Row {
        const char* name;
        Job job;
    };
    const Row rows[] = {{"VALDRIM ID keyer", Job::id}, {"VALDRIM download", Job::download}};
    TimedRun runs[std::size(rows)];
    std::string notes[std::size(rows)];
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < std::size(rows); ++i)
        running.emplace_back([&, i] { runs[i] = runValdrim(rows[i].job, commands, notes[i]); });
    for (std::thread& t : running) t.join();
    bench::printTableHead(stdout);
    for (std::size_t i = 0; i < std::size(rows); ++i) bench::printTableRow(stdout, rows[i].name, notes[i], runs[i]);
    std::printf("\n%s; %s\n", bench::machineLine().c_str(), bench::farEndScheduling().c_str());
    return 0;
}
