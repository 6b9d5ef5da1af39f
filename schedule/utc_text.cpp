// SPDX-License-Identifier: GPL-3.0-or-later
// Civil dates through the standard calendar types, so month lengths and leap
// years are the library's, not ours.
#include "schedule/utc_text.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace schedule {

namespace {

// Converts between UTC time points and fixed-position text. utcText splits a time into its day and
// time of day. parseUtcText checks the length, then the separators, then reads each field through
// digits, which takes only 0 to 9 so that signs and blanks fail, and last checks the calendar date
// before summing the parts.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string utcText(keying::UtcTime t) {
    using namespace std::chrono;
    // floor, unlike a truncating cast, keeps the time of day non-negative before 1970: half a
    // second before the epoch prints as 1969-12-31 23:59:59.
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{floor<seconds>(t - day)};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02ld:%02ld:%02ld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return buffer;
}

std::optional<keying::UtcTime> parseUtcText(std::string_view text) {
    using namespace std::chrono;
    if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
    // These two lengths make the fixed indexes below valid; text[16] is read only at length 19.
    if (text.size() != 16 && text.size() != 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':') return std::nullopt;
    if (text.size() == 19 && text[16] != ':') return std::nullopt;
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2);
    const auto s = text.size() == 19 ? digits(text, 17, 2) : std::optional<int>(0);
    if (!y || !mo || !d || !h || !mi || !s || *y < 1970 || *y > 2199 || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // sys_days would carry an excess day into the next month, 2026-02-30 becoming 2026-03-02, so
    // such dates must stop here.
    if (!date.ok()) return std::nullopt;
    return keying::UtcTime(sys_days(date)) + hours(*h) + minutes(*mi) + seconds(*s);
}

}  // namespace schedule
