// SPDX-License-Identifier: GPL-3.0-or-later
// The file read whole, at most a byte past the bound, then parsed by the
// schedule's own reader.
#include "pelmar/schedule_load.h"

#include <fstream>

namespace pelmar {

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

}  // namespace pelmar
