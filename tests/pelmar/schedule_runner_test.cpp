// SPDX-License-Identifier: GPL-3.0-or-later
// The station schedule through the whole engine (controller, transmit thread,
// runner) on a manual clock with UTC injected: a window's edges, an entry
// change between frames, the ID after a message and a frame, a user's action
// and the next entry taking over again; every command stamped with its UTC.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "schedule/schedule_file.h"
#include "owner_thread.h"
#include "engine/station_face.h"
#include "slot_thread_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using testing::utc;
using testing::Written;

// Presets: 1 fast ASK, 2 WSPR, 3 FSK, 4 ASK at 0.1 s, 10 FST4W-120. Message 1 a WSPR message. Duty cycle 1.
const std::string setupText =
    "1\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
    "ASK fast,0,5,0.02\r\nWSPR,10,11,1\r\nFSK,1,8,0.02\r\np3,0,0,0.1\r\np4,0,0,0.1\r\n"
    "p5,0,0,0.1\r\np6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\nFST4W,11,0,120\r\n"
    "K1ABC FN42 37\r\nEE\r\nM\r\nG4XYZ IO91 0\r\n1\r\n";

class ScheduleRunnerTest : public testing::SlotThread {
protected:
    ScheduleRunnerTest() : SlotThread("schedule-runner") {}  // UTC starts at 10:01:58.5

    void follow(const std::string& scheduleText) {
        startWith(setupText);
        const schedule::ScheduleParse parsed = schedule::parseSchedule(scheduleText, controller_->setup());
        ASSERT_TRUE(parsed.schedule) << (parsed.errors.empty() ? "" : schedule::errorText(parsed.errors[0]));
        controller_->followSchedule(parsed.schedule);
    }
    std::string log() { return view_.text(Control::logBox); }
    bool runUntilLogged(const std::string& text) {
        return runUntil([&] { return log().find(text) != std::string::npos; });
    }
    // The first command `text` written at or after `from`.
    std::optional<Written> firstAfter(UtcTime from, const std::string& text) {
        for (const Written& w : written())
            if (w.at >= from && w.command == text) return w;
        return std::nullopt;
    }
    // The first command keying the carrier ("T", "TA" + a tone) at or after `from`.
    std::optional<Written> firstKeyedAfter(UtcTime from) {
        for (const Written& w : written())
            if (w.at >= from && w.command.rfind("T", 0) == 0) return w;
        return std::nullopt;
    }
    // The carrier's on-times: from a "T" (of any tone) while off to the next "X".
    struct OnSpan {
        UtcTime on, off;
        milliseconds length() const { return duration_cast<milliseconds>(off - on); }
    };
    std::vector<OnSpan> onSpans() {
        std::vector<OnSpan> spans;
        std::optional<UtcTime> on;
        for (const Written& w : written()) {
            if (w.command.rfind("T", 0) == 0 && !on) on = w.at;
            if (w.command == "X" && on) spans.push_back({*std::exchange(on, std::nullopt), w.at});
        }
        return spans;
    }
    std::size_t logged(const std::string& text) {
        std::size_t n = 0;
        const std::string t = log();
        for (std::size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1)) ++n;
        return n;
    }
    void followAgain(const std::string& scheduleText) {  // as a reload does
        const schedule::ScheduleParse parsed = schedule::parseSchedule(scheduleText, controller_->setup());
        ASSERT_TRUE(parsed.schedule);
        controller_->followSchedule(parsed.schedule);
    }
    std::optional<Written> lastBefore(UtcTime until) {
        std::optional<Written> last;
        for (const Written& w : written())
            if (w.at < until) last = w;
        return last;
    }
};

