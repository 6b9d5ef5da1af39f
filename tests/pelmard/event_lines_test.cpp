// SPDX-License-Identifier: GPL-3.0-or-later
// What pelmard logs of the dialog: sequences of what the engine shows, as the
// transmit thread and the handlers make them, and the lines they give.
#include "pelmard/event_lines.h"

#include <gtest/gtest.h>

namespace pelmard {
namespace {

using pelmar::Control;
using pelmar::ViewEvent;

// Builds the event of a control whose shown text was set. Which control it is decides the line's
// wording and level, as the last test here spells out.
ViewEvent text(Control c, const std::string& t) { return {ViewEvent::Kind::text, c, t}; }
ViewEvent status(const std::string& t) { return text(Control::statusLabel, t); }
ViewEvent logged(const std::string& t) { return {ViewEvent::Kind::log, Control::logBox, t}; }

// Feeds the events in order and keeps only the text of the lines, so levels go unchecked here.
// `lines` is the caller's, because it holds text not yet given out, which the caller can still
// flush afterwards.
std::vector<std::string> linesOf(const std::vector<ViewEvent>& events, EventLines& lines) {
    std::vector<std::string> out;
    for (const ViewEvent& e : events)
        for (const LogLine& l : lines.take(e)) out.push_back(l.text);
    return out;
}

// The repeated TRANSMIT does not split the burst: C, Q and the space gather until STANDBY, which
// gives out "sent: CQ " ahead of its own line. The E has no change of status after it, so it stays
// held.
TEST(EventLines, TypedTextIsOneLinePerBurstAndTheStatusOnlyAsItChanges) {
    EventLines lines;
    const std::vector<std::string> out =
        linesOf({status("TRANSMIT"), logged("C"), status("TRANSMIT"), logged("Q"), logged(" "), status("STANDBY"),
                 status("STANDBY"), status("TRANSMIT"), logged("E")},
                lines);
    EXPECT_EQ(out, (std::vector<std::string>{"status TRANSMIT", "sent: CQ ", "status STANDBY", "status TRANSMIT"}));
    const std::vector<LogLine> rest = lines.flush();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].text, "sent: E");
    // The first flush handed the E over, so a second has nothing to give.
    EXPECT_TRUE(lines.flush().empty());
}

TEST(EventLines, AStoredMessageSentWithoutEndIsCutIntoLines) {
    EventLines lines;
    std::vector<ViewEvent> events{status("TRANSMIT")};
    std::string keyed;
    for (std::size_t i = 0; i < 2 * EventLines::sentLineLength + 3; ++i) {
        keyed += static_cast<char>('A' + i % 4);
        // `keyed` has just grown to i + 1 characters, so substr(i) is the one new character,
        // logged alone as keying does.
        events.push_back(logged(keyed.substr(i)));
    }
    const std::vector<std::string> out = linesOf(events, lines);
    // The status and two full lines come out while the text still runs; the three characters
    // beyond them wait for the flush.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "sent: " + keyed.substr(0, EventLines::sentLineLength));
    EXPECT_EQ(out[2], "sent: " + keyed.substr(EventLines::sentLineLength, EventLines::sentLineLength));
    EXPECT_EQ(lines.flush()[0].text, "sent: " + keyed.substr(2 * EventLines::sentLineLength));
}

// A countdown gives a line only at its first WAIT: 01:31 is logged and 01:30 is not, but 07:59 is
// again, since TRANSMIT came between. No event says that a frame ended; the line appears when the
// status leaves TRANSMIT, ahead of the new WAIT. The trailing space and the brackets of the logged
// text are dropped.
TEST(EventLines, WsprFramesAreBegunEndedAndRefusedWithTheCountdownOnce) {
    EventLines lines;
    const std::vector<ViewEvent> events{
        status("WAIT 01:31"), status("WAIT 01:30"), status("TRANSMIT"), logged("K1ABC FN42 37 "),
        status("WAIT 07:59"), status("WAIT 07:58"), status("REFUSED"),
        logged("[not sent: the locator must be two letters A-R and two digits] ")};
    const std::vector<std::string> out = linesOf(events, lines);
    EXPECT_EQ(out, (std::vector<std::string>{"status WAIT 01:31", "status TRANSMIT", "frame begun: K1ABC FN42 37",
                                             "frame ended", "status WAIT 07:59", "status REFUSED",
                                             "frame refused: the locator must be two letters A-R and two digits"}));
}

// Ten events give six lines. The failure's message box adds none to the label's warning, while a
// box with other text is logged. The typed "136000" and the range give none either, and the
// formatted frequency shares one line with its hex word.
TEST(EventLines, ThePortTheSendingAndTheFrequencyWithTheirLevels) {
    EventLines lines;
    const std::vector<ViewEvent> events{
        text(Control::commsLabel, "Comms failure!"),
        {ViewEvent::Kind::messageBox, Control::commsLabel, "Failure to start communications or port already open"},
        text(Control::commsLabel, "Connected to /dev/ttyUSB0"),
        text(Control::sendButton, "Sending data"),
        text(Control::sendButton, "Paused data"),
        text(Control::frequencyBox, "136000"),
        text(Control::frequencyBox, "136,000.00 Hz"),
        text(Control::hexWordLabel, "F0FAACE"),
        text(Control::rangeLabel, "0 - 666,666.67 Hz"),
        {ViewEvent::Kind::messageBox, Control::commsLabel, "something else"},
    };
    // Whole lines are collected here, not through linesOf, because the levels are compared too.
    std::vector<LogLine> out;
    for (const ViewEvent& e : events)
        for (const LogLine& l : lines.take(e)) out.push_back(l);
    EXPECT_EQ(out, (std::vector<LogLine>{{Level::warning, "comms: Comms failure!"},
                                         {Level::notice, "comms: Connected to /dev/ttyUSB0"},
                                         {Level::notice, "sending on"},
                                         {Level::notice, "sending paused"},
                                         {Level::notice, "frequency 136,000.00 Hz, F0FAACE"},
                                         {Level::warning, "message: something else"}}));
}

}  // namespace
}  // namespace pelmard
