// SPDX-License-Identifier: GPL-3.0-or-later
// The station schedule SCHEDULE.TXT: which preset keys which source in which
// UTC windows of the week, and the station's Morse identification. Pure: the
// text and the setup file in, the schedule or every error with its line out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/setup_file.h"

namespace schedule {

inline constexpr const char* scheduleFileName = "SCHEDULE.TXT";
// Monday first, as the day bits count them.
inline constexpr const char* dayShortNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
inline constexpr int minutesPerDay = 24 * 60;
inline constexpr int minutesPerWeek = 7 * minutesPerDay;
inline constexpr std::chrono::minutes defaultIdInterval{10};
// Far above any real schedule; a larger file is refused, not read.
inline constexpr std::size_t maxScheduleBytes = 64 * 1024;
// Past this many, the errors are only counted (the schedule is refused anyway).
inline constexpr std::size_t maxReportedErrors = 50;

struct MorseId {
    std::string text;            // "DE K1ABC"
    double elementSeconds = 0;   // keyed in ASK at this element length
    friend bool operator==(const MorseId&, const MorseId&) = default;
};

// A stored message (1..4) or a text of the schedule's own.
struct Source {
    int message = 0;   // 0: `text`
    std::string text;
    friend bool operator==(const Source&, const Source&) = default;
};

struct Entry {
    int line = 0;
    std::uint8_t days = 0;   // bit 0 Monday ... bit 6 Sunday: the days a window starts on
    int fromMinute = 0;      // minute of the day the window opens, 0..1439
    int lengthMinutes = 0;   // 1..1440; a window may run past midnight
    int preset = 0;          // the Mode list's entry, 1..10
    Source source;
    std::optional<int> every;     // slot modes: one slot in N, in place of the duty cycle
    std::optional<MorseId> id;    // in place of the station's
};

struct Schedule {
    std::vector<Entry> entries;
    std::optional<MorseId> id;                         // station-wide `id` line
    std::chrono::minutes idInterval = defaultIdInterval;  // most keying between two IDs
    // The ID an entry keys, its own or the station's; none when neither is set.
    const MorseId* idFor(const Entry& entry) const { return entry.id ? &*entry.id : id ? &*id : nullptr; }
};

struct ScheduleError {
    int line = 0;          // 1-based
    int otherLine = 0;     // an overlap's earlier entry, else 0
    std::string reason;
};

struct ScheduleParse {
    std::optional<Schedule> schedule;   // only when there is no error at all
    std::vector<ScheduleError> errors;  // at most maxReportedErrors, by line
    std::size_t moreErrors = 0;         // found beyond those
};

// The whole file; the setup file's presets and messages tell what each entry
// keys, so a preset that is not a mode, `every` on a character mode, a WSPR
// text that does not pack or an entry that cannot identify in time is refused.
// Lines end in LF, CR LF or CR alone; a UTF-8 byte-order mark at the start is
// skipped.
ScheduleParse parseSchedule(std::string_view text, const exciter::SetupFile& setup);

// "line 4: ..." / "lines 2 and 5: ...": one error as the log and --plan say it.
std::string errorText(const ScheduleError& error);
// Every error as the log says it after the file's name, the count of those
// beyond the reported ones last: "has 12 more errors beyond these 50".
std::vector<std::string> errorTexts(const ScheduleParse& parse);

// The text a source keys: the stored message, or the entry's own.
std::string sourceText(const Source& source, const exciter::SetupFile& setup);

}  // namespace schedule
