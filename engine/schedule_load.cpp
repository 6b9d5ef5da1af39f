// SPDX-License-Identifier: GPL-3.0-or-later
// The file read whole through the shared loader (bounded, never waiting on a
// FIFO or device at the name), then parsed by the schedule's own reader.
#include "engine/schedule_load.h"

#include "common/regular_file.h"

namespace pelmar {

LoadedSchedule loadSchedule(const exciter::SetupFile& setup) {
    LoadedSchedule loaded;
    const exciter::LoadedFile file = exciter::loadRegularFile(schedule::scheduleFileName, schedule::maxScheduleBytes);
    if (file.state == exciter::FileRead::missing) return loaded;
    loaded.present = true;
    if (!file.bytes) {
        std::string reason = exciter::reasonPhrase(file);
        if (file.state == exciter::FileRead::tooLarge) reason += ", the most a schedule may hold";
        loaded.errors.push_back(std::move(reason));
        return loaded;
    }
    const schedule::ScheduleParse parsed = schedule::parseSchedule(*file.bytes, setup);
    loaded.errors = schedule::errorTexts(parsed);
    loaded.schedule = parsed.schedule;
    return loaded;
}

}  // namespace pelmar
