// SPDX-License-Identifier: GPL-3.0-or-later
// The preview: the fixed clock's text read and written, the plan as the
// transmit side would key it, and its lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fake_station.h"
#include "schedule/preview.h"
#include "station_fixture.h"

namespace schedule {
namespace {

using test::parsed;
using test::utc;

// Checks the text form of UTC times and the plan that is printed from a schedule. Times go through
// parseUtcText and utcText; renderPlan's output is split into lines and compared with exact text,
// which pins the wording as well as the times. The last test takes simulatePlan's events instead
// and sets them against a FakeStation run over the same day, so that preview and station must
// reach the same keying.
TEST(UtcText, ReadsTheFixedClocksTextAndRefusesTimesThatDoNotExist) {
    struct Case {
        std::string text, shown;  // shown empty: refused
    };
    // The years 1970 to 2199 are accepted, both ends included. Seconds, the T and the Z may be
    // left out, but not the time of day, and 24:00 and second 60 are refused although other
    // notations allow them.
    const std::vector<Case> cases = {
        {"2026-12-25T19:59:00Z", "2026-12-25 19:59:00"},
        {"2026-12-25 19:59:07", "2026-12-25 19:59:07"},
        {"2026-12-25T19:59Z", "2026-12-25 19:59:00"},
        {"2024-02-29T23:59:59Z", "2024-02-29 23:59:59"},
        {"1970-01-01T00:00:00Z", "1970-01-01 00:00:00"},
        {"2199-12-31T23:59:59Z", "2199-12-31 23:59:59"},
        {"2026-02-29T00:00:00Z", ""},
        {"2026-04-31T00:00:00Z", ""},
        {"2026-13-01T00:00:00Z", ""},
        {"2026-12-25T24:00:00Z", ""},
        {"2026-12-25T19:60:00Z", ""},
        {"2026-12-25T19:59:60Z", ""},
        {"1969-12-31T23:59:59Z", ""},
        {"2200-01-01T00:00:00Z", ""},
        {"2026-12-25", ""},
        {"2026-12-25T19:59:00ZZ", ""},
        {"2026-12-25x19:59:00Z", ""},
        {"+026-12-25T19:59:00Z", ""},
        {"2026-12-25T19:5a:00Z", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto t = parseUtcText(c.text);
        EXPECT_EQ(t.has_value(), !c.shown.empty()) << c.text;
        // A refused text has no value to print, so the comparison is made only after a successful
        // parse.
        if (t) {
            EXPECT_EQ(utcText(*t), c.shown);
        }
    }
    // 2026-12-25 is day 20812 of the epoch; the text cuts the seconds' fraction.
    EXPECT_EQ(utc("2026-12-25T00:00:00Z").time_since_epoch(), std::chrono::days(20812));
    // The fraction is dropped, not rounded: 19:59:00.999 still shows as 19:59:00.
    EXPECT_EQ(utcText(utc("2026-12-25T19:59:00Z") + std::chrono::milliseconds(999)), "2026-12-25 19:59:00");
}

// A newline at the end of the text adds no empty last line, so plan.back() below is the last line
// with words in it.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(Preview, OneLinePerWindowChangeFrameMessageRunAndId) {
    const Schedule s = parsed("id \"DE K1ABC\" 0.06\n" + test::exampleSchedule);
    const std::vector<std::string> plan =
        lines(renderPlan(s, test::stationSetup(), utc("2026-12-25T19:59:00Z"), std::chrono::hours(1)));
    ASSERT_GE(plan.size(), 6u);
    EXPECT_EQ(plan[0], "Plan from 2026-12-25 19:59:00 UTC for 1 h");
    EXPECT_EQ(plan[1], "2026-12-25 19:59:00  stand by, carrier off, until 2026-12-25 20:00:00 "
                       "(no frame ends inside the window of line 4)");
    EXPECT_EQ(plan[2], "2026-12-25 20:00:00  line 3 in force until 2026-12-26 06:00:00: "
                       "preset 3 \"ASK\" (ASK), message 1");
    EXPECT_EQ(plan[3], "2026-12-25 20:00:00  message \"K1ABC\", 5 characters in ASK until 2026-12-25 20:00:14");
    EXPECT_EQ(plan[4], "2026-12-25 20:00:14  ID \"DE K1ABC\" in ASK until 2026-12-25 20:00:22");
    EXPECT_EQ(plan.back().substr(0, 14), "2026-12-25 20:");
    // The ID with a word space of the slower timing each side: 7 units of the
    // message's 0.2 s beside the message (5.4 s + 2 x 1.4 s), of its own 0.06 s
    // after a frame (5.4 s + 2 x 0.42 s).
    // The day's change to WSPR: the night's character under way at 06:00 and
    // its closing ID keep the 06:00:01 slot from being taken; then every 3rd.
    const std::vector<std::string> morning =
        lines(renderPlan(s, test::stationSetup(), utc("2026-12-28T05:59:50Z"), std::chrono::hours(1)));
    ASSERT_GE(morning.size(), 8u);
    EXPECT_EQ(morning[2], "2026-12-28 05:59:50  message \"K1ABC\", 4 characters in ASK until 2026-12-28 06:00:01");
    EXPECT_EQ(morning[3], "2026-12-28 06:00:01  ID \"DE K1ABC\" in ASK until 2026-12-28 06:00:09");
    EXPECT_EQ(morning[4], "2026-12-28 06:00:09  line 4 in force until 2026-12-28 20:00:00: "
                          "preset 9 \"WSPR\" (WSPR), message 2");
    EXPECT_EQ(morning[5], "2026-12-28 06:02:01  WSPR frame \"K1ABC FN42 37\" until 2026-12-28 06:03:51");
    EXPECT_EQ(morning[6], "2026-12-28 06:03:51  ID \"DE K1ABC\" in ASK until 2026-12-28 06:03:57");
    EXPECT_EQ(morning[7].substr(0, 19), "2026-12-28 06:08:01");
}

TEST(Preview, DefaultsToADayAndStandsByWithNoEntries) {
    const Schedule s = parsed(test::exampleSchedule);
    const auto setup = test::stationSetup();
    const UtcTime from = utc("2026-12-25T19:59:00Z");
    EXPECT_EQ(renderPlan(s, setup, from), renderPlan(s, setup, from, std::chrono::hours(24)));
    EXPECT_NE(renderPlan(s, setup, from), renderPlan(s, setup, from, std::chrono::hours(23)));
    EXPECT_EQ(renderPlan(parsed("# nothing yet\n"), setup, from),
              "Plan from 2026-12-25 19:59:00 UTC for 24 h\n"
              "2026-12-25 19:59:00  stand by, carrier off: no entry in the schedule\n");
}

// Texts of the files reach the terminal escaped: an escape sequence in a
// text or a preset's name is shown, never acted on.
TEST(Preview, TextsOfTheFilesAreShownEscaped) {
    exciter::SetupFile setup = test::stationSetup();
    setup.presets[2].name = "ASK\x1B]0;x\x07";
    const std::string plan = renderPlan(parsed("daily 00:00-24:00 3 \"E\x1B[2J\"\n", setup), setup,
                                        utc("2026-12-25T12:00:00Z"), std::chrono::hours(1));
    EXPECT_EQ(plan.find_first_of("\x1B\x07"), std::string::npos) << plan;
    EXPECT_NE(plan.find("preset 3 \"ASK\\x1B]0;x\\x07\" (ASK), \"E\\x1B[2J\""), std::string::npos) << plan;
    EXPECT_NE(plan.find("  message \"E\\x1B[2J\", "), std::string::npos) << plan;
}

// The preview is what the transmit side would do: the same frames and IDs at
// the same times as the fake station, and message runs made of its characters.
TEST(Preview, MatchesWhatTheTransmitSideKeys) {
    const Schedule s = parsed(test::simulatedDay);
    const auto setup = test::stationSetup();
    const UtcTime from = utc("2026-12-25 12:00:00"), until = utc("2026-12-26 12:00:00");
    test::FakeStation station{s, setup, {}, 0, {}, {}};
    station.run(from, until);
    std::vector<test::Keyed> fromPreview;
    int characters = 0;
    // The preview takes a length where the station takes an end time, hence until - from.
    for (const PlanEvent& e : simulatePlan(s, setup, from, until - from)) {
        if (e.kind == PlanEvent::Kind::frame) fromPreview.push_back({test::Keyed::Kind::frame, e.start, e.end, e.entry});
        if (e.kind == PlanEvent::Kind::id) fromPreview.push_back({test::Keyed::Kind::id, e.start, e.end, e.entry});
        // A run merges many characters into one event, so only their total can be compared with
        // the station's single ones.
        if (e.kind == PlanEvent::Kind::messageRun) characters += e.characters;
    }
    std::vector<test::Keyed> fromFake;
    for (const test::Keyed& k : station.keyed)
        if (k.kind != test::Keyed::Kind::character) fromFake.push_back(k);
    // The loop below indexes both lists. The station also keys a frame at 12:02:01, planned just
    // before the end at 12:00, so the preview has to list that one too.
    ASSERT_EQ(fromPreview.size(), fromFake.size());
    for (std::size_t i = 0; i < fromFake.size(); ++i) {
        EXPECT_EQ(fromPreview[i].kind, fromFake[i].kind) << i;
        EXPECT_EQ(fromPreview[i].start, fromFake[i].start) << utcText(fromFake[i].start);
        EXPECT_EQ(fromPreview[i].end, fromFake[i].end) << i;
    }
    EXPECT_EQ(characters, test::count(station.keyed, test::Keyed::Kind::character));
}

}  // namespace
}  // namespace schedule
