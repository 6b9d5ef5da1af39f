// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's keying timing at the line: the whole engine (controller, transmit
// thread, serial link, a fake window) keys a fixed message into a pty whose
// reader stamps every command, in each row's mode and element length, next to
// the replaced scheme and to the wake-up experiments, all of a row at once.
// The WSPR row keys one frame on a UTC slot (UTC injected) and measures each
// symbol against its deadline from the slot; the FST4W table does the same for
// an FST4W-120 frame, engine only, beside each submode's plan in figures. The
// wake-up latency request acts on the whole machine or on the keying CPU, so
// its variants key alone, one after the other in each mode: the whole
// machine's request, the keying CPU's, none; with the time the idle CPUs spent
// polling. Prints markdown tables; asserts nothing.
// Run build/bin/keying_bench [--quick] [--alone-runs N] [--row NAME]...
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/fst4w_figures.h"
#include "bench/line_timing.h"
#include "bench/machine_cost.h"
#include "bench/stamping_port.h"
#include "bench/reference_keyer.h"
#include "common/exciter_commands.h"
#include "common/wspr_encoder.h"
#include "engine/controller.h"
#include "keying/wspr_schedule.h"
#include "tests/pelmar/fake_view.h"

namespace {

using namespace std::chrono_literals;
using bench::StampingPort;
using bench::Steady;
using bench::TimedRun;

// One line per row; a mode added to the engine adds its row here. WSPR's
// element is its symbol: one frame, at ten times its rate with --quick.
struct Row {
    const char* name;
    double keyingMode;
    double elementSeconds;
};
const Row rows[] = {
    {"ASK 20 ms", 0, 0.02},   {"DFSK 20 ms", 2, 0.02},  {"HELL 20 ms", 3, 0.02},  {"MFSK 20 ms", 4, 0.02},
    {"ASK 100 ms", 0, 0.1},   {"DFSK 100 ms", 2, 0.1},  {"HELL 100 ms", 3, 0.1},  {"MFSK 100 ms", 4, 0.1},
    {"WSPR frame", 10, 8192.0 / 12000},
};
constexpr int shiftSteps = 5;
constexpr const char* wsprMessage = "K1ABC FN42 37";
constexpr auto wsprLead = 2s;  // UTC is injected this long before the frame's slot
double wsprTimeScale = 1;      // 10 with --quick

// FST4W keys through the engine alone: the replaced scheme had no such mode.
const Row fst4wRow{"FST4W-120 frame", 11, 120};

bool isWspr(const Row& row) { return keying::keyingModeFromValue(row.keyingMode) == keying::KeyingMode::wspr; }
bool isFst4w(const Row& row) { return keying::keyingModeFromValue(row.keyingMode) == keying::KeyingMode::fst4w; }
bool isSlot(const Row& row) { return isWspr(row) || isFst4w(row); }
std::string nameOf(const Row& row) { return std::string(row.name) + (isSlot(row) && wsprTimeScale != 1 ? " x10" : ""); }

exciter::WsprSymbols wsprSymbols() {
    return *exciter::encodeWspr(*exciter::parseWsprMessage(wsprMessage).message).symbols;
}

// Sleeps until `lead` before the deadline, then spins on the clock: trades
// processor time for a shorter wake-up tail (an experiment; the engine sleeps).
class SpinningClock final : public pelmar::Clock {
public:
    static constexpr auto lead = 200us;
    time_point now() override { return Steady::now(); }
    void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline) override {
        if (deadline - now() > lead) {
            cv.wait_until(lock, deadline - lead);
            return;
        }
        lock.unlock();
        while (now() < deadline) {
        }
        lock.lock();
    }
};

// Where a variant's wake-up latency request acts.
enum class Scope {
    given,         // as its tuning says, the program's own choice (the five keyed together)
    wholeMachine,  // the PM QoS device, the thread unpinned
    keyingCpu,     // the pinned thread's CPU alone
    none,          // pinned, nothing asked
};

