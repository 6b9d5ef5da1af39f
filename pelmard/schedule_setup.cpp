// The file read whole (bounded), parsed by the schedule's own reader; the
// plan from the setup file read as the station reads it.
#include "pelmard/schedule_setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "schedule/preview.h"
#include "schedule/utc_text.h"

namespace pelmard {

LoadedSchedule loadSchedule(const exciter::SetupFile& setup) {
    LoadedSchedule loaded;
    std::ifstream file(schedule::scheduleFileName, std::ios::binary);
    if (!file) return loaded;
    loaded.present = true;
    std::string text(schedule::maxScheduleBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > schedule::maxScheduleBytes) {
        loaded.errors.push_back(std::string(schedule::scheduleFileName) + " is larger than " +
                                std::to_string(schedule::maxScheduleBytes / 1024) + " KiB");
        return loaded;
    }
    const schedule::ScheduleParse parsed = schedule::parseSchedule(text, setup);
    for (const schedule::ScheduleError& e : parsed.errors) loaded.errors.push_back(schedule::errorText(e));
    loaded.schedule = parsed.schedule;
    return loaded;
}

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
    return std::cout.flush() ? 0 : 1;
}

}  // namespace pelmard