// A character window closes after the character under way with "X" and the
// closing ID; the WSPR entry after it takes the first free slot, keys the ID
// in the gap after each frame, and begins no frame that would end past its window.
TEST_F(ScheduleRunnerTest, WindowEdgesEntryChangeAndIds) {
    follow("id \"DE A\" 0.02\n"
           "daily 10:02-10:04 1 \"EEEEEE\"\n"
           "daily 10:04-10:08 2 message 1\n");
    ASSERT_TRUE(runUntilLogged("stand by, no frame ends inside the window of line 3"))
        << log().substr(0, 300) << " ... " << written().size() << " commands, "
        << (written().empty() ? std::string() : written().back().command);
    const std::vector<Written> w = written();
    ASSERT_FALSE(w.empty());
    EXPECT_GE(w.front().at, utc(10, 2, 0));  // nothing before the window opens
    EXPECT_LT(w.front().at, utc(10, 2, 0, 50));
    EXPECT_EQ(w.front().command, "T");

    // The ASK entry's last command is its carrier off, after its window's end, within a character and an ID.
    const std::optional<Written> frame1 = firstAfter(utc(10, 4, 0), "T");
    const auto beforeFrame = std::find_if(w.begin(), w.end(), [](const Written& c) { return c.at >= utc(10, 4, 1); });
    ASSERT_NE(beforeFrame, w.begin());
    EXPECT_EQ(std::prev(beforeFrame)->command, "X");
    EXPECT_GE(std::prev(beforeFrame)->at, utc(10, 4, 0));
    // Frames on 10:04:01 and 10:06:01 (one slot in one), none on 10:08:01.
    ASSERT_NE(beforeFrame, w.end());
    EXPECT_EQ(beforeFrame->command.substr(0, 2), "TA");  // one command opens a frame: its first tone
    EXPECT_EQ(beforeFrame->at, utc(10, 4, 1));
    const std::optional<Written> second = firstKeyedAfter(utc(10, 6, 0));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->at, utc(10, 6, 1));
    EXPECT_EQ(second->command, beforeFrame->command);
    EXPECT_FALSE(firstKeyedAfter(utc(10, 7, 55)));
    // An ID in the gap after each frame: its "T"s in ASK before the next slot.
    const std::optional<Written> id1 = firstAfter(utc(10, 5, 51, 600), "T");
    ASSERT_TRUE(id1);
    EXPECT_LT(id1->at, utc(10, 5, 53));

    // The ID reads apart from the frame: a word space, 7 of its 0.02 s units, after the frame's "X".
    std::optional<Written> frameOff;
    for (const Written& c : w)
        if (c.at < id1->at && c.command == "X") frameOff = c;
    ASSERT_TRUE(frameOff);
    EXPECT_GE(id1->at - frameOff->at, 140ms);

    const std::string text = log();
    const std::size_t ask = text.find("[schedule: daily 10:02-10:04 preset 1 \"EEEEEE\" (line 2) in force] ");
    const std::size_t idAfterMessage = text.find("E[schedule: ID \"DE A\"] ", ask);
    const std::size_t ends = text.find("[schedule: line 2 ends, the window has ended] ", idAfterMessage);
    const std::size_t wspr = text.find("[schedule: daily 10:04-10:08 preset 2 message 1 (line 3) in force] ", ends);
    const std::size_t frame = text.find("[schedule: frame K1ABC FN42 37] ", wspr);
    const std::size_t idAfterFrame = text.find("[schedule: frame ended] [schedule: ID \"DE A\"] ", frame);
    EXPECT_NE(ask, std::string::npos) << text.substr(0, 400);
    EXPECT_NE(idAfterMessage, std::string::npos);
    EXPECT_NE(ends, std::string::npos);
    EXPECT_NE(wspr, std::string::npos);
    EXPECT_NE(frame, std::string::npos);
    EXPECT_NE(idAfterFrame, std::string::npos) << text.substr(text.size() > 600 ? text.size() - 600 : 0);
}

