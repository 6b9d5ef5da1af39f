// SPDX-License-Identifier: GPL-3.0-or-later
// `--plan`: the setup file read as the station reads it, the schedule by the
// loader both faces use, the preview from now or the fixed clock.
#include "pelmard/schedule_setup.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "schedule/preview.h"
#include "schedule/utc_text.h"

namespace pelmard {

// Prints the keying plan and returns the process's exit status. The start time is settled first,
// then the setup file is read, because both loading the schedule and rendering the plan need it.
// Each refusal returns 2 before anything has gone to stdout.
int printPlan(int hours) {
    keying::UtcTime from = std::chrono::system_clock::now();
    if (const char* fixed = std::getenv(utcNowVariable)) {
        const std::optional<keying::UtcTime> t = schedule::parseUtcText(fixed);
        if (!t) {
            std::cerr << "pelmard: " << utcNowVariable << "=" << fixed
                      << " is not a UTC time (YYYY-MM-DDTHH:MM[:SS]Z)\n";
            return 2;
        }
        from = *t;
    }
    const exciter::LoadedSetupFile setupFile = exciter::loadSetupFile(exciter::setupFileName);
    if (!setupFile.bytes) {
        std::cerr << "pelmard: no " << exciter::setupFileName << " here to plan with\n";
        return 2;
    }
    const exciter::SetupFile setup = exciter::parseSetupFile(*setupFile.bytes);
    const LoadedSchedule loaded = loadSchedule(setup);
    // A missing file and a refused one are separate cases: `present` tells the first, an empty
    // `schedule` with its `errors` the second.
    if (!loaded.present) {
        std::cerr << "pelmard: no " << schedule::scheduleFileName << " here: nothing to plan\n";
        return 2;
    }
    if (!loaded.schedule) {
        for (const std::string& e : loaded.errors)
            std::cerr << "pelmard: " << schedule::scheduleFileName << " " << e << "\n";
        std::cerr << "pelmard: the schedule is refused\n";
        return 2;
    }
    std::cout << schedule::renderPlan(*loaded.schedule, setup, from, std::chrono::hours(hours));
    // The flush pushes the buffered text out here, so a failed write gives 1 instead of passing as
    // success.
    return std::cout.flush() ? 0 : 1;
}

}  // namespace pelmard
