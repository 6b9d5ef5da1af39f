// SPDX-License-Identifier: GPL-3.0-or-later
// The polled relative waits of the replaced scheme.
#include "bench/reference_keyer.h"

#include <chrono>
#include <thread>

#include "common/exciter_commands.h"

namespace bench {
namespace {

// The time of day to the millisecond, as that scheme read it.
double secondsToTheMillisecond() {
    using namespace std::chrono;
    // The cast drops the fraction of a millisecond: 12.3459 s reads as 12.345.
    return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) / 1000;
}

// Returns at the first poll that finds the truncated clock at or past start + seconds. No deadline
// is handed on, so whatever this wait overshoots shifts all that follows it.
void pollWait(double seconds) {
    const double start = secondsToTheMillisecond();
    while (secondsToTheMillisecond() < start + seconds) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void keyWsprWithReference(const exciter::WsprSymbols& symbols, std::int32_t shiftSteps, double symbolSeconds,
                          std::chrono::steady_clock::time_point start,
                          const std::function<void(std::string_view)>& write) {
    // The start keeps its full precision while the polled clock is truncated: a start at 10.0004 s
    // is passed only once the clock reads 10.001.
    const double startSeconds = std::chrono::duration<double>(start.time_since_epoch()).count();
    while (secondsToTheMillisecond() < startSeconds) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    write("T");
    for (std::uint8_t symbol : symbols) {
        // The symbol is widened first, so the multiplication by the shift is done in 64 bits.
        write(exciter::carrierOnAtShiftCommand(std::int64_t{symbol} * shiftSteps));
        // The wait begins after the write has returned, so the time spent writing lengthens the
        // symbol.
        pollWait(symbolSeconds);
    }
    write("X");
}

void keyWithReference(const std::string& text, const keying::KeyingParameters& params,
                      const std::function<void(std::string_view)>& write) {
    // One keyer is used for the whole text, not a new one per character, as characterSchedule's
    // callers key a message in sequence.
    keying::CharacterKeyer keyer;
    for (unsigned char c : text) {
        write("T");
        for (const keying::KeyingStep& step : keying::scheduleCharacter(keyer, c, params)) {
            if (step.kind == keying::KeyingStep::Kind::command) write(step.command);
            // A wait's length is counted in elements: 3 units at 0.1 s an element are 0.3 s.
            if (step.kind == keying::KeyingStep::Kind::wait) pollWait(step.units * params.elementSeconds);
        }
    }
}

}  // namespace bench