// SEND DATA with text in the box takes over from the schedule: the entry's
// character ends with "X", the box is keyed, and at the next entry's opening
// the schedule keys again, said in the log each time.
TEST_F(ScheduleRunnerTest, AUsersActionHoldsUntilTheNextEntryBegins) {
    follow("daily 10:02-10:03 3 message 2\n"
           "daily 10:03-10:05 1 message 3\n");
    ASSERT_TRUE(runUntil([&] { return lastBefore(utc(10, 2, 5)) && written().back().at >= utc(10, 2, 5); }));
    view_.setText(Control::typeAheadBox, "II");
    controller_->onSendData();
    ASSERT_TRUE(runUntilLogged("[schedule: followed again] "));
    ASSERT_TRUE(runUntilLogged("(line 2) in force] M")) << log();
    const std::string text = log();
    const std::size_t held = text.find("[schedule: SEND DATA, the user holds until 2026-03-14 10:03:00] ");
    ASSERT_NE(held, std::string::npos) << text;
    const std::size_t again = text.find("[schedule: followed again] ", held);
    const std::string meanwhile = text.substr(held, again - held);
    EXPECT_NE(meanwhile.find("] II"), std::string::npos) << meanwhile;  // the box keyed meanwhile
    EXPECT_EQ(meanwhile.find("EE"), std::string::npos) << meanwhile;    // and nothing of the entry's source
    // The FSK entry's carrier and shift went off before the user's first character.
    const std::vector<Written> w = written();
    const auto firstOff = std::find_if(w.begin(), w.end(), [](const Written& c) { return c.command == "X"; });
    ASSERT_NE(firstOff, w.end());
    ASSERT_NE(std::next(firstOff), w.end());
    EXPECT_EQ(std::next(firstOff)->command, "A00");
    // The schedule keys again from 10:03:00, not before.
    const std::optional<Written> resumed = firstAfter(utc(10, 2, 59), "T");
    ASSERT_TRUE(resumed);
    EXPECT_GE(resumed->at, utc(10, 3, 0));
    EXPECT_LT(resumed->at, utc(10, 3, 0, 200));
}

// The ID at 0.02 s beside a message at 0.1 s: a word space of the slower,
// 0.7 s, between the message's last element and the ID's first, and again
// after the ID's last. (The elements tell them apart: the ID's are at most
// 0.06 s, the message's at least 0.1 s.)
TEST_F(ScheduleRunnerTest, TheIdKeepsAWordSpaceOfTheSlowerTimingEachSide) {
    follow("id \"DE A\" 0.02\n"
           "daily 10:02-10:05 4 \"EE\"\n");
    ASSERT_TRUE(runUntil([&] { return logged("[schedule: ID \"DE A\"] ") >= 3; })) << log();
    const std::vector<OnSpan> spans = onSpans();
    int changes = 0;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const bool wasId = spans[i - 1].length() < 80ms, isId = spans[i].length() < 80ms;
        if (wasId == isId) continue;
        ++changes;
        EXPECT_GE(spans[i].on - spans[i - 1].off, 700ms) << i << (isId ? ": before the ID" : ": after the ID");
    }
    EXPECT_GE(changes, 4);
}

// The closing ID of a fast entry and a slower entry after it: the word space
// before the next entry's first element is of the slower timing, 0.7 s.
TEST_F(ScheduleRunnerTest, TheSpaceAfterAClosingIdIsOfTheSlowerEntryAfterIt) {
    follow("id \"DE A\" 0.02\n"
           "daily 10:02-10:03 1 \"EE\"\n"
           "daily 10:03-10:05 4 \"TT\"\n");
    ASSERT_TRUE(runUntilLogged("(line 3) in force] TT")) << log();
    const std::vector<OnSpan> spans = onSpans();
    const auto slow = std::find_if(spans.begin(), spans.end(), [](const OnSpan& s) { return s.length() >= 250ms; });
    ASSERT_NE(slow, spans.end());
    ASSERT_NE(slow, spans.begin());
    EXPECT_GE(slow->on - std::prev(slow)->off, 700ms);
}