struct Variant {
    const char* name;
    pelmar::WakeUpTuning wakeUps;
    bool spin = false;
    bool reference = false;
    Scope scope = Scope::given;
};
constexpr pelmar::LatencyPlan noRequest{pelmar::LatencyPlan::Moment::none};
// Keyed together, so none is pinned: on one CPU they would wait for each other.
constexpr pelmar::WakeUpTuning rtNoRequest{true, 10, noRequest, false, {}};
constexpr Variant variants[] = {
    {"engine, no tuning", {false, 0, noRequest, false, {}}},
    {"engine, exact timers", {true, 0, noRequest, false, {}}},
    {"engine, exact timers + spin", {true, 0, noRequest, false, {}}, true},
    {"engine, exact timers + RT, no latency request", rtNoRequest},
    {"reference (1 ms polls)", {}, false, true},
};
constexpr std::size_t programDefault = 3;
constexpr std::size_t referenceVariant = 4;
static_assert(variants[programDefault].wakeUps == rtNoRequest && !variants[programDefault].spin &&
              variants[referenceVariant].reference);

// 0 µs held while keying, in the slot frames too (Pelmar holds nothing there: these measure why).
constexpr pelmar::LatencyPlan heldEverywhere{pelmar::LatencyPlan::Moment::whileKeying, 0,
                                             std::chrono::microseconds(2000), std::chrono::milliseconds(300), true};
// Keyed one at a time, each run after the five above and in turn with the others.
constexpr Variant aloneVariants[] = {
    {"whole machine", {true, 10, heldEverywhere, false, {}}, false, false, Scope::wholeMachine},
    {"keying CPU", {true, 10, heldEverywhere, true, {}}, false, false, Scope::keyingCpu},
    {"none", {true, 10, noRequest, true, {}}, false, false, Scope::none},
};
static_assert(pelmar::WakeUpTuning{}.latency.moment == heldEverywhere.moment);
int aloneRuns = 1;                   // rounds of the alone variants per row
std::vector<std::string> rowsWanted;  // none: all

// One frame's commands and their ideal times from the slot, from the WSPR keyer.
TimedRun framePlan() {
    TimedRun plan;
    pelmar::WsprKeyer keyer;
    const exciter::WsprSymbols symbols = wsprSymbols();
    keyer.start(symbols, {}, wsprTimeScale);
    auto at = [&](int i) { return std::chrono::duration<double>(keyer.symbolOffset(i)).count(); };
    plan.commands.push_back("T");
    plan.idealSeconds.push_back(0);
    for (int i = 0; i < exciter::wsprSymbolCount; ++i) {
        plan.commands.push_back(exciter::carrierOnAtShiftCommand(std::int64_t{symbols[i]} * shiftSteps));
        plan.idealSeconds.push_back(at(i));
    }
    plan.commands.push_back("X");
    plan.idealSeconds.push_back(at(exciter::wsprSymbolCount));
    plan.commands.emplace_back(exciter::unshiftedCommand);  // right after, no shift left behind
    plan.idealSeconds.push_back(at(exciter::wsprSymbolCount));
    return plan;
}

// The commands of `text` and their ideal times, from the keying schedule.
TimedRun planOf(const std::string& text, const keying::KeyingParameters& params) {
    if (keying::keyingModeFromValue(params.keyingMode) == keying::KeyingMode::wspr) return framePlan();
    if (keying::keyingModeFromValue(params.keyingMode) == keying::KeyingMode::fst4w)
        return bench::fst4wFramePlan(wsprTimeScale);
    return bench::characterPlan(text, params);
}

std::size_t bytesOf(const TimedRun& plan) {
    std::size_t n = 0;
    for (const std::string& c : plan.commands) n += c.size();
    return n;
}

keying::KeyingParameters parametersOf(const Row& row) {
    return {row.keyingMode, row.elementSeconds, shiftSteps, exciter::hexField(shiftSteps, 2)};
}

