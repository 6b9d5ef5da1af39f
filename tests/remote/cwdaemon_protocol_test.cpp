// SPDX-License-Identifier: GPL-3.0-or-later
// cwdaemon requests on a table of datagrams against a recording station:
// text typed as sent, the ESC codes this station carries out, the others
// ignored, and the replies cwdaemon gives for '^' and ESC h.
#include <gtest/gtest.h>

#include "remote/cwdaemon_protocol.h"
#include "tests/remote/fake_station.h"

namespace {

using namespace std::string_literals;
using remote::cwdaemon::Action;
using remote::cwdaemon::Session;
using remote::testing::FakeStation;
using Calls = std::vector<std::string>;

struct Case {
    std::string datagram;
    Calls calls;
    std::optional<int> tuneSeconds;
};

const Case cases[] = {
    {"CQ TEST"s, {"typeText CQ TEST"}, {}},
    {"CQ TEST\0"s, {"typeText CQ TEST"}, {}},           // tlf ends each request with a NUL
    {"CQ TEST\r\n"s, {"typeText CQ TEST"}, {}},
    {"CQ\r\n\0\0"s, {"typeText CQ"}, {}},
    {"5NN 001 "s, {"typeText 5NN 001 "}, {}},           // inner and trailing blanks are text
    {""s, {}, {}},
    {"\0"s, {}, {}},
    {"\x1b" "4"s, {"stopSending"}, {}},
    {"\x1b" "4\0"s, {"stopSending"}, {}},
    {"\x1b" "220"s, {"overrideMorseElement 0.06"}, {}},
    {"\x1b" "212\0"s, {"overrideMorseElement 0.1"}, {}},
    {"\x1b" "24"s, {"overrideMorseElement 0.3"}, {}},
    {"\x1b" "260"s, {"overrideMorseElement 0.02"}, {}},
    {"\x1b" "23"s, {}, {}},                              // below cwdaemon's range: ignored
    {"\x1b" "261"s, {}, {}},
    {"\x1b" "22x"s, {}, {}},
    {"\x1b" "0"s, {"overrideMorseElement preset"}, {}},
    {"\x1b" "c5"s, {"carrierOn"}, 5},
    {"\x1b" "c10"s, {"carrierOn"}, 10},
    {"\x1b" "c11"s, {}, {}},                             // over ten seconds: ignored, as cwdaemon does
    {"\x1b" "c0"s, {}, {}},
    {"\x1b" "c-3"s, {}, {}},
    {"\x1b" "5"s, {"requestExit"}, {}},
    // Every other request is accepted and ignored; none keys the carrier.
    {"\x1b" "a1"s, {}, {}},
    {"\x1b" "3800"s, {}, {}},
    {"\x1b" "d20"s, {}, {}},
    {"\x1b" "f"s, {}, {}},
    {"\x1b" "g50"s, {}, {}},
    {"\x1b" "6"s, {}, {}},
    {"\x1b"s, {}, {}},
    {"\x1b\x1b\x1b"s, {}, {}},
    {"CQ\x01TEST"s, {}, {}},                             // bytes that are no text
    {std::string(5000, 'E'), {}, {}},
};

TEST(CwdaemonProtocol, TypesTextCarriesOutItsCodesAndIgnoresTheRest) {
    for (const Case& c : cases) {
        FakeStation station;
        Session session(station);
        const Action a = session.handle(c.datagram, true);
        EXPECT_EQ(station.calls(), c.calls) << "datagram: " << c.datagram.substr(0, 40);
        EXPECT_EQ(a.tuneSeconds, c.tuneSeconds) << "datagram: " << c.datagram.substr(0, 40);
        EXPECT_FALSE(a.replyWhenKeyed) << "datagram: " << c.datagram.substr(0, 40);
    }
}

TEST(CwdaemonProtocol, ExitOnlyFromThisMachine) {
    FakeStation station;
    Session session(station);
    EXPECT_TRUE(session.handle("\x1b" "5", false).exitRefused);
    EXPECT_EQ(station.calls(), Calls{});
    EXPECT_FALSE(session.handle("\x1b" "5", true).exitRefused);
    EXPECT_EQ(station.calls(), Calls{"requestExit"});
}

TEST(CwdaemonProtocol, CaretTypesWhatPrecedesItAndRepliesWithIt) {
    FakeStation station;
    Session session(station);
    const Action a = session.handle("TU 5NN^ junk\0"s, true);
    EXPECT_EQ(station.calls(), Calls{"typeText TU 5NN"});
    EXPECT_EQ(a.replyWhenKeyed, "TU 5NN\r\n");
}

TEST(CwdaemonProtocol, EscHRepliesOnceTheNextTextIsKeyedAndAbortForgetsIt) {
    FakeStation station;
    Session session(station);
    EXPECT_FALSE(session.handle("\x1b" "hDONE", true).replyWhenKeyed);
    EXPECT_EQ(session.handle("CQ", true).replyWhenKeyed, "hDONE\r\n");
    EXPECT_FALSE(session.handle("CQ", true).replyWhenKeyed);  // once only
    EXPECT_FALSE(session.handle("\x1b" "h", true).replyWhenKeyed);
    EXPECT_EQ(session.handle("CQ", true).replyWhenKeyed, "h\r\n");  // no text: the "h" alone
    session.handle("\x1b" "hX", true);
    EXPECT_TRUE(session.handle("\x1b" "4", true).abort);
    EXPECT_FALSE(session.handle("CQ", true).replyWhenKeyed);
}

// The type-ahead box holds a bounded amount: what it does not take is
// logged, echoed only as far as it was taken, and not echoed at all when
// none of it was.
TEST(CwdaemonProtocol, TextTheBoxHasNoRoomForIsLoggedAndNotEchoedAsKeyed) {
    const struct {
        std::size_t room;
        const char* datagram;
        Calls calls;
        const char* notice;   // null: none
        const char* reply;    // null: none
    } cases[] = {
        {100, "TU 5NN^", {"typeText TU 5NN"}, nullptr, "TU 5NN\r\n"},
        {3, "TU 5NN^", {"typeText TU "}, "3 of 6 bytes of text not taken, the type-ahead box is full", "TU \r\n"},
        {0, "TU 5NN^", {}, "6 of 6 bytes of text not taken, the type-ahead box is full", nullptr},
        {0, "CQ", {}, "2 of 2 bytes of text not taken, the type-ahead box is full", nullptr},
    };
    for (const auto& c : cases) {
        FakeStation station;
        station.setTypeAheadRoom(c.room);
        Session session(station);
        const Action a = session.handle(c.datagram, true);
        EXPECT_EQ(station.calls(), c.calls) << c.room << " " << c.datagram;
        EXPECT_EQ(a.notice, c.notice ? std::optional<std::string>(c.notice) : std::nullopt) << c.room << " " << c.datagram;
        EXPECT_EQ(a.replyWhenKeyed, c.reply ? std::optional<std::string>(c.reply) : std::nullopt) << c.room << " " << c.datagram;
    }
    // An ESC h reply waits for a text that is keyed.
    FakeStation station;
    station.setTypeAheadRoom(0);
    Session session(station);
    session.handle("\x1b" "hDONE", true);
    EXPECT_FALSE(session.handle("CQ", true).replyWhenKeyed);
    station.setTypeAheadRoom(10);
    EXPECT_EQ(session.handle("CQ", true).replyWhenKeyed, "hDONE\r\n");
}

}  // namespace