// A schedule the station has but cannot follow keys nothing: the stored
// message chosen at the start stands by with it, and the refusal is there to read.
TEST_F(ScheduleRunnerTest, ARefusedScheduleStandsByAndSaysWhy) {
    startWith(setupText);
    view_.selectEntry(Control::modePresetCombo, 0);
    controller_->onModePreset();
    selectMessage(1);
    controller_->onSendData();
    controller_->followSchedule(std::nullopt, "line 3: \"x\" is not a list of days");
    ASSERT_TRUE(runUntilLogged("[schedule: stand by, SCHEDULE.TXT refused, line 3: \"x\" is not a list of days] "))
        << log();
    const std::size_t before = written().size();
    ASSERT_TRUE(runUntil([&] { return utc_.utcNow() >= utc(10, 30, 0); }));
    const std::vector<Written> w = written();
    for (std::size_t i = before; i < w.size(); ++i) EXPECT_NE(w[i].command.substr(0, 1), "T") << i;
    const ScheduleState in = controller_->scheduleState();
    EXPECT_EQ(in.refused, "line 3: \"x\" is not a list of days");
    EXPECT_TRUE(in.entryNow.empty());
    EXPECT_EQ(controller_->sendState(), SendState::sending);
}

// The same file followed again (a reload) mid-message: the message goes on
// from where it stood, taken up by no one; the entry is not taken up again.
// A changed entry is taken up after the character under way.
TEST_F(ScheduleRunnerTest, FollowingTheSameScheduleAgainChangesNothing) {
    const std::string file = "daily 10:02-10:05 4 \"EISH\"\n";
    follow(file);
    ASSERT_TRUE(runUntilLogged("in force] EI")) << log();
    followAgain(file);
    ASSERT_TRUE(runUntilLogged("in force] EISHEISHEI")) << log();
    EXPECT_EQ(logged("in force]"), 1u) << log();
    EXPECT_EQ(log().find("holds"), std::string::npos) << log();

    followAgain("daily 10:02-10:05 4 \"TTT\"\n");
    ASSERT_TRUE(runUntilLogged("\"TTT\" (line 1) in force] T")) << log();
    const std::string text = log();
    const std::size_t changed = text.find("[schedule: daily 10:02-10:05 preset 4 \"TTT\"");
    ASSERT_NE(changed, std::string::npos);
    const char last = text[changed - 1];
    EXPECT_NE(std::string("EISH").find(last), std::string::npos) << text;  // after a whole character
}

// Followed again during a frame: the frame keys to its end, and the next one
// keeps the entry's one slot in two counted from it.
TEST_F(ScheduleRunnerTest, FollowingAgainDuringAFrameKeepsItAndTheSlotCount) {
    const std::string file = "daily 10:02-10:20 2 message 1 every 2\n";
    follow(file);
    ASSERT_TRUE(runUntilLogged("[schedule: frame K1ABC FN42 37] ")) << log();
    ASSERT_TRUE(runUntil([&] { return utc_.utcNow() >= utc(10, 3, 0); }));
    followAgain(file);
    ASSERT_TRUE(runUntilLogged("[schedule: frame ended] ")) << log();
    ASSERT_TRUE(runUntil([&] { return firstKeyedAfter(utc(10, 4, 0)).has_value(); }));
    EXPECT_EQ(log().find("frame stopped"), std::string::npos) << log();
    const std::vector<Written> w = written();
    const auto frameOpenings = std::count_if(w.begin(), w.end(), [](const Written& c) {
        return c.command.rfind("T", 0) == 0 && c.at >= utc(10, 4, 1) && c.at < utc(10, 6, 0);
    });
    EXPECT_EQ(frameOpenings, 0) << "no frame in the slot the count leaves out";
    EXPECT_EQ(firstKeyedAfter(utc(10, 4, 0))->at, utc(10, 6, 1));
}

