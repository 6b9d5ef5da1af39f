// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as SCHEDULE.TXT: the reader returns a schedule or errors, never
// both or neither; what it accepts is in range and the planner can ask it;
// and the same bytes as a fixed clock's text read back as they were written.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "check.h"
#include "schedule/planner.h"
#include "schedule/schedule_file.h"
#include "schedule/utc_text.h"

namespace {

exciter::SetupFile station() {
    exciter::SetupFile s;
    s.presets = {{
        {"QRSS3", 0, 0, 3},
        {"DFSK", 2, 8, 0.1},
        {"ASK", 0, 0, 0.2},
        {"Hell", 3, 1, 0.05},
        {"FST4W-300", 11, 0, 300},
        {"", 0, 0, 0},
        {"FST4W-120", 11, 0, 120},
        {"FST4W-900", 11, 0, 900},
        {"WSPR", 10, 11, 1},
        {"FST4W-1800", 11, 0, 1800},
    }};
    s.messages = {"K1ABC", "K1ABC FN42 37", "", "VVV DE K1ABC"};
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::check;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const exciter::SetupFile setup = station();
    const schedule::ScheduleParse p = schedule::parseSchedule(bytes, setup);
    check(p.schedule.has_value() == p.errors.empty());
    check(p.errors.size() <= schedule::maxReportedErrors);
    for (const schedule::ScheduleError& e : p.errors) {
        check(!e.reason.empty() && e.line >= 0 && static_cast<std::size_t>(e.line) <= size + 1);
        check(e.otherLine == 0 || (e.otherLine > 0 && e.otherLine < e.line));
        check(!schedule::errorText(e).empty());
    }
    if (p.schedule) {
        for (const schedule::Entry& e : p.schedule->entries) {
            check(e.days > 0 && e.days < 0x80);
            check(e.fromMinute >= 0 && e.fromMinute < schedule::minutesPerDay);
            check(e.lengthMinutes > 0 && e.lengthMinutes <= schedule::minutesPerDay);
            check(e.preset >= 1 && e.preset <= exciter::presetCount);
            check(e.source.message >= 0 && e.source.message <= exciter::storedMessageCount);
        }
        const keying::UtcTime t = *schedule::parseUtcText("2026-12-25T19:59:00Z");
        const auto w = schedule::windowAt(*p.schedule, t);
        const auto next = schedule::nextWindow(*p.schedule, t);
        check(!w || (w->begin <= t && t < w->end));
        check(!next || next->begin > t);
        check(p.schedule->entries.empty() || next.has_value());  // every entry opens each week
        schedule::plan(*p.schedule, setup, t, {});
    }
    if (const auto t = schedule::parseUtcText(bytes)) {
        const std::string shown = schedule::utcText(*t);
        check(schedule::parseUtcText(shown) == t);
    }
    return 0;
}
