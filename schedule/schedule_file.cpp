// SPDX-License-Identifier: GPL-3.0-or-later
// Reading SCHEDULE.TXT: each line split into words and quoted texts, read as a
// station-wide setting or an entry; then the checks across lines (overlaps in
// the week) and against the presets (what each entry keys, and its IDs).
#include "schedule/schedule_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include "common/message_text.h"
#include "common/regular_file.h"
#include "common/wspr_encoder.h"
#include "schedule/station_timing.h"

namespace schedule {

namespace {

// Monday is 0, and day d is bit d of an entry's days; the first three letters serve as the short
// form.
constexpr std::array<const char*, 7> dayNames = {
    "monday",
    "tuesday",
    "wednesday",
    "thursday",
    "friday",
    "saturday",
    "sunday",
};
// Both limits are themselves allowed.
constexpr double minIdElementSeconds = 0.01;
constexpr double maxIdElementSeconds = 10;
constexpr double maxElementSeconds = 3600;   // a character mode's element, from the preset
constexpr int maxIdIntervalMinutes = 24 * 60;

// The quotes are not kept in the text, so the flag is what tells a quoted "id" from the keyword
// id.
struct Token {
    std::string text;
    bool quoted = false;
};

// A word or text of the file as a message quotes it: bytes that are not
// printable ASCII escaped, and cut when long.
std::string quoted(std::string_view text) { return "\"" + exciter::escapedForMessage(text) + "\""; }

// Words and quoted texts up to a `#` outside quotes; in quotes \" and \\ stand
// for themselves and every other backslash is refused, so nothing is guessed.
std::vector<Token> tokenize(std::string_view line, std::string& error) {
    // On an error the list comes back empty, just as for a blank line, so the caller has to look
    // at `error` first.
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        if (c == '#') break;
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char q = line[i++];
                if (q == '"') { closed = true; break; }
                if (q == '\\') {
                    // The escaped character is added here and skips the test for a closing quote:
                    // \" puts a quote in the text and the text goes on.
                    if (i < line.size() && (line[i] == '"' || line[i] == '\\')) { token.text += line[i++]; continue; }
                    error = "only \\\" and \\\\ may follow a backslash in quotes";
                    return {};
                }
                token.text += q;
            }
            if (!closed) { error = "the quoted text has no closing \""; return {}; }
        } else {
            // A quote or a # ends a word even with no space before it: id"DE" gives the word id
            // and the text DE. The first character was tested above, so a word has at least one
            // and the loop moves on.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#' &&
                   line[i] != '"')
                token.text += line[i++];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // Through unsigned char, since std::tolower is undefined for negative values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The whole string must be the number: "", "12x", "+5" and a value too large for int all give
// nothing. A minus is read, so "-0" passes where min is 0; readTime guards against that.
std::optional<int> wholeNumber(std::string_view s, int min, int max) {
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value < min || value > max) return std::nullopt;
    return value;
}

// Digits and at most one point, so no sign, exponent or "inf" gets through; ".5" and "5." pass
// these tests, a lone point does not.
std::optional<double> decimal(std::string_view s) {
    if (s.empty() || s.size() > 20) return std::nullopt;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return std::nullopt;
    if (std::count(s.begin(), s.end(), '.') > 1 || s == ".") return std::nullopt;
    return exciter::parseDecimalPrefix(s);
}

// Full names or their first three letters in either case; "Tues" is refused.
std::optional<int> dayIndex(std::string_view word) {
    const std::string w = lower(word);
    for (int d = 0; d < 7; ++d)
        if (w == dayNames[d] || w == std::string_view(dayNames[d]).substr(0, 3)) return d;
    return std::nullopt;
}

// "daily", "Mon-Fri", "Sat,Sun", "Fri-Mon" (round the week), "Mon,Wed-Thu".
std::optional<std::uint8_t> readDays(std::string_view text) {
    // Bits 0 to 6, all seven days.
    if (lower(text) == "daily") return 0x7F;
    std::uint8_t days = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        // With no dash the whole item is one day. An empty item, as after the comma in "Mon,",
        // matches no name and refuses the list.
        const auto first = dayIndex(item.substr(0, dash));
        if (!first) return std::nullopt;
        int last = *first;
        if (dash != std::string_view::npos) {
            const auto l = dayIndex(item.substr(dash + 1));
            if (!l) return std::nullopt;
            last = *l;
        }
        // Steps modulo 7 and tests after setting the bit, so the last day is included and the loop
        // ends within a week: Fri-Mon sets days 4, 5, 6 and 0, which is 0x71. A day named twice
        // just sets its bit again.
        for (int d = *first;; d = (d + 1) % 7) {
            days |= static_cast<std::uint8_t>(1 << d);
            if (d == last) break;
        }
        if (comma == std::string_view::npos) return days;
        text.remove_prefix(comma + 1);
    }
}