// A remote client's one-shot carrier (T 1, then off as it leaves) holds the
// schedule only while the carrier is on.
TEST_F(ScheduleRunnerTest, AClientsCarrierHoldsOnlyWhileItIsOn) {
    follow("daily 10:02-10:30 4 \"EE\"\n");
    ASSERT_TRUE(runUntilLogged("in force] E")) << log();
    testing::OwnerThreadForTests owner;
    StationFace face(owner, *controller_, view_, sync_);
    face.carrierOn();
    ASSERT_TRUE(runUntilLogged("a client holds until its carrier is off")) << log();
    const std::size_t off = written().size();
    face.carrierOff();
    // The schedule keys again at once, with the clock standing where the client left it.
    const auto keyedAgain = [&] {
        const std::vector<Written> w = written();
        return std::any_of(w.begin() + static_cast<std::ptrdiff_t>(std::min(off, w.size())), w.end(),
                           [](const Written& c) { return c.command == "T"; });
    };
    for (auto until = steady_clock::now() + 30s; !keyedAgain() && steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(keyedAgain()) << log();
    ASSERT_TRUE(runUntilLogged("[schedule: followed again] [schedule: daily 10:02-10:30 preset 4 \"EE\" (line 1) in force] E"))
        << log();
    EXPECT_LT(utc_.utcNow(), utc(10, 3, 0));
}

// A client's text holds while it is keyed; the client's stop drops it, and
// with it the hold, long before the entry's end.
TEST_F(ScheduleRunnerTest, AClientsStopEndsItsTextsHold) {
    follow("daily 10:02-10:30 4 \"EE\"\n");
    ASSERT_TRUE(runUntilLogged("in force] E")) << log();
    testing::OwnerThreadForTests owner;
    StationFace face(owner, *controller_, view_, sync_);
    face.typeText("TTTTTTTTTTTTTTTTTTTT");
    ASSERT_TRUE(runUntilLogged("a client holds until its text is keyed")) << log();
    ASSERT_TRUE(runUntilLogged("] T")) << log();
    face.stopSending();
    ASSERT_TRUE(runUntilLogged("[schedule: followed again] ")) << log();
    EXPECT_LT(utc_.utcNow(), utc(10, 3, 0));
    EXPECT_TRUE(view_.text(Control::typeAheadBox).empty());
}

// A client's text that is no message of the FST4W entry in force is refused
// in that mode's words and goes; the entry keys on, its next frame on time.
TEST_F(ScheduleRunnerTest, AClientsTextRefusedInTheSlotModeEndsItsHold) {
    follow("daily 10:02-10:30 10 message 1\n");
    ASSERT_TRUE(runUntilLogged("(line 1) in force] ")) << log();
    testing::OwnerThreadForTests owner;
    StationFace face(owner, *controller_, view_, sync_);
    face.typeText("CQ TEST");
    ASSERT_TRUE(runUntilLogged("[schedule: a client's text not sent: an FST4W message is CALL LOC DBM")) << log();
    ASSERT_TRUE(runUntilLogged("[schedule: followed again] ")) << log();
    ASSERT_TRUE(runUntilLogged("[schedule: frame K1ABC FN42 37] ")) << log();
    EXPECT_LT(utc_.utcNow(), utc(10, 5, 0));
    EXPECT_TRUE(view_.text(Control::typeAheadBox).empty());
}

}  // namespace
}  // namespace pelmar

namespace pelmar {
namespace {

// The schedule puts its entry's preset in force as the Mode list does: a
// client's Morse speed (cwdaemon's) holds over it too.
TEST_F(ScheduleRunnerTest, AnEntrysPresetKeepsAClientsMorseSpeed) {
    follow("daily 10:02-10:04 1 \"EEEEEEE\"\n");
    controller_->overrideMorseElement(0.05);
    ASSERT_TRUE(runUntilLogged("(line 1) in force")) << log();
    EXPECT_EQ(controller_->keyingParameters().keyingMode, 0);
    EXPECT_DOUBLE_EQ(controller_->keyingParameters().elementSeconds, 0.05);
    controller_->overrideMorseElement(std::nullopt);  // the entry's preset again, not the Mode list's
    EXPECT_EQ(controller_->keyingParameters().keyingMode, 0);
    EXPECT_DOUBLE_EQ(controller_->keyingParameters().elementSeconds, 0.02);
}

}  // namespace
}  // namespace pelmar
