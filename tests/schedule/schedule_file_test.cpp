// SPDX-License-Identifier: GPL-3.0-or-later
// SCHEDULE.TXT read into entries, and refused line by line with the reason:
// days, windows, sources and options, overlaps in the week, and what the
// presets say each entry can key and identify.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schedule/schedule_file.h"
#include "station_fixture.h"

namespace schedule {
namespace {

using test::parsed;
using test::stationSetup;

TEST(ScheduleFile, ReadsTheExample) {
    const Schedule s = parsed(test::exampleSchedule);
    ASSERT_EQ(s.entries.size(), 3u);
    const Entry& night = s.entries[0];
    EXPECT_EQ(night.line, 2);
    // Days are a bit mask with Monday as bit 0 and Sunday as bit 6: 0x7F is the whole week, 0x1F
    // below is Monday to Friday, 0x60 is Saturday and Sunday.
    EXPECT_EQ(night.days, 0x7F);
    // A window is held as its first minute of the day and a length, not as two clock times.
    // 20:00-06:00 becomes minute 1200 and 600 minutes, so a window past midnight needs no special
    // case for an end smaller than its start.
    EXPECT_EQ(night.fromMinute, 20 * 60);
    EXPECT_EQ(night.lengthMinutes, 10 * 60);
    EXPECT_EQ(night.preset, 3);
    // A source is either the number of a stored message with an empty text, as here, or number 0
    // with the text quoted in the schedule, as in the last entry.
    EXPECT_EQ(night.source, (Source{1, ""}));
    EXPECT_FALSE(night.every);
    EXPECT_EQ(s.entries[1].days, 0x1F);
    EXPECT_EQ(s.entries[1].every, 3);
    EXPECT_EQ(s.entries[2].days, 0x60);
    EXPECT_EQ(s.entries[2].source, (Source{0, "K1ABC FN42 37"}));
    EXPECT_FALSE(s.id);
    // The interval has a value even when no ID is set. Ten minutes is what a file without an
    // id-interval line gets, and the 887 s frame further down is refused against it.
    EXPECT_EQ(s.idInterval, std::chrono::minutes(10));
}

TEST(ScheduleFile, DayListsAndWindows) {
    struct Case {
        std::string days, window;
        int mask, from, length;
    };
    // Masks add up day by day: Fri-Mon is 0x10 + 0x20 + 0x40 + 0x01 = 0x71, and MON,wed-THU is
    // 0x01 + 0x04 + 0x08 = 0x0D. A range from a day to itself is that one day, and a day named
    // twice counts once. An end at or before the start belongs to the next day: 22:30-01:15 is 90
    // + 75 = 165 minutes, and 06:00-00:00 runs 1080 minutes to midnight.
    const std::vector<Case> cases = {
        {"daily", "00:00-24:00", 0x7F, 0, 1440},
        {"Mon-Fri", "06:00-00:00", 0x1F, 360, 1080},
        {"Fri-Mon", "23:59-24:00", 0x71, 1439, 1},     // round the week's end
        {"monday", "22:30-01:15", 0x01, 1350, 165},
        {"MON,wed-THU", "00:00-00:01", 0x0D, 0, 1},
        {"Sunday-sun", "12:00-11:59", 0x40, 720, 1439},
        {"Tue,Tue", "05:00-06:00", 0x02, 300, 60},
    };
    for (const Case& c : cases) {
        const Schedule s = parsed(c.days + " " + c.window + " 3 message 1\n");
        // This has to stop the test rather than just record a failure, because the lines below
        // index the first entry.
        ASSERT_EQ(s.entries.size(), 1u) << c.days;
        EXPECT_EQ(s.entries[0].days, c.mask) << c.days;
        EXPECT_EQ(s.entries[0].fromMinute, c.from) << c.window;
        EXPECT_EQ(s.entries[0].lengthMinutes, c.length) << c.window;
    }
}

TEST(ScheduleFile, QuotedTextsCommentsAndIds) {
    const Schedule s = parsed(
        "id \"DE K1ABC\" 0.06   # the station's\n"
        "id-interval 15\n"
        "\n"
        "Sat 10:00-11:00 3 \"say \\\"hi\\\" # not a comment \\\\\" id \"DE K1ABC/P\" 0.1 # comment\n"
        "Sun 10:00-11:00 9 message 2 every 2 id \"DE K1ABC\" 0.05\n");
    ASSERT_EQ(s.entries.size(), 2u);
    EXPECT_EQ(s.id, (MorseId{"DE K1ABC", 0.06}));
    EXPECT_EQ(s.idInterval, std::chrono::minutes(15));
    EXPECT_EQ(s.entries[0].line, 4);
    // Inside quotes a # is text, and a backslash stands before a quote or another backslash.
    // Outside them the # after 0.1 on the same line starts a comment.
    EXPECT_EQ(s.entries[0].source.text, "say \"hi\" # not a comment \\");
    EXPECT_EQ(s.entries[0].id, (MorseId{"DE K1ABC/P", 0.1}));
    // An entry's own ID goes before the schedule's. With neither, idFor gives a null pointer, as
    // checked at the end, so callers must test it before use.
    EXPECT_EQ(s.idFor(s.entries[0])->text, "DE K1ABC/P");
    EXPECT_EQ(s.entries[1].every, 2);
    Schedule bare = parsed("Sat 10:00-11:00 3 message 1\n");
    EXPECT_EQ(bare.idFor(bare.entries[0]), nullptr);
}

// Each line refused on its own, after a comment line, so its number is 2.
TEST(ScheduleFile, RefusesEachBadLineWithItsReason) {
    // The reason is a fragment looked for inside the full message, so the wording around it can
    // change without touching the table.
    struct Case {
        std::string line, reason;
    };
    // Each row may break one rule only, since exactly one error is expected. Some refusals come
    // from arithmetic. In 06:01-06:03 the first WSPR slot starts at 06:02:01 and its 110.6 s frame
    // ends near 06:03:52, past the window. Preset 8 has no room for an ID because its 887.5 s
    // frame alone outlasts the default interval of 600 s.
    const std::vector<Case> cases = {
        {"daily 20:00-20:00 3 message 1", "begins where it ends"},
        {"daily 00:00-00:00 3 message 1", "begins where it ends"},
        {"Mox 01:00-02:00 3 message 1", "not a list of days"},
        {"Mon- 01:00-02:00 3 message 1", "not a list of days"},
        {"daily 25:00-26:00 3 message 1", "not a UTC window"},
        {"daily 24:00-01:00 3 message 1", "not a UTC window"},
        {"daily 6:00-07:00 3 message 1", "not a UTC window"},
        {"daily 20:00-06:00 11 message 1", "not a preset"},
        {"daily 20:00-06:00 0 message 1", "not a preset"},
        {"daily 20:00-06:00 3 message 5", "message takes"},
        {"daily 20:00-06:00 3 msg 1", "not a source"},
        {"daily 20:00-06:00 3", "an entry is"},
        {"daily 20:00-06:00 3 \"abc", "no closing"},
        {"daily 20:00-06:00 3 \"a\\nb\"", "backslash"},
        {"daily 20:00-06:00 3 message 1 loud", "unknown option"},
        {"daily 20:00-06:00 3 message 1 every 3", "every is for the slot modes"},
        {"daily 06:00-20:00 9 message 2 every 0", "every takes"},
        {"daily 06:00-20:00 9 message 2 every 2 every 3", "every given twice"},
        {"daily 06:00-20:00 9 \"K1ABC FN42 99\"", "not a WSPR message"},
        {"daily 06:00-20:00 7 message 1", "not a FST4W-120 message"},
        {"daily 06:00-20:00 5 message 2", "period must be 120, 300, 900 or 1800"},
        {"daily 06:00-20:00 6 message 1", "no usable element length"},
        {"daily 06:00-20:00 3 message 3", "message 3 is empty"},
        {"daily 06:00-20:00 3 \"\xC3\xA9\"", "keys nothing"},
        // Nothing with a Morse code: no carrier would ever be keyed.
        {"daily 06:00-20:00 3 \"{}<>\"", "the text \"{}<>\" keys nothing"},
        {"daily 06:00-20:00 3 \"###\"", "keys nothing"},
        {"daily 06:00-20:00 3 \"   \"", "keys nothing"},
        {"daily 06:00-20:00 3 \"\\\\\"", "the text \"\\\\\" keys nothing"},
        {"daily 06:00-20:00 3 \"\"", "the text is empty"},
        {"daily 06:00-20:00 3 message 1 id \"{}\" 0.06", "the ID text \"{}\" keys nothing"},
        {"id \"<>\" 0.06", "keys nothing"},
        {"daily 06:30-06:32 8 message 2", "no FST4W-900 frame fits"},
        {"daily 06:01-06:03 9 message 2", "no WSPR frame fits"},
        {"daily 06:00-20:00 8 message 2 id \"DE K1ABC\" 0.06", "no room for an ID"},
        {"daily 06:00-20:00 3 message 1 id \"DE K1ABC\"", "id needs"},
        {"daily 06:00-20:00 3 message 1 id DE 0.06", "id needs"},
        {"daily 06:00-20:00 3 message 1 id \"DE K1ABC\" 0", "0.01 to 10 seconds"},
        {"daily 06:00-20:00 3 message 1 id \" \" 0.06", "ID text is empty"},
        {"id \"DE K1ABC\"", "id needs"},
        {"id \"DE K1ABC\" 0.06 extra", "unexpected"},
        {"id-interval 0", "id-interval takes"},
        {"id-interval ten", "id-interval takes"},
    };
    for (const Case& c : cases) {
        const ScheduleParse p = parseSchedule("# a comment\n" + c.line + "\n", stationSetup());
        // One bad line is enough to leave the whole file without a schedule; the good lines are
        // not kept as a partial one.
        EXPECT_FALSE(p.schedule) << c.line;
        ASSERT_EQ(p.errors.size(), 1u) << c.line;
        EXPECT_EQ(p.errors[0].line, 2) << c.line;
        EXPECT_NE(p.errors[0].reason.find(c.reason), std::string::npos) << c.line << ": " << p.errors[0].reason;
    }
    // An element shorter than the line can key, as the window refuses it when picked.
    exciter::SetupFile fast = stationSetup();
    // Presets are numbered from 1 in the schedule but indexed from 0 here, so this changes preset
    // 3.
    fast.presets[2].elementSeconds = 0.001;
    const ScheduleParse p = parseSchedule("daily 06:00-20:00 3 message 1\n", fast);
    EXPECT_FALSE(p.schedule);
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_NE(p.errors[0].reason.find("no usable element length (at least 0.002 s"), std::string::npos)
        << p.errors[0].reason;
}

TEST(ScheduleFile, EveryErrorOfTheFileAtOnce) {
    const ScheduleParse p = parseSchedule(
        "daily 20:00-06:00 3 message 1\n"
        "Mon 25:00-01:00 3 message 1\n"
        "id-interval 10\n"
        "id-interval 12\n"
        "Sun 10:00-11:00 3 message 9\n",
        stationSetup());
    EXPECT_FALSE(p.schedule);
    ASSERT_EQ(p.errors.size(), 3u);
    EXPECT_EQ(errorText(p.errors[0]).substr(0, 8), "line 2: ");
    EXPECT_EQ(errorText(p.errors[1]), "line 4: a second id-interval line (the first is line 3)");
    EXPECT_EQ(p.errors[2].line, 5);
}

TEST(ScheduleFile, OverlapsInTheWeekRefusedWithBothLines) {
    struct Case {
        std::string first, second, where;
    };
    // The time expected is where the shared stretch begins, which may lie in a window begun the
    // day before: Sunday's 22:00-02:00 still runs at Mon 01:00, and Tuesday's night window still
    // runs at Wed 05:59, for one shared minute.
    const std::vector<Case> cases = {
        {"Mon-Fri 06:00-20:00 9 message 2", "Fri 19:00-21:00 3 message 1", "Fri 19:00"},
        {"Sun 22:00-02:00 3 message 1", "Mon 01:00-03:00 3 message 1", "Mon 01:00"},  // the week's end
        {"daily 20:00-06:00 3 message 1", "Wed 05:59-06:30 3 message 1", "Wed 05:59"},
        {"Fri-Mon 00:00-24:00 3 message 1", "Sun 12:00-12:10 9 message 2", "Sun 12:00"},
    };
    for (const Case& c : cases) {
        const ScheduleParse p = parseSchedule(c.first + "\n# between\n" + c.second + "\n", stationSetup());
        EXPECT_FALSE(p.schedule) << c.second;
        ASSERT_EQ(p.errors.size(), 1u) << c.second;
        EXPECT_EQ(errorText(p.errors[0]), "lines 1 and 3: the windows overlap from " + c.where);
    }
    // Windows that meet at an edge do not overlap.
    EXPECT_EQ(parsed("daily 20:00-06:00 3 message 1\ndaily 06:00-20:00 9 message 2\n").entries.size(), 2u);
    // An end is not part of its window, and Sunday 24:00 is the same moment as Monday 00:00, so
    // these two meet across the week's end without sharing a minute.
    EXPECT_EQ(parsed("Sun 20:00-24:00 3 message 1\nMon 00:00-01:00 3 message 1\n").entries.size(), 2u);
}

TEST(ScheduleFile, TheIdIntervalAgainstLongFramesAndSlowCharacters) {
    const std::string id = "id \"DE K1ABC\" 0.06\n";
    struct Case {
        std::string text;
        bool accepted;
    };
    // An ID can't interrupt a frame or a character, so the longest single piece of keying must fit
    // the interval: 887 s fits 900 s but not 600 s, 1792 s fits 1800 s but not 900 s, and a 39 s K
    // fits 60 s where a 63 s 1 does not. In the last row the ID itself is too long: one DE K1ABC
    // takes 5.4 s at 0.06 s, so about 180 s at 2 s, and it is sent three times over.
    const std::vector<Case> cases = {
        {id + "daily 06:00-20:00 8 message 2\n", false},                      // 887 s frame, 10 min
        {id + "id-interval 15\ndaily 06:00-20:00 8 message 2\n", true},
        {id + "id-interval 15\ndaily 06:00-20:00 10 message 2\n", false},     // 1792 s frame
        {id + "id-interval 30\ndaily 06:00-20:00 10 message 2\n", true},
        {"daily 06:00-20:00 10 message 2\n", true},                           // no ID asked for
        {id + "daily 06:00-20:00 7 message 2\n", true},
        {id + "id-interval 1\ndaily 06:00-20:00 1 \"KA\"\n", true},          // K is 39 s in QRSS3
        {id + "id-interval 1\ndaily 06:00-20:00 1 message 4\n", false},       // 1 is 63 s
        {"id \"DE K1ABC DE K1ABC DE K1ABC\" 2\nid-interval 1\ndaily 06:00-20:00 3 message 1\n", false},
    };
    for (const Case& c : cases) {
        const ScheduleParse p = parseSchedule(c.text, stationSetup());
        // The reason is added to the failure text only if there is one, since an accepted file has
        // no first error to read.
        EXPECT_EQ(p.schedule.has_value(), c.accepted) << c.text << (p.errors.empty() ? "" : errorText(p.errors[0]));
    }
}

// A byte-order mark, CR LF or CR alone: the same three lines, the same numbers.
TEST(ScheduleFile, ReadsFilesAsEditorsWriteThem) {
    const std::vector<std::string> lines = {"id \"DE K1ABC\" 0.06", "", "daily 20:00-06:00 3 message 1"};
    struct Case {
        std::string name, start, end;
    } const cases[] = {
        {"LF", "", "\n"},
        {"a byte-order mark", "\xEF\xBB\xBF", "\n"},
        {"CR LF", "", "\r\n"},
        {"CR alone", "", "\r"},
        {"a mark and CR alone, no last end", "\xEF\xBB\xBF", "\r"},
    };
    for (const Case& c : cases) {
        std::string text = c.start;
        for (const std::string& line : lines) text += line + c.end;
        // The case's name switches this on, so rewording "no last end" in the table would quietly
        // drop the check of a last line without an end.
        if (c.name.find("no last end") != std::string::npos) text.resize(text.size() - c.end.size());
        const Schedule s = parsed(text);
        ASSERT_EQ(s.entries.size(), 1u) << c.name;
        EXPECT_EQ(s.entries[0].line, 3) << c.name;
        // The ID is on the first line, right behind the byte-order mark, so it is read only if the
        // mark has been skipped.
        EXPECT_EQ(s.id, (MorseId{"DE K1ABC", 0.06})) << c.name;
    }
    // The mark only at the start: elsewhere it is a byte like any other, and said escaped.
    const ScheduleParse p = parseSchedule("\n\xEF\xBB\xBF" "daily 20:00-06:00 3 message 1\n", stationSetup());
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(errorText(p.errors[0]), "line 2: \"\\xEF\\xBB\\xBFdaily\" is not a list of days (daily, Mon-Fri, Sat,Sun, Monday)");
}

// Control bytes and bytes that are not ASCII reach no terminal or log as they are.
TEST(ScheduleFile, BytesThatAreNotTextAreEscapedInTheReasons) {
    // A hex escape in a C++ literal takes in every hex digit that follows. A new row with a letter
    // from a to f or a digit right after such a byte must split the literal, as the mark before
    // "daily" is split above.
    const struct Case {
        std::string line, shown;
    } cases[] = {
        {"\x1B[2Jdaily 20:00-06:00 3 message 1", "\"\\x1B[2Jdaily\""},
        {"daily 20:00-06:00 3 \"ok\" \x07loud", "\"\\x07loud\""},
        {"daily 20:00-06:00 \xC3\xA9 message 1", "\"\\xC3\\xA9\""},
        {"daily 06:00-20:00 9 \"K1ABC\x1B FN42 37\"", "\"K1ABC\\x1B FN42 37\""},
    };
    for (const Case& c : cases) {
        const ScheduleParse p = parseSchedule(c.line + "\n", stationSetup());
        ASSERT_EQ(p.errors.size(), 1u) << c.shown;
        const std::string said = errorText(p.errors[0]);
        EXPECT_NE(said.find(c.shown), std::string::npos) << said;
        // Finding the escaped form is not enough, as the raw byte could still appear elsewhere in
        // the message; this looks for the rows' raw bytes anywhere in it.
        EXPECT_EQ(said.find_first_of("\x1B\x07\xC3"), std::string::npos) << said;
    }
}

// Past the reported errors the rest are counted, overlaps among them.
TEST(ScheduleFile, ErrorsBeyondTheReportedOnesAreCounted) {
    std::string text;
    for (int i = 0; i < 55; ++i) text += "sometimes\n";
    // Four identical windows overlap in 4 x 3 / 2 = 6 pairs, and each pair is an error of its own.
    for (int i = 0; i < 4; ++i) text += "daily 00:00-24:00 3 message 1\n";  // 6 overlapping pairs
    const ScheduleParse p = parseSchedule(text, stationSetup());
    EXPECT_FALSE(p.schedule);
    EXPECT_EQ(p.errors.size(), maxReportedErrors);
    // There are 55 + 6 = 61 errors and 50 are reported, which leaves 5 bad lines and 6 overlaps.
    // These numbers and the text below assume a limit of 50 and must change with
    // maxReportedErrors.
    EXPECT_EQ(p.moreErrors, 5u + 6u);
    const std::vector<std::string> said = errorTexts(p);
    // The count of the rest is one extra text after the reported errors.
    ASSERT_EQ(said.size(), maxReportedErrors + 1);
    EXPECT_EQ(said.back(), "has 11 more errors beyond these 50");
    const ScheduleParse few = parseSchedule("sometimes\n", stationSetup());
    EXPECT_EQ(errorTexts(few).size(), 1u);  // nothing said of more
}

// The text decides by the mode: "###" keys nothing in Morse but has a Hell glyph.
TEST(ScheduleFile, WhetherATextKeysDependsOnTheMode) {
    EXPECT_EQ(parsed("daily 06:00-20:00 4 \"###\"\n").entries.size(), 1u);
    EXPECT_FALSE(parseSchedule("daily 06:00-20:00 3 \"###\"\n", stationSetup()).schedule);
    EXPECT_EQ(parsed("daily 06:00-20:00 3 \"{}<>E\"\n").entries.size(), 1u);  // one character that keys is enough
}

// A refused FST4W period quotes the field as JUV.SET has it, not the 0 it reads as.
TEST(ScheduleFile, ARefusedPeriodQuotesTheFieldAsWritten) {
    // The three ways a period can be wrong: not a number, absent, and a number that is not one of
    // the four allowed.
    const struct Case {
        std::string field, shown;
    } cases[] = {{"abc", "not \"abc\""}, {"", "not an empty field"}, {"200", "not \"200\""}};
    // The reason quotes the field's text, so the setup is read from text here: five leading lines,
    // ten presets with the field under test last in preset 1, then the four messages.
    for (const Case& c : cases) {
        std::string text = "/dev/ttyS0\r\n9600\r\n20000000\r\n136500\r\n0\r\n";
        text += "FST4W,11,0," + c.field + "\r\n";
        for (int i = 2; i <= 10; ++i) text += "p" + std::to_string(i) + ",0,0,0.1\r\n";
        text += "K1ABC FN42 37\r\nM2\r\nM3\r\nM4\r\n";
        const ScheduleParse p = parseSchedule("daily 06:00-20:00 1 message 1\n", exciter::parseSetupFile(text));
        ASSERT_EQ(p.errors.size(), 1u) << c.field;
        EXPECT_EQ(errorText(p.errors[0]), "line 1: preset 1: an FST4W period must be 120, 300, 900 or 1800 s, " + c.shown);
    }
}

TEST(ScheduleFile, ALargeFileIsRefusedUnread) {
    // One byte over the limit. The content is a single long comment that would raise no error if
    // it were read, so the refusal can come from the size alone.
    const ScheduleParse p = parseSchedule(std::string(maxScheduleBytes + 1, '#'), stationSetup());
    EXPECT_FALSE(p.schedule);
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].line, 0);
    EXPECT_EQ(errorText(p.errors[0]), "is larger than 64 KiB, the most a schedule may hold");
}

}  // namespace
}  // namespace schedule
