// SPDX-License-Identifier: GPL-3.0-or-later
// A station's presets and messages for the schedule tests, one preset of
// each kind an entry can name, and UTC times written as text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/setup_file.h"
#include "schedule/schedule_file.h"
#include "schedule/utc_text.h"

namespace schedule::test {

inline exciter::SetupFile stationSetup() {
    exciter::SetupFile s;
    s.presets = {{
        {"QRSS3", 0, 0, 3},
        {"DFSK", 2, 8, 0.1},
        {"ASK", 0, 0, 0.2},
        {"Hell", 3, 1, 0.05},
        {"FST4W odd", 11, 0, 200},
        {"", 0, 0, 0},
        {"FST4W-120", 11, 0, 120},
        {"FST4W-900", 11, 0, 900},
        {"WSPR", 10, 11, 1},
        {"FST4W-1800", 11, 0, 1800},
    }};
    s.messages = {"K1ABC", "K1ABC FN42 37", "", "VVV DE K1ABC"};
    s.wsprDutyCycle = 5;
    return s;
}

inline keying::UtcTime utc(const std::string& text) {
    auto t = parseUtcText(text);
    if (!t) ADD_FAILURE() << "bad time in a test: " << text;
    return t.value_or(keying::UtcTime{});
}

inline Schedule parsed(const std::string& text, const exciter::SetupFile& setup = stationSetup()) {
    ScheduleParse p = parseSchedule(text, setup);
    for (const ScheduleError& e : p.errors) ADD_FAILURE() << errorText(e);
    return p.schedule.value_or(Schedule{});
}

// The example an operator starts from (2026-12-25 is a Friday).
inline const std::string exampleSchedule =
    "# days     from-to (UTC)   preset  source       options\n"
    "daily      20:00-06:00     3       message 1\n"
    "Mon-Fri    06:00-20:00     9       message 2    every 3\n"
    "Sat,Sun    06:00-20:00     9       \"K1ABC FN42 37\"\n";

// A day of QRSS by night (a pass longer than the interval, so IDs come
// mid-message), WSPR one slot in three by day and FST4W on Saturday.
inline const std::string simulatedDay =
    "id \"DE K1ABC\" 0.06\n"
    "id-interval 5\n"
    "daily      20:00-06:00  1  message 4\n"
    "Mon-Fri    06:00-20:00  9  message 2  every 3\n"
    "Sat,Sun    06:00-20:00  7  \"K1ABC FN42 37\"\n";

}  // namespace schedule::test
