// SPDX-License-Identifier: GPL-3.0-or-later
// What pelmard logs of the station: sequences of typed events, as the
// transmit thread and the handlers publish them, and the lines they give.
#include "pelmard/event_lines.h"

#include <gtest/gtest.h>

#include <chrono>

namespace pelmard {
namespace {

using namespace std::chrono;
using pelmar::EventKind;
using pelmar::StationEvent;
using pelmar::StationSnapshot;
using pelmar::StatusKind;

// An event with the state after it.
struct Step {
    StationEvent event;
    // Starts at its defaults, so a step can be written with its event alone. Such a step hands
    // take() a default snapshot, not the state the step before it left.
    StationSnapshot after{};
};

// Fills only the status of the snapshot; the link, the carrier and the rest stay at their defaults
// unless a test sets them on the returned step.
Step status(StatusKind kind, std::optional<pelmar::UtcTime> until = {}, std::string countdown = {}) {
    Step s{{EventKind::statusChanged}};
    s.after.status = {kind, until, std::move(countdown)};
    return s;
}
Step keyed(const std::string& c) { return {{EventKind::characterKeyed, c}}; }

// Feeds the steps in order to the caller's EventLines and does not flush it. Text still being
// gathered at the last step is therefore absent from the result, and a test that wants it calls
// flush() on the same object afterwards.
std::vector<LogLine> linesOf(const std::vector<Step>& steps, EventLines& lines) {
    std::vector<LogLine> out;
    for (const Step& s : steps)
        for (const LogLine& l : lines.take(s.event, s.after)) out.push_back(l);
    return out;
}

std::vector<std::string> textsOf(const std::vector<Step>& steps, EventLines& lines) {
    std::vector<std::string> out;
    for (const LogLine& l : linesOf(steps, lines)) out.push_back(l.text);
    return out;
}

const pelmar::UtcTime slot = sys_days{2026y / 3 / 14} + 10h + 2min + 1s;

TEST(EventLines, TypedTextIsOneLinePerBurstAndTheStatusOnlyAsItChanges) {
    EventLines lines;
    // The repeated transmit between "C" and "Q" gives no line and does not split the burst, so the
    // three characters come out as one "sent: CQ ", its trailing space kept. The standby closes
    // the burst, which is why the sent line stands before "status STANDBY"; the second standby
    // adds nothing.
    const std::vector<std::string> out = textsOf(
        {status(StatusKind::transmit), keyed("C"), status(StatusKind::transmit), keyed("Q"), keyed(" "),
         status(StatusKind::standby), status(StatusKind::standby), status(StatusKind::transmit), keyed("\xc3\x89")},
        lines);
    EXPECT_EQ(out, (std::vector<std::string>{"status TRANSMIT", "sent: CQ ", "status STANDBY", "status TRANSMIT"}));
    // The last character has no event after it to close its burst, so only flush() brings it out,
    // its two UTF-8 bytes unchanged. The second flush finds nothing: text is handed out once.
    const std::vector<LogLine> rest = lines.flush();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].text, "sent: \xc3\x89");
    EXPECT_TRUE(lines.flush().empty());
}

TEST(EventLines, AStoredMessageSentWithoutEndIsCutIntoLines) {
    EventLines lines;
    std::vector<Step> steps{status(StatusKind::transmit)};
    std::string sent;
    // Two full lines and three characters over, so the cut is seen twice and a remainder is left
    // for flush().
    for (std::size_t i = 0; i < 2 * EventLines::sentLineLength + 3; ++i) {
        sent += static_cast<char>('A' + i % 4);
        // At this point sent holds i + 1 characters, so substr(i) is just the one added above.
        steps.push_back(keyed(sent.substr(i)));
    }
    // No event interrupts the typing, so length alone must cut it: the status line and two full
    // lines are out, and the three characters left are still held.
    const std::vector<std::string> out = textsOf(steps, lines);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "sent: " + sent.substr(0, EventLines::sentLineLength));
    EXPECT_EQ(out[2], "sent: " + sent.substr(EventLines::sentLineLength, EventLines::sentLineLength));
    EXPECT_EQ(lines.flush()[0].text, "sent: " + sent.substr(2 * EventLines::sentLineLength));
}

