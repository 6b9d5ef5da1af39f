// SPDX-License-Identifier: GPL-3.0-or-later
// The rigctld session on tables of requests and answers, against a recording
// station: what each command answers, what it asks of the station, the
// extended form, framing and its bounds, and \wait_morse holding the rest.
#include <gtest/gtest.h>

#include <sstream>

#include "remote/rigctld_protocol.h"
#include "tests/remote/fake_station.h"

namespace {

using remote::rigctld::Output;
using remote::rigctld::Session;
using remote::testing::FakeStation;
using Calls = std::vector<std::string>;

using namespace std::string_literals;

// Hands request bytes straight to a session, with no socket between, and compares the reply, the
// calls the fake station recorded and the flags and notices that come back in the Output. The
// table covers single commands, with a new station and session for each row, so rows do not depend
// on their order. Other tests keep one session over several calls to show what it remembers: an
// unfinished line, a line being refused, an earlier \chk_vfo and requests held by \wait_morse.
// One-off requests go through Session::answerLine, which needs only a station.
struct Case {
    // A std::string can hold a zero byte, but only if it is built with its length: the row with \0
    // carries the s suffix because a plain literal would end at that byte.
    std::string request;   // bytes as the client sends them
    std::string answer;
    // In the order they were made. An empty list is a demand as well: the station must not have
    // been asked to do anything.
    Calls calls;
};

// A row may send several lines, and their replies follow one another in one string. In the
// extended form the leading character picks the separator: + gives line ends, while ;f gives
// "get_freq:;Frequency: 136000;RPRT 0" with a line end only at the close. The calls show who
// refused a request: \set_preset 11 is turned down by the session and never reaches the station,
// while \set_preset 9 is passed on and turned down there, so its call is listed beside the same
// RPRT -1.
const Case cases[] = {
    {"F 136000\n", "RPRT 0\n", {"setFrequency 136000"}},
    {"F 136000.5\nf\n", "RPRT 0\n136000.5\n", {"setFrequency 136000.5"}},
    {"F136100\n", "RPRT 0\n", {"setFrequency 136100"}},
    {"\\set_freq 136200\n", "RPRT 0\n", {"setFrequency 136200"}},
    {"F 1360000\n", "RPRT -1\n", {}},          // outside the exciter's range
    {"F abc\n", "RPRT -1\n", {}},
    {"F nan\n", "RPRT -1\n", {}},
    {"F\n", "RPRT -1\n", {}},
    {"f\n", "136000\n", {}},
    {"+f\n", "get_freq:\nFrequency: 136000\nRPRT 0\n", {}},
    {";f\n", "get_freq:;Frequency: 136000;RPRT 0\n", {}},
    {"|\\get_freq\n", "get_freq:|Frequency: 136000|RPRT 0\n", {}},
    {"+F 136000\n", "set_freq: 136000\nRPRT 0\n", {"setFrequency 136000"}},
    {"fv\n", "136000\nVFOA\n", {}},
    {"F 136000 f\n", "RPRT 0\n136000\n", {"setFrequency 136000"}},
    {"m\n", "CW\n0\n", {}},
    {"+m\n", "get_mode:\nMode: CW\nPassband: 0\nRPRT 0\n", {}},
    {"M CW 0\n", "RPRT 0\n", {}},
    {"M USB 2400\n", "RPRT -1\n", {}},
    {"v\n", "VFOA\n", {}},
    {"V VFOA\n", "RPRT 0\n", {}},
    {"V VFOB\n", "RPRT -1\n", {}},
    {"T 1\n", "RPRT 0\n", {"carrierOn"}},
    {"T 3\n", "RPRT 0\n", {"carrierOn"}},
    {"T 0\n", "RPRT 0\n", {"carrierOff"}},
    {"T 7\n", "RPRT -1\n", {}},
    {"t\n", "0\n", {}},
    {"T 1\nt\n", "RPRT 0\n1\n", {"carrierOn"}},
    {"s\n", "0\nVFOA\n", {}},
    {"S 0 VFOA\n", "RPRT 0\n", {}},
    {"S 1 VFOB\n", "RPRT -11\n", {}},
    {"\\get_powerstat\n", "1\n", {}},
    {"\\chk_vfo\n", "0\n", {}},
    {"+\\chk_vfo\n", "ChkVFO: 0\n", {}},
    {"b CQ DE N0CALL\n", "RPRT 0\n", {"typeText CQ DE N0CALL"}},
    {"\\send_morse HELLO  WORLD\n", "RPRT 0\n", {"typeText HELLO  WORLD"}},
    {"b\n", "RPRT -1\n", {}},
    {"\\stop_morse\n", "RPRT 0\n", {"stopSending"}},
    {"\\wait_morse\n", "RPRT 0\n", {}},        // nothing typed: answered at once
    {"q\n", "RPRT 0\n", {}},
    {"\\set_preset 3\n", "RPRT 0\n", {"setPreset 3"}},
    {"\\set_preset 9\n", "RPRT -1\n", {"setPreset 9"}},   // the station has no such entry
    {"\\set_preset 11\n", "RPRT -1\n", {}},
    {"\\set_preset 2.5\n", "RPRT -1\n", {}},
    {"\\select_message 2\n", "RPRT 0\n", {"selectMessage 2"}},
    {"\\select_message 0\n", "RPRT -1\n", {}},
    {"\\select_keyboard\n", "RPRT 0\n", {"selectKeyboard"}},
    {"\\send_data\n", "RPRT 0\n", {"sendData"}},
    {"\\reset_mode\n", "RPRT 0\n", {"resetMode"}},
    {"\\reload\n", "RPRT 0\n", {"reload"}},
    {"+\\reload\n", "reload:\nRPRT 0\n", {"reload"}},
    // Unknown commands change nothing, and neither does the rest of their line.
    {"x\n", "RPRT -11\n", {}},
    {"\\dump_caps\n", "RPRT -11\n", {}},
    {"\\set_level RFPOWER 1\n", "RPRT -11\n", {}},
    {"x T 1\n", "RPRT -11\n", {}},
    {"\xff\xfe T 1\n", "RPRT -11\n", {}},
    {"T 1\0\n"s, "RPRT -1\n", {}},            // bytes that are no text
    {"\x1b[A\n", "RPRT -1\n", {}},
    {"\n\r\n  \n", "", {}},
    {"f\r\n", "136000\n", {}},
};

TEST(RigctldProtocol, AnswersEachRequestAndAsksTheStationForWhatItNames) {
    for (const Case& c : cases) {
        // New for each row, or a carrier switched on by one row would change what t answers in a
        // later one.
        FakeStation station;
        Session session(station);
        const Output out = session.receive(c.request);
        EXPECT_EQ(out.reply, c.answer) << "request: " << c.request;
        EXPECT_EQ(station.calls(), c.calls) << "request: " << c.request;
    }
}

// What the type-ahead box has no room for is answered as an error, never
// RPRT 0, and said in a notice for the log.
TEST(RigctldProtocol, TextTheBoxDoesNotTakeIsAnsweredAsAnError) {
    const struct {
        // Free space in the box, in bytes.
        std::size_t room;
        const char* request;
        const char* answer;
        Calls calls;
        const char* notice;  // null: none
    } cases[] = {
        {5, "b HELLO\n", "RPRT 0\n", {"typeText HELLO"}, nullptr},
        {3, "b HELLO\n", "RPRT -10\n", {"typeText HEL"}, "send_morse: 2 of 5 bytes not taken, the type-ahead box is full (RPRT -10)"},
        {0, "b HELLO\n", "RPRT -9\n", {}, "send_morse: 5 of 5 bytes not taken, the type-ahead box is full (RPRT -9)"},
        {0, "+\\send_morse HELLO\n", "send_morse: HELLO\nRPRT -9\n", {}, "send_morse: 5 of 5 bytes not taken, the type-ahead box is full (RPRT -9)"},
    };
    // With room for 3, HELLO is typed as HEL, the other 2 of 5 bytes are reported and the answer
    // is -10. With no room at all the answer is -9 and no typeText call is recorded, not even an
    // empty one.
    for (const auto& c : cases) {
        FakeStation station;
        station.setTypeAheadRoom(c.room);
        Session session(station);
        const Output out = session.receive(c.request);
        EXPECT_EQ(out.reply, c.answer) << c.room << " " << c.request;
        EXPECT_EQ(station.calls(), c.calls) << c.room << " " << c.request;
        // A null notice becomes an empty list, so the row where everything fits also proves that
        // nothing is logged.
        EXPECT_EQ(out.notices, c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{}) << c.request;
    }
}

TEST(RigctldProtocol, TellsTheListenerWhatTheLastPttDid) {
    FakeStation station;
    Session session(station);
    EXPECT_EQ(session.receive("T 1\n").carrier, Output::Carrier::switchedOn);
    // Both lines run within one call and the last one decides: on, then off, reports switchedOff.
    EXPECT_EQ(session.receive("T 1\nT 0\n").carrier, Output::Carrier::switchedOff);
    EXPECT_EQ(session.receive("T 0\nT 1\n").carrier, Output::Carrier::switchedOn);
    // The report covers this call alone; the switchedOn of the call before does not linger.
    EXPECT_EQ(session.receive("f\n").carrier, Output::Carrier::unchanged);
    EXPECT_TRUE(session.receive("q\nT 1\n" + std::string(5000, 'E')).close);
    // One carrierOn from each of the first three calls. A fourth would mean that the T 1 behind q
    // had run.
    EXPECT_EQ(station.countOf("carrierOn"), 3);  // nothing after q runs, nor is it kept
    EXPECT_EQ(session.buffered(), 0u);
}

TEST(RigctldProtocol, DumpStateIsWhatHamlibsNetRigctlReads) {
    FakeStation station;
    const std::string plain = Session::answerLine(station, "\\dump_state");
    std::vector<std::string> lines;
    std::istringstream in(plain);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Fatal, because the lines below index up to 21. getline keeps the blank lines, so they count
    // among the 22, and the final line end adds none.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "1");  // protocol version
    EXPECT_EQ(lines[3], "135700.000000 137800.000000 0x2 -1 -1 0x1 0x0");  // receive range, CW, VFO A
    // The row of zeros ends the list of ranges, so there is a single receive range, and the
    // transmit list repeats the same pair of rows.
    EXPECT_EQ(lines[4], "0 0 0 0 0 0 0");
    EXPECT_EQ(lines[5], lines[3]);  // transmit range
    EXPECT_EQ(lines[6], lines[4]);
    EXPECT_EQ(lines[7], "0x2 1");
    EXPECT_EQ(lines[8], "0 0");
    EXPECT_EQ(lines[9], "0 0");
    EXPECT_EQ(lines[14], "");  // no preamps
    EXPECT_EQ(lines[15], "");  // no attenuators
    EXPECT_EQ(lines[21], "0x0");
    // After \chk_vfo, as Hamlib 4 opens, the settings follow and "done" ends them.
    Session session(station);
    // The session remembers this request, and that changes its next \dump_state; answerLine above
    // had no such history.
    session.receive("\\chk_vfo\n");
    const std::string opened = session.receive("\\dump_state\n").reply;
    // The settings are only appended: the plain answer must remain, byte for byte, the beginning
    // of the longer one.
    EXPECT_EQ(opened.substr(0, plain.size()), plain);
    EXPECT_NE(opened.find("\nhas_set_vfo=0\n"), std::string::npos);
    EXPECT_NE(opened.find("\nptt_type=0x1\n"), std::string::npos);
    EXPECT_EQ(opened.substr(opened.size() - 5), "done\n");
}

TEST(RigctldProtocol, GetBeaconListsWhatTheDialogShows) {
    FakeStation station;
    // The fraction is 1/16, which a double holds exactly, so the printed text can be compared
    // digit for digit.
    station.setFrequency(136000.0625);
    station.carrierOn();
    const std::string answer = Session::answerLine(station, "\\get_beacon");
    EXPECT_EQ(answer,
              "Status: STANDBY\nPreset: 2 QRSS3\nMode: 1\nSource: keyboard\nFrequency: 136000.0625\n"
              "Carrier: on\nSending: no\nComms: Connected to /dev/ttyUSB0\nClock: synchronised\nNext slot: \n");
    // 27 is the length of the expected text: 12 bytes for "get_beacon:" with its line end and 15
    // for "Status: STANDBY".
    EXPECT_EQ(Session::answerLine(station, "+\\get_beacon").substr(0, 27), "get_beacon:\nStatus: STANDBY");
}

TEST(RigctldProtocol, RequestsSplitAcrossReadsAreAnsweredWhenTheirLineEnds) {
    FakeStation station;
    Session session(station);
    EXPECT_EQ(session.receive("F 13").reply, "");
    EXPECT_EQ(session.receive("6100").reply, "");
    // This piece completes "F 136100" and also brings the first byte of the next request, which
    // must wait for a line end of its own.
    EXPECT_EQ(session.receive("\nf").reply, "RPRT 0\n");
    EXPECT_EQ(session.receive("\n").reply, "136100\n");
}

TEST(RigctldProtocol, ALineOverTheBoundIsRefusedOnceAndTheNextIsAnswered) {
    FakeStation station;
    Session session(station);
    // 5122 bytes in all, so the loop below sends five pieces of 1000 and one of 122.
    const std::string longLine = "b " + std::string(5 * 1024, 'E');
    // Sent in pieces, as TCP may deliver it: refused as soon as it passes the bound.
    std::string replies;
    for (std::size_t at = 0; at < longLine.size(); at += 1000) replies += session.receive(longLine.substr(at, 1000)).reply;
    replies += session.receive("\nf\n").reply;
    // One refusal for the whole line, however many pieces come after it. The remainder is skipped
    // up to the line end, and the f behind it is answered as usual.
    EXPECT_EQ(replies, "RPRT -1\n136000\n");
    // No part of the refused text may have been typed.
    EXPECT_EQ(station.calls(), Calls{});
    // In one piece with its end, likewise.
    EXPECT_EQ(session.receive(longLine + "\nv\n").reply, "RPRT -1\nVFOA\n");
    EXPECT_LE(session.buffered(), remote::rigctld::maxLineBytes);
}

TEST(RigctldProtocol, WaitMorseHoldsItsAnswerAndWhatFollowsUntilTheTextIsKeyed) {
    FakeStation station;
    Session session(station);
    // The reply stops after the answer to b. Held back are the answer to \wait_morse, the f on its
    // own line and the v on the next.
    Output out = session.receive("b HELLO\n\\wait_morse f\nv\n");
    EXPECT_EQ(out.reply, "RPRT 0\n");
    EXPECT_TRUE(out.waiting);
    EXPECT_EQ(session.receive("t\n").reply, "");  // held too
    out = session.typedTextKeyed();
    EXPECT_FALSE(out.waiting);
    // Released in the order of arrival: RPRT 0 for the wait, then the answers to f, v and the t
    // that came in a later call.
    EXPECT_EQ(out.reply, "RPRT 0\n136000\nVFOA\n0\n");
    EXPECT_EQ(session.typedTextKeyed().reply, "");  // a stray wake-up answers nothing
}

}  // namespace