// "HH:MM", 00:00 to 23:59, or 24:00 where allowed.
std::optional<int> readTime(std::string_view text, bool endOfDay) {
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    // Hour 24 is let in here and sorted out by the limit below.
    const auto h = wholeNumber(text.substr(0, 2), 0, 24);
    const auto m = wholeNumber(text.substr(3, 2), 0, 59);
    // wholeNumber would take "-0" as 0, so the first character of each pair must be a digit.
    if (!h || !m || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        !std::isdigit(static_cast<unsigned char>(text[3])))
        return std::nullopt;
    const int minute = *h * 60 + *m;
    // 24:00 is minute 1440, allowed only as an end; 24:01 is 1441 and refused for both.
    if (minute > (endOfDay ? minutesPerDay : minutesPerDay - 1)) return std::nullopt;
    return minute;
}

// `id "TEXT" SECONDS` from tokens[at]; advances past it.
std::optional<MorseId> readId(const std::vector<Token>& tokens, std::size_t& at, std::string& error) {
    // `at` stands on the word id, and two more tokens must follow. It moves only on success, so on
    // failure the caller still has it at the keyword.
    if (at + 2 >= tokens.size()) {
        error = "id needs a quoted text and an element length in seconds: id \"DE K1ABC\" 0.06";
        return std::nullopt;
    }
    const Token& text = tokens[at + 1];
    const auto seconds = decimal(tokens[at + 2].text);
    if (!text.quoted || tokens[at + 2].quoted) {
        error = "id needs a quoted text and an element length in seconds: id \"DE K1ABC\" 0.06";
        return std::nullopt;
    }
    if (!seconds || *seconds < minIdElementSeconds || *seconds > maxIdElementSeconds) {
        error = "the ID's element length must be 0.01 to 10 seconds";
        return std::nullopt;
    }
    // Tested before keysSomething so that a blank text gets its own message.
    if (text.text.find_first_not_of(' ') == std::string::npos) {
        error = "the ID text is empty";
        return std::nullopt;
    }
    if (!keysSomething(text.text, idPreset(*seconds))) {
        error = "the ID text " + quoted(text.text) + " keys nothing: none of its characters has a Morse code";
        return std::nullopt;
    }
    at += 3;
    return MorseId{text.text, *seconds};
}

// Takes minutes from Monday 00:00, below minutesPerWeek, as day is used as an index: 8700 is day 6
// at 01:00.
std::string clockText(int minuteOfWeek) {
    char buffer[16];
    const int day = minuteOfWeek / minutesPerDay, m = minuteOfWeek % minutesPerDay;
    std::snprintf(buffer, sizeof buffer, "%s %02d:%02d", dayShortNames[day], m / 60, m % 60);
    return buffer;
}

std::string secondsText(KeyingDuration d) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f s", toSeconds(d));
    return buffer;
}

// Takes the lines one by one through line(), then finish() once. Each good line goes into
// schedule_ and each fault into errors_, so one reading reports faults on many lines.
class Reader {
public:
    Reader(const exciter::SetupFile& setup) : setup_(setup) {}

    void line(int number, std::string_view text) {
        std::string error;
        std::vector<Token> tokens = tokenize(text, error);
        if (!error.empty()) return fail(number, error);
        if (tokens.empty()) return;
        // A quoted first token becomes an empty word, so it cannot pass for a setting; entry()
        // then refuses it.
        const std::string first = tokens[0].quoted ? "" : lower(tokens[0].text);
        if (first == "id") return stationId(number, tokens);
        if (first == "id-interval") return idInterval(number, tokens);
        // Whatever is not a setting is read as an entry, so a misspelt keyword is reported as a
        // bad entry.
        entry(number, tokens);
    }

    // These checks wait for the last line because the station's id and id-interval may stand below
    // the entries they apply to. They run even after faulty lines, on the entries that could be
    // read.
    ScheduleParse finish() {
        checkAgainstPresets();
        checkOverlaps();
        ScheduleParse result;
        result.errors = std::move(errors_);
        result.moreErrors = moreErrors_;
        // The errors come from three passes; sorting puts them in file order, and the stable sort
        // keeps those of one line in the order found.
        std::stable_sort(result.errors.begin(), result.errors.end(),
                         [](const ScheduleError& a, const ScheduleError& b) { return a.line < b.line; });
        // A schedule is handed out only without a single error, so a file is never taken in part.
        if (result.errors.empty()) result.schedule = std::move(schedule_);
        return result;
    }

private:
    // Keeps the first maxReportedErrors in the order found and only counts the rest. `other` is
    // the second line of a clash, 0 when there is none.
    void fail(int line, std::string reason, int other = 0) {
        if (errors_.size() < maxReportedErrors) errors_.push_back({line, other, std::move(reason)});
        else ++moreErrors_;
    }