// Each event is one line, named as what it is: a notice is no frame, and a
// frame is begun and ended once, with its slot.
TEST(EventLines, FramesNoticesAndRefusalsAreEachALineOfTheirOwn) {
    EventLines lines;
    // Twelve steps give eleven lines: the second wait differs from the first only in its
    // countdown, 01:31 to 01:30, which is not logged, or a long wait would fill the log. The true
    // in the second frameEnded turns "ended" into "stopped". The typed "E" is written before "not
    // keyed", since the next event's line must not overtake text already sent.
    const std::vector<LogLine> out = linesOf(
        {status(StatusKind::wait, slot, "WAIT 01:31"),
         status(StatusKind::wait, slot, "WAIT 01:30"),
         {{EventKind::scheduleNotice, "daily 00:00-24:00 preset 9 message 2 (line 1) in force"}},
         status(StatusKind::transmit),
         {{EventKind::frameBegun, "K1ABC FN42 37", slot}},
         {{EventKind::frameEnded, {}, slot}},
         {{EventKind::frameEnded, {}, slot, true}},
         {{EventKind::idKeyed, "DE K1ABC"}},
         keyed("E"),
         {{EventKind::notKeyed, "\xc3\x89"}},
         status(StatusKind::refused),
         {{EventKind::refused, "the locator must be two letters A-R and two digits"}}},
        lines);
    EXPECT_EQ(out, (std::vector<LogLine>{
                       {Level::info, "status WAIT until 2026-03-14T10:02:01Z"},
                       {Level::notice, "schedule: daily 00:00-24:00 preset 9 message 2 (line 1) in force"},
                       {Level::info, "status TRANSMIT"},
                       {Level::notice, "frame begun (slot 2026-03-14T10:02:01Z): K1ABC FN42 37"},
                       {Level::notice, "frame ended (slot 2026-03-14T10:02:01Z)"},
                       {Level::notice, "frame stopped (slot 2026-03-14T10:02:01Z)"},
                       {Level::notice, "ID keyed: DE K1ABC"},
                       {Level::info, "sent: E"},
                       {Level::notice, "not keyed: \xc3\x89"},
                       {Level::info, "status REFUSED"},
                       {Level::warning, "refused: the locator must be two letters A-R and two digits"},
                   }));
}

// A carrier switched on by hand stays on while the typed source stands by: said, and its end.
TEST(EventLines, AStandbyWithTheCarrierOnSaysSoAndItsEnd) {
    EventLines lines;
    Step on = status(StatusKind::transmit);
    on.after.carrierOn = true;
    Step standingBy = status(StatusKind::standby);
    standingBy.after.carrierOn = true;
    Step keyedOn{{EventKind::carrierChanged}};
    keyedOn.after.carrierOn = true;
    // Relies on the default snapshot having the carrier off.
    const Step off{{EventKind::carrierChanged}};
    // The carrier is mentioned only in connection with a standby. The standby line already says it
    // is on, so keyedOn adds nothing; the first off ends that state and is logged, the second has
    // nothing left to end. After the new transmit the same keyedOn and off give no line, as no
    // standby has announced the carrier.
    const std::vector<std::string> out =
        textsOf({on, standingBy, keyedOn, off, off, status(StatusKind::transmit), keyedOn, off}, lines);
    EXPECT_EQ(out, (std::vector<std::string>{"status TRANSMIT", "status STANDBY, the carrier on", "carrier off",
                                             "status TRANSMIT"}));
}

TEST(EventLines, ThePortTheSendingAndTheFrequencyWithTheirLevels) {
    EventLines lines;
    auto link = [](pelmar::LinkKind kind, const char* reason) {
        Step s{{EventKind::linkChanged}};
        s.after.link = {kind, reason};
        return s;
    };
    auto sending = [](pelmar::SendState send) {
        Step s{{EventKind::sendingChanged}};
        s.after.send = send;
        return s;
    };
    Step frequency{{EventKind::frequencyChanged}};
    // The sixteenth of a hertz is exact in binary, so the two decimals in the expected
    // "136,000.06" come from the formatting, not from an inexact input.
    frequency.after.frequencyHz = 136000.0625;
    frequency.after.frequencyWordHex = "0FAACE";
    // Eleven events give seven lines. The repeated sending and the repeated frequency are dropped
    // as unchanged, and the carrier and indicator events give none here. A clock event with a text
    // is a warning; one with an empty text means the fault is over and is a notice.
    const std::vector<LogLine> out = linesOf(
        {link(pelmar::LinkKind::failed, "Comms failure!"), link(pelmar::LinkKind::open, "Connected to /dev/ttyUSB0"),
         sending(pelmar::SendState::sending), sending(pelmar::SendState::sending), sending(pelmar::SendState::paused),
         frequency, frequency, {{EventKind::carrierChanged}}, {{EventKind::indicatorChanged}},
         {{EventKind::clockChanged, "Clock not synchronised"}}, {{EventKind::clockChanged}}},
        lines);
    EXPECT_EQ(out, (std::vector<LogLine>{{Level::warning, "comms: Comms failure!"},
                                         {Level::notice, "comms: Connected to /dev/ttyUSB0"},
                                         {Level::notice, "sending on"},
                                         {Level::notice, "sending paused"},
                                         {Level::notice, "frequency 136,000.06 Hz, F0FAACE"},
                                         {Level::warning, "clock: Clock not synchronised"},
                                         {Level::notice, "clock: synchronised again"}}));
}

}  // namespace
}  // namespace pelmard
