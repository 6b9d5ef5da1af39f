// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for Pelmar's per-character work: planning a character's keying in
// each mode, and appending to the transmission log however long it has grown.
// Run build/bin/pelmar_bench; the appends should cost the same at every length.
#include <benchmark/benchmark.h>

#include "keying/character_schedule.h"
#include "engine/transmission_log.h"

namespace {

void scheduleCharacters(benchmark::State& state) {
    const keying::KeyingParameters params{static_cast<double>(state.range(0)), 0.1, 5, std::string("05")};
    keying::CharacterKeyer keyer;
    int code = 32;
    std::size_t steps = 0;
    for (auto _ : state) {
        steps += keying::scheduleCharacter(keyer, code, params).size();
        code = code == 127 ? 32 : code + 1;
    }
    state.counters["steps/char"] = benchmark::Counter(static_cast<double>(steps) / state.iterations());
}
BENCHMARK(scheduleCharacters)->DenseRange(0, 4)->ArgName("mode");

void appendToLog(benchmark::State& state) {
    pelmar::TransmissionLog log;
    for (std::int64_t i = 0; i < state.range(0); ++i) log.append('V');
    for (auto _ : state) benchmark::DoNotOptimize(log.append('E'));
    state.counters["held bytes"] = static_cast<double>(log.text().size());
}
BENCHMARK(appendToLog)->Arg(0)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 24);

}  // namespace

BENCHMARK_MAIN();