    void stationId(int number, const std::vector<Token>& tokens) {
        std::string error;
        std::size_t at = 0;
        auto id = readId(tokens, at, error);
        if (!id) return fail(number, error);
        if (at != tokens.size()) return fail(number, "unexpected " + quoted(tokens[at].text) + " after the station's id");
        // The first well-formed line stays in force. A malformed one has already returned above
        // and does not count as the first.
        if (idLine_) return fail(number, "a second station id line (the first is line " + std::to_string(idLine_) + ")");
        idLine_ = number;
        schedule_.id = std::move(id);
    }

    void idInterval(int number, const std::vector<Token>& tokens) {
        std::optional<int> minutes;
        // Exactly one bare number may follow the keyword; anything else leaves `minutes` empty and
        // gets the same message.
        if (tokens.size() == 2 && !tokens[1].quoted) minutes = wholeNumber(tokens[1].text, 1, maxIdIntervalMinutes);
        if (!minutes) return fail(number, "id-interval takes the minutes between IDs, 1 to 1440: id-interval 10");
        if (intervalLine_)
            return fail(number, "a second id-interval line (the first is line " + std::to_string(intervalLine_) + ")");
        intervalLine_ = number;
        schedule_.idInterval = std::chrono::minutes(*minutes);
    }

    // Built in a local and added only at the end, so a line that fails leaves nothing behind for
    // the later checks.
    void entry(int number, const std::vector<Token>& tokens) {
        Entry e;
        e.line = number;
        if (tokens.size() < 4)
            return fail(number, "an entry is: days from-to preset source [options], e.g. daily 20:00-06:00 3 message 1");
        const auto days = tokens[0].quoted ? std::nullopt : readDays(tokens[0].text);
        if (!days)
            return fail(number, quoted(tokens[0].text) + " is not a list of days (daily, Mon-Fri, Sat,Sun, Monday)");
        e.days = *days;
        const std::string& window = tokens[1].text;
        const std::size_t dash = window.find('-');
        // Only the end may be 24:00; a window that starts at midnight is written 00:00.
        const auto from = dash == std::string::npos ? std::nullopt : readTime(window.substr(0, dash), false);
        const auto to = dash == std::string::npos ? std::nullopt : readTime(window.substr(dash + 1), true);
        if (tokens[1].quoted || !from || !to)
            return fail(number, quoted(window) + " is not a UTC window from-to, e.g. 20:00-06:00 or 00:00-24:00");
        // 00:00-24:00 passes, being minutes 0 and 1440.
        if (*from == *to)
            return fail(number, "the window " + window + " begins where it ends: write 00:00-24:00 for a whole day");
        e.fromMinute = *from;
        // An end before the start belongs to the next day: 20:00-06:00 is 360 + 1440 - 1200 = 600
        // minutes. The length comes out between 1 and 1440.
        e.lengthMinutes = *to > *from ? *to - *from : *to + minutesPerDay - *from;
        const auto preset = tokens[2].quoted ? std::nullopt : wholeNumber(tokens[2].text, 1, exciter::presetCount);
        if (!preset) return fail(number, quoted(tokens[2].text) + " is not a preset: the Mode list's entry 1 to 10");
        e.preset = *preset;
        // From here `at` is the next token to read: 4 after a quoted text, 5 after message and its
        // number.
        std::size_t at = 3;
        // Tested before the keyword, so a quoted "message" is a text to key.
        if (tokens[3].quoted) {
            e.source.text = tokens[3].text;
            at = 4;
        } else if (lower(tokens[3].text) == "message") {
            const auto m = tokens.size() > 4 && !tokens[4].quoted
                               ? wholeNumber(tokens[4].text, 1, exciter::storedMessageCount)
                               : std::nullopt;
            if (!m) return fail(number, "message takes a stored message's number, 1 to 4");
            e.source.message = *m;
            at = 5;
        } else {
            return fail(number, quoted(tokens[3].text) + " is not a source: message 1 to 4, or a text in quotes");
        }
        // Options come in either order, each at most once; each branch moves `at` past what it
        // read or returns with an error.
        while (at < tokens.size()) {
            const std::string option = tokens[at].quoted ? "" : lower(tokens[at].text);
            std::string error;
            if (option == "every") {
                const auto n = at + 1 < tokens.size() && !tokens[at + 1].quoted
                                   ? wholeNumber(tokens[at + 1].text, 1, exciter::maxWsprDutyCycle)
                                   : std::nullopt;
                if (!n) return fail(number, "every takes one slot in N, N from 1 to 10000");
                if (e.every) return fail(number, "every given twice");
                e.every = *n;
                at += 2;
            } else if (option == "id") {
                // readId moves `at` itself, unlike the branch above.
                auto id = readId(tokens, at, error);
                if (!id) return fail(number, error);
                if (e.id) return fail(number, "id given twice");
                e.id = std::move(id);
            } else {
                return fail(number, "unknown option " + quoted(tokens[at].text) + " (every N, id \"TEXT\" SECONDS)");
            }
        }
        schedule_.entries.push_back(std::move(e));
    }