// A setup file whose first preset is the row's, on the given port.
class BenchSetupFile {
public:
    BenchSetupFile(const std::string& port, const Row& row) {
        static std::atomic<int> count{0};
        path_ = "/tmp/keying-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".SET";
        char preset[64];
        std::snprintf(preset, sizeof preset, "bench,%d,%d,%g\r\n", static_cast<int>(row.keyingMode), shiftSteps,
                      isWspr(row) ? 1 : row.elementSeconds);
        std::ofstream out(path_, std::ios::binary);
        out << port << "\r\n9600\r\n20000000\r\n136500\r\n0\r\n" << preset;
        for (int k = 1; k < 10; ++k) out << "p" << k << ",0,0,0.1\r\n";
        out << "A\r\nB\r\nC\r\nD\r\n";
    }
    ~BenchSetupFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::chrono::seconds patienceFor(const TimedRun& plan) {
    return std::chrono::seconds(30 + static_cast<long>(3 * plan.idealSeconds.back()));
}

// Checks what was written against the plan and takes the reader's stamps, both
// as they were before the link's end wrote its carrier-off.
void finish(TimedRun& run, StampingPort& port, const std::vector<testing_support::PtyExciter::Byte>& received,
            bool skips = false) {
    if (skips && !bench::keepWritten(run, port.written())) run.note = "written commands not in the plan";
    if (port.written() != run.commands) run.note = "written commands differ from the schedule";
    if (run.note.empty()) bench::takeArrivals(run, received);
}

std::optional<int> keyingCpu() { return pelmar::chooseKeyingCpu(std::nullopt).cpu; }

// The keying CPU's file where it can be written, said once; nothing otherwise, so the row shows it.
std::string keyingCpuState() {
    const std::optional<int> cpu = keyingCpu();
    if (!cpu) return "not pinned";
    const pelmar::LatencyChoice choice = pelmar::chooseLatencyRequest(cpu, {pelmar::cpuSysfsFolder, "/nonexistent"});
    return choice.scope == pelmar::LatencyScope::keyingCpu ? "CPU " + std::to_string(*cpu) : choice.notice;
}

std::unique_ptr<pelmar::LatencyRequest> requestFor(const Variant& variant) {
    switch (variant.scope) {
        case Scope::given: return nullptr;
        case Scope::wholeMachine: return pelmar::makeKernelLatencyRequest();
        case Scope::keyingCpu:
            if (const std::optional<int> cpu = keyingCpu()) return pelmar::makeCpuLatencyRequest(*cpu, nullptr);
            return pelmar::makeNoLatencyRequest();
        case Scope::none: return pelmar::makeNoLatencyRequest();
    }
    return nullptr;
}

TimedRun runEngine(const Row& row, const Variant& variant, const std::string& text, std::string& scheduling) {
    TimedRun run = planOf(text, parametersOf(row));
    std::unique_ptr<testing_support::PtyExciter> farEnd = bench::openFarEnd();
    testing_support::PtyExciter& exciter = *farEnd;
    BenchSetupFile file(exciter.slavePath(), row);
    pelmar::testing::FakeView view;
    pelmar::SteadyClock steady;
    SpinningClock spinning;
    auto owned = std::make_unique<StampingPort>(run);
    StampingPort& port = *owned;
    // The WSPR slot of 2026-03-14 10:02 comes `wsprLead` after the start.
    const pelmar::UtcTime slot = std::chrono::sys_days{std::chrono::year(2026) / 3 / 14} + 10h + 2min + 1s;
    pelmar::InjectedUtcClock clock(variant.spin ? static_cast<pelmar::Clock&>(spinning) : steady, slot - wsprLead);
    if (isSlot(row)) run.origin = pelmar::onKeyingClock(slot, clock.utcNow(), clock.now());
    pelmar::FixedClockSync clockSync({true, true, 0});
    pelmar::Controller controller(view, clock, clockSync, std::move(owned),
                                  pelmar::ControllerOptions{file.path(), 0ms, wsprTimeScale});
    controller.startTransmitThread(variant.wakeUps, requestFor(variant));
    controller.initialiseDialog();
    view.selectEntry(pelmar::Control::modePresetCombo, 0);
    controller.onModePreset();
    view.type(text);
    controller.onSendData();
    if (isFst4w(row)) {
        // Shifts skipped on a late wake-up never come: the frame's end is the status going back to STANDBY.
        const bool begun = view.waitForTextMatching(
            pelmar::Control::logBox, [](const std::string& log) { return log != pelmar::initialLogText; },
            patienceFor(run));
        if (!begun || !view.waitForText(pelmar::Control::statusLabel, "STANDBY", patienceFor(run)))
            run.note = "the frame did not end";
        std::this_thread::sleep_for(200ms);  // the reader's last stamps
    } else if (!exciter.waitForBytes(bytesOf(run), patienceFor(run))) {
        run.note = "the line fell silent";
    }
    run.cpuSeconds = port.writerCpuSeconds();
    scheduling = port.scheduling();
    port.stopStamping();
    const auto received = exciter.received();
    controller.shutdown();
    finish(run, port, received, isFst4w(row));
    return run;
}

TimedRun runReference(const Row& row, const std::string& text, std::string& scheduling) {
    TimedRun run = planOf(text, parametersOf(row));
    if (isWspr(row)) {  // the replaced scheme left the last shift behind
        run.commands.pop_back();
        run.idealSeconds.pop_back();
    }
    std::unique_ptr<testing_support::PtyExciter> farEnd = bench::openFarEnd();
    testing_support::PtyExciter& exciter = *farEnd;
    auto owned = std::make_unique<StampingPort>(run);
    StampingPort& port = *owned;
    pelmar::ExciterLink link(std::move(owned), 0ms);
    link.openLink(exciter.slavePath(), 9600);
    if (isWspr(row)) run.origin = Steady::now() + wsprLead;
    std::thread keying([&] {
        auto write = [&](std::string_view c) { link.sendCommand(c); };
        if (isWspr(row))
            bench::keyWsprWithReference(wsprSymbols(), shiftSteps, row.elementSeconds / wsprTimeScale, *run.origin,
                                        write);
        else
            bench::keyWithReference(text, parametersOf(row), write);
        run.cpuSeconds = port.writerCpuSeconds();
    });
    keying.join();
    scheduling = port.scheduling();
    if (!exciter.waitForBytes(bytesOf(run), patienceFor(run))) run.note = "the line fell silent";
    port.stopStamping();
    const auto received = exciter.received();
    link.closeLink();
    finish(run, port, received);
    return run;
}

// The fixed message, repeated until a row has at least `commands` commands.
std::string messageFor(const Row& row, std::size_t commands) {
    if (isWspr(row)) return wsprMessage;  // one frame, whatever the count
    if (isFst4w(row)) return bench::fst4wMessage;
    const std::string message = "CQ CQ DE TEST TEST = RST 599 5NN 73 TU K ";
    std::string text = message;
    while (planOf(text, parametersOf(row)).commands.size() < commands) text += message;
    return text;
}

bool wanted(const Row& row) {
    if (rowsWanted.empty()) return true;
    for (const std::string& name : rowsWanted)
        if (name == row.name) return true;
    return false;
}

std::vector<bench::RunCost> costs;

// The targets: at 20 ms p99 <= 200 and max <= 1000 with at most 1.1 cores polling;
// a slot frame within 1 ms of its plan.
std::string verdict(const Row& row, const TimedRun& run, const bench::Figures& f, double pollCores) {
    if (!run.note.empty()) return run.note;
    if (isSlot(row)) return f.line.max <= 1000 ? "within 1 ms" : "beyond 1 ms";
    if (row.elementSeconds > 0.02) return "";
    const bool met = f.line.p99 <= 200 && f.line.max <= 1000 && (pollCores < 0 || pollCores <= 1.1);
    return met ? "met" : "missed";
}

void runAlone(const Row& row, const std::string& text) {
    for (const Variant& variant : aloneVariants) {
        std::string scheduling;
        bench::MachineCost cost;
        const TimedRun run = runEngine(row, variant, text, scheduling);
        cost.stop();
        const double minutes = cost.wallSeconds() / 60;
        bench::printTableRow(stdout, nameOf(row),
                             std::string("alone, ") + variant.name + " (" + scheduling + "; load " + cost.load() + ")",
                             run);
        const bench::Figures f = bench::figuresOf(run);
        const double pollCores = cost.idlePollSeconds() < 0 ? -1 : cost.idlePollSeconds() / cost.wallSeconds();
        costs.push_back({nameOf(row), variant.name, cost.load(), bench::cpuPerMinute(run),
                         cost.processCpuSeconds() / minutes, pollCores < 0 ? -1 : pollCores * 60, f.line.p99,
                         f.line.max, pollCores, verdict(row, run, f, pollCores)});
    }
}

struct RowResult {
    TimedRun runs[std::size(variants)];
    std::string scheduling[std::size(variants)];
};

std::string ratio(double reference, double engine) {
    // Below 50 µs the engine's figure is within what the pty adds; say how much the reference exceeds that.
    constexpr double floor = 50;
    char text[32];
    if (std::abs(engine) < floor) std::snprintf(text, sizeof text, "> %.0f", std::abs(reference) / floor);
    else std::snprintf(text, sizeof text, "%.1f", std::abs(reference / engine));
    return text;
}

// The goals the engine is held to, with those it missed in this run.
std::string targetsMissed(const Row& row, const bench::Figures& engine, const bench::Figures& reference) {
    std::string missed;
    auto check = [&](bool met, const char* what) {
        if (!met) missed += std::string(missed.empty() ? "" : ", ") + what;
    };
    if (row.elementSeconds <= 0.02) {
        check(engine.line.p99 <= 300, "line p99 > 300");
        check(engine.line.max <= 1000, "line max > 1000");
    }
    check(engine.write.p99 <= 100, "write p99 > 100");
    check(std::abs(engine.line.drift) <= 1000, "drift > 1000");
    check(engine.line.stepMax <= 1000, "element at the line > 1000");
    check(engine.write.stepMax <= 1000, "element at the write > 1000");
    check(engine.cpuPerMinute * 10 <= reference.cpuPerMinute, "CPU > 1/10");
    return missed.empty() ? "all met" : missed;
}

void printRatios(const Row& row, const RowResult& r) {
    const bench::Figures engine = bench::figuresOf(r.runs[programDefault]);
    const bench::Figures reference = bench::figuresOf(r.runs[referenceVariant]);
    std::printf("| %s | %s | %s | %s | %s | %s | %.1f | %s |\n", nameOf(row).c_str(),
                ratio(reference.line.median, engine.line.median).c_str(),
                ratio(reference.line.p99, engine.line.p99).c_str(), ratio(reference.line.max, engine.line.max).c_str(),
                ratio(reference.line.drift, engine.line.drift).c_str(),
                ratio(reference.line.stepMax, engine.line.stepMax).c_str(),
                engine.cpuPerMinute > 0 ? reference.cpuPerMinute / engine.cpuPerMinute : 0,
                targetsMissed(row, engine, reference).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--alone-runs" && i + 1 < argc) aloneRuns = std::atoi(argv[++i]);
        else if (arg == "--row" && i + 1 < argc) rowsWanted.emplace_back(argv[++i]);
        else args.push_back(argv[i]);
    }
    argc = static_cast<int>(args.size());
    argv = args.data();
    const std::size_t commands = bench::commandsPerRow(argc, argv, "Pelmar");
    if (argc == 2) wsprTimeScale = 10;  // --quick: the frame in 11 s instead of 111
    std::printf("Error of each command against its ideal schedule, in µs: at the line (the pty reader's stamp)\n"
                "and at the write (the engine's stamp after each write returned); drift: the last 20 less the\n"
                "first 20; element: how far each gap between two commands strays from its length. Targets:\n"
                "at 20 ms line p99 <= 300 and max <= 1000; write p99 <= 100; drift <= 1000; every element\n"
                "within 1000; CPU at most a tenth of the reference's. The WSPR row is one frame (%s), each\n"
                "symbol's error against its deadline from the UTC slot rather than from the most punctual.\n\n",
                wsprTimeScale == 1 ? "at its own rate, 111 s" : "at ten times its rate");
    bench::printTableHead(stdout);
    std::vector<RowResult> results(std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        if (!wanted(row)) continue;
        const std::string text = messageFor(row, commands);
        std::vector<std::thread> running;
        for (std::size_t v = 0; v < std::size(variants); ++v)
            running.emplace_back([&, v] {
                results[i].runs[v] = variants[v].reference
                                         ? runReference(row, text, results[i].scheduling[v])
                                         : runEngine(row, variants[v], text, results[i].scheduling[v]);
            });
        for (std::thread& t : running) t.join();
        for (std::size_t v = 0; v < std::size(variants); ++v)
            bench::printTableRow(stdout, nameOf(row),
                                 std::string(variants[v].name) + " (" + results[i].scheduling[v] + ")",
                                 results[i].runs[v]);
        // Unless rows are named, the 100 ms rows do not key alone (they would double the run).
        const bool alone = !rowsWanted.empty() || isSlot(row) || row.elementSeconds <= 0.02;
        for (int round = 0; alone && round < aloneRuns; ++round) runAlone(row, text);
    }
    std::printf("\nThe reference's figures divided by the engine's as Pelmar runs it (%s):\n\n"
                "| row | line median | line p99 | line max | drift | element max | CPU | targets |\n"
                "|---|---:|---:|---:|---:|---:|---:|---|\n",
                variants[programDefault].name);
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (wanted(rows[i])) printRatios(rows[i], results[i]);
    std::string fst4wScheduling;
    const TimedRun fst4w = runEngine(fst4wRow, variants[programDefault], messageFor(fst4wRow, commands), fst4wScheduling);
    if (rowsWanted.empty() || wanted(fst4wRow))
        for (int round = 0; round < aloneRuns; ++round) runAlone(fst4wRow, messageFor(fst4wRow, commands));
    bench::printCostTable(stdout, costs, keyingCpuState());
    bench::printFst4wTable(stdout, fst4w, fst4wScheduling, wsprTimeScale);
    std::printf("\n%s; %s\n", bench::machineLine().c_str(), bench::farEndScheduling().c_str());
    return 0;
}