    // What each entry keys: its preset's mode, its source, and whether its IDs can keep the interval.
    void checkAgainstPresets() {
        // Each entry gets at most one error here, as the later tests rely on the earlier ones
        // having passed.
        for (const Entry& e : schedule_.entries) {
            const exciter::ModePreset& preset = setup_.presets[e.preset - 1];
            const std::string name = "preset " + std::to_string(e.preset);
            const SlotModeRead slot = slotModeOf(preset, setup_.elementFields[e.preset - 1]);
            const std::string text = sourceText(e.source, setup_);
            // Null when no ID applies to this entry; the tests against the interval are then
            // skipped.
            const MorseId* id = schedule_.idFor(e);
            const KeyingDuration interval = schedule_.idInterval;
            if (!slot.error.empty()) { fail(e.line, name + ": " + slot.error); continue; }
            // An ID exactly as long as the interval is still accepted.
            if (id && idLength(*id) > interval) {
                fail(e.line, "the ID takes " + secondsText(idLength(*id)) + ", more than id-interval allows");
                continue;
            }
            // The text is refused when empty because keying a message steps through it modulo its
            // length.
            if (text.empty()) {
                fail(e.line, e.source.message == 0 ? std::string("the text is empty")
                                                   : "message " + std::to_string(e.source.message) + " is empty in " +
                                                         exciter::setupFileName);
                continue;
            }
            if (slot.mode) { checkSlotEntry(e, *slot.mode, text, id != nullptr); continue; }
            if (e.every) { fail(e.line, "every is for the slot modes (WSPR, FST4W); " + name + " is not one"); continue; }
            // Written as a negated range so that a NaN, which fails every comparison, is refused
            // too.
            if (!(preset.elementSeconds >= exciter::minimumElementSeconds && preset.elementSeconds <= maxElementSeconds)) {
                fail(e.line, name + " has no usable element length (at least 0.002 s, at most 3600 s)");
                continue;
            }
            if (!keysSomething(text, preset)) {
                fail(e.line, "the text " + quoted(text) + " keys nothing: none of its characters has a form in " +
                                 name + "'s mode");
                continue;
            }
            if (!id) continue;
            // An ID can only come between characters, so the longest one sets the limit: a
            // character of 70 s cannot go with an id-interval of 1 minute.
            KeyingDuration longest{};
            for (char c : text) longest = std::max(longest, characterLength(static_cast<unsigned char>(c), preset));
            if (longest > interval)
                fail(e.line, "one character in " + name + " takes " + secondsText(longest) +
                                 ", longer than id-interval: no ID could come in time");
        }
    }

    void checkSlotEntry(const Entry& e, const SlotMode& mode, const std::string& text, bool identified) {
        // Two stages can refuse the text, the parse and the encoding; the encoder is asked only
        // when the parse gave a message.
        const exciter::WsprParse parse = exciter::parseWsprMessage(text);
        std::string error = parse.error;
        if (parse.message) error = exciter::encodeWspr(*parse.message).error;
        if (!error.empty()) return fail(e.line, quoted(text) + " is not a " + mode.name + " message: " + error);
        // A frame is never cut for an ID, so where one is owed the whole frame must fit in the
        // interval.
        if (identified && mode.frame > schedule_.idInterval)
            return fail(e.line, "a " + mode.name + " frame keys " + secondsText(mode.frame) +
                                    " with no room for an ID, longer than id-interval " +
                                    std::to_string(schedule_.idInterval.count()) +
                                    " min: give a longer id-interval where the licence allows, or a shorter period");
        // Every period divides the day, so the first window tells for all.
        const UtcTime open{std::chrono::minutes(e.fromMinute)};
        // Asks for the earliest slot, with N = 1 and no frame before, so `every` plays no part in
        // whether a frame fits. One that ends exactly with the window does.
        const UtcTime first = nextSlotStart(mode, open, 1, std::nullopt);
        if (first + mode.frame > open + std::chrono::minutes(e.lengthMinutes))
            fail(e.line, "no " + mode.name + " frame fits in the window: it needs " + secondsText(mode.frame) +
                             " from 1 s past a period's start");
    }

    // Each pair of entries once, the later line's error, from where in the
    // week (Monday 00:00 first) they first overlap. Pairwise, so every pair
    // is found and counted however many there are.
    void checkOverlaps() {
        // Minutes from Monday 00:00, with the end not included.
        struct Span {
            int start, end;
        };
        const auto& entries = schedule_.entries;
        std::vector<std::vector<Span>> spans(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (int d = 0; d < 7; ++d) {
                if (!(entries[i].days & (1 << d))) continue;
                // Sunday 20:00-06:00 starts at 8640 + 1200 = 9840 and ends at 10440, past the
                // week's 10080, so it becomes 9840 to 10080 and 0 to 360.
                const int start = d * minutesPerDay + entries[i].fromMinute, end = start + entries[i].lengthMinutes;
                spans[i].push_back({start, std::min(end, minutesPerWeek)});
                if (end > minutesPerWeek) spans[i].push_back({0, end - minutesPerWeek});  // Sunday into Monday
            }
        // Entries stand in the order they were read, so the higher index is the later line.
        for (std::size_t later = 1; later < entries.size(); ++later)
            for (std::size_t earlier = 0; earlier < later; ++earlier) {
                // Doubles as "no overlap", since a real one starts before the week's end.
                int from = minutesPerWeek;
                // Windows that only touch do not overlap: with one ending at 12:00 and the next
                // opening then, b.start < a.end is false. Of several overlaps the earliest start
                // is kept.
                for (const Span& a : spans[earlier])
                    for (const Span& b : spans[later])
                        if (a.start < b.end && b.start < a.end) from = std::min(from, std::max(a.start, b.start));
                if (from == minutesPerWeek) continue;
                // Skips building a text that fail() would throw away, which matters when many
                // entries give very many pairs.
                if (errors_.size() >= maxReportedErrors) ++moreErrors_;  // counted, not worded
                else fail(entries[later].line, "the windows overlap from " + clockText(from), entries[earlier].line);
            }
    }

    const exciter::SetupFile& setup_;
    Schedule schedule_;
    std::vector<ScheduleError> errors_;
    std::size_t moreErrors_ = 0;
    // Line numbers start at 1, so 0 means no such line yet.
    int idLine_ = 0;
    int intervalLine_ = 0;
};

}  // namespace

// Stored messages are numbered from 1, and 0 means the entry's own text. The number must already
// be in range, as it is from the parser.
std::string sourceText(const Source& source, const exciter::SetupFile& setup) {
    return source.message == 0 ? source.text : setup.messages[source.message - 1];
}

ScheduleParse parseSchedule(std::string_view text, const exciter::SetupFile& setup) {
    if (text.size() > maxScheduleBytes)
        return {std::nullopt, {{0, 0, "is larger than " + exciter::sizeText(maxScheduleBytes) + ", the most a schedule may hold"}}};
    // Otherwise the mark would stick to the first word and spoil it.
    text = exciter::withoutByteOrderMark(text);
    Reader reader(setup);
    int number = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the numbers match what an editor shows.
        ++number;
        const std::size_t end = text.find_first_of("\r\n");
        reader.line(number, text.substr(0, end));
        if (end == std::string_view::npos) break;
        // CR LF is one line break, and a CR or LF alone is one as well. Taken as two, each pair
        // would add an empty line and put the reported numbers out.
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
    return reader.finish();
}

std::string errorText(const ScheduleError& error) {
    if (error.line == 0) return error.reason;
    if (error.otherLine != 0)
        return "lines " + std::to_string(error.otherLine) + " and " + std::to_string(error.line) + ": " + error.reason;
    return "line " + std::to_string(error.line) + ": " + error.reason;
}

// One text per kept error, then a closing one with the count of those beyond the limit, if there
// were any.
std::vector<std::string> errorTexts(const ScheduleParse& parse) {
    std::vector<std::string> texts;
    for (const ScheduleError& e : parse.errors) texts.push_back(errorText(e));
    if (parse.moreErrors > 0)
        texts.push_back("has " + std::to_string(parse.moreErrors) + " more error" + (parse.moreErrors == 1 ? "" : "s") +
                        " beyond these " + std::to_string(parse.errors.size()));
    return texts;
}

}  // namespace schedule
