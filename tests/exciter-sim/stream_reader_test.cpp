// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter's command reader: every command alone and back to back,
// beacon loads of every length, garbage between commands, and commands or
// loads cut short, with the chunking of writes that the line may bring.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exciter-sim/stream_reader.h"

namespace {

using sim::ReaderEvent;
using Kind = ReaderEvent::Kind;
using LoadEnd = ReaderEvent::LoadEnd;

// "C:" command, "G:" garbage, "S:" cut short; B loads add "/end", "/full", "/idle".
std::string describe(const std::vector<ReaderEvent>& events) {
    std::string text;
    for (const auto& e : events) {
        if (!text.empty()) text += " ";
        text += e.kind == Kind::command ? "C:" : e.kind == Kind::garbage ? "G:" : "S:";
        text += e.text;
        switch (e.loadEnd) {
        case LoadEnd::endMark: text += "/end"; break;
        case LoadEnd::full: text += "/full"; break;
        case LoadEnd::idle: text += "/idle"; break;
        case LoadEnd::none: break;
        }
    }
    return text;
}

std::string readChunks(const std::vector<std::string>& chunks) {
    sim::StreamReader reader;
    std::vector<ReaderEvent> events;
    double t = 0;
    for (const auto& c : chunks) reader.feed(c, t += 0.01, events);
    return describe(events);
}

struct Case {
    std::vector<std::string> chunks;
    std::string expected;
};

TEST(StreamReader, ReadsEachCommandAndCommandsBackToBack) {
    const Case cases[] = {
        {{"T"}, "C:T"},
        {{"X"}, "C:X"},
        {{"S"}, "C:S"},
        {{"R"}, "C:R"},
        {{"A05"}, "C:A05"},
        {{"TA05"}, "C:TA05"},
        {{"TA00"}, "C:TA00"},
        {{"F0FB98C"}, "C:F0FB98C"},
        {{"K0006"}, "C:K0006"},
        {{"M1"}, "C:M1"},
        {{"M0"}, "C:M0"},
        {{"M9"}, "C:M9"},
        {{"B0611FF~"}, "C:B0611FF~/end"},
        {{"XTA05"}, "C:X C:TA05"},
        {{"TX"}, "C:T C:X"},
        {{"TT"}, "C:T C:T"},
        {{"XTA05XTA0AX"}, "C:X C:TA05 C:X C:TA0A C:X"},
        {{"F0FB98CA26K0006M5SR"}, "C:F0FB98C C:A26 C:K0006 C:M5 C:S C:R"},
        {{"TF0FB98C"}, "C:T C:F0FB98C"},
        {{"A05A00"}, "C:A05 C:A00"},
        {{"B02FF~M1"}, "C:B02FF~/end C:M1"},
        // Lower-case hex digits are taken as digits.
        {{"F0fb98c"}, "C:F0fb98c"},
    };
    for (const auto& c : cases) EXPECT_EQ(readChunks(c.chunks), c.expected) << c.chunks[0];
}

TEST(StreamReader, JoinsTAOnlyWithinOneWriteAndNeverHoldsACarrierOn) {
    const Case cases[] = {
        // "T" at the end of a write keys at once; the "A" that follows stands alone.
        {{"T", "A05"}, "C:T C:A05"},
        {{"TA", "05"}, "C:T C:A05"},
        {{"TA0", "5"}, "C:T C:A05"},
        // Commands split across writes are reassembled.
        {{"F0F", "B9", "8C"}, "C:F0FB98C"},
        {{"B", "0", "6", "1", "1", "F", "F", "~"}, "C:B0611FF~/end"},
        {{"K00", "06X"}, "C:K0006 C:X"},
    };
    for (const auto& c : cases) EXPECT_EQ(readChunks(c.chunks), c.expected) << c.chunks[0] << "|" << c.chunks[1];
}

TEST(StreamReader, SkipsGarbageAndResynchronisesOnCommandsCutShort) {
    const Case cases[] = {
        {{"\r\nT"}, "G:\r\n C:T"},
        {{"XzzTA05"}, "C:X G:zz C:TA05"},
        {{"?"}, "G:?"},
        {{"a05"}, "G:a05"},  // lower case starts no command
        // A byte that cannot be an argument ends the command and starts the next.
        {{"F0FX"}, "S:F0F C:X"},
        {{"A0T"}, "S:A0 C:T"},
        {{"M T"}, "S:M G:  C:T"},
        {{"MX"}, "S:M C:X"},
        {{"K12G4X"}, "S:K12 G:G4 C:X"},
        {{"TA0X"}, "C:T S:A0 C:X"},
        {{"TA0\rX"}, "C:T S:A0 G:\r C:X"},
        // Other bytes inside a beacon load are skipped and the load goes on.
        {{"B06\r\n11~"}, "G:\r\n C:B0611~/end"},
        {{"B0611 M1~"}, "G:  C:M1 C:B0611~/end"},
        {{"BFE00\r\nC0FF~", "X"}, "G:\r\n C:BFE00C0FF~/end C:X"},
        {{"B~"}, "C:B~/end"},
    };
    for (const auto& c : cases) EXPECT_EQ(readChunks(c.chunks), c.expected) << c.chunks[0];
}

TEST(StreamReader, CommandsServedDuringADownloadAreCarriedOutAndTheLoadGoesOn) {
    const Case cases[] = {
        // The controller's keys between two characters of the download, one byte a write.
        {{"B", "0", "6", "T", "1", "1", "X", "F", "F", "~"}, "C:T C:X C:B0611FF~/end"},
        {{"B0611SR11FF~"}, "C:S C:R C:B061111FF~/end"},
        {{"B06K000811M1FF~"}, "C:K0008 C:M1 C:B0611FF~/end"},
        // One cut short inside the load gives its byte back to the load.
        {{"B06K00T11FF~"}, "S:K00 C:T C:B0611FF~/end"},
        {{"B06M", "1", "1FF~"}, "C:M1 C:B061FF~/end"},
        {{"B06MFF~"}, "S:M C:B06FF~/end"},
        // A T in a load keys alone; the A after it is hex digits of the load.
        {{"B06TA05FF~"}, "C:T C:B06A05FF~/end"},
    };
    for (const auto& c : cases) EXPECT_EQ(readChunks(c.chunks), c.expected) << c.chunks[0];

    // A load left open with a command half read inside it ends after the idle time.
    sim::StreamReader reader;
    std::vector<ReaderEvent> events;
    reader.feed("B06K0", 1.0, events);
    EXPECT_TRUE(events.empty());
    EXPECT_DOUBLE_EQ(reader.deadline(), 1.0 + sim::beaconLoadIdleSeconds);
    reader.expire(10.0, events);
    EXPECT_EQ(describe(events), "S:K0 C:B06/idle");
    EXPECT_LT(reader.deadline(), 0);
    EXPECT_EQ(reader.pendingBytes(), 0u);
}

TEST(StreamReader, GarbageComesInBoundedRuns) {
    sim::StreamReader reader;
    std::vector<ReaderEvent> events;
    reader.feed(std::string(1000, 'z'), 1.0, events);
    ASSERT_FALSE(events.empty());
    std::size_t total = 0;
    for (const auto& e : events) {
        EXPECT_EQ(e.kind, Kind::garbage);
        EXPECT_LE(e.text.size(), sim::maxGarbageRun);
        total += e.text.size();
    }
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(reader.pendingBytes(), 0u);
}

// Every byte of the line comes out in exactly one event or is still held for
// the command under way: nothing is lost, nothing is counted twice.
TEST(StreamReader, AccountsForEveryByteInAnyChunking) {
    const std::string alphabet = "TXSRAFKMB0123456789abcdef~\r\n z?\xff";
    std::uint32_t seed = 12345;
    auto random = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    sim::StreamReader reader;
    std::vector<ReaderEvent> events;
    std::size_t fed = 0, out = 0;
    for (int chunk = 0; chunk < 5000; ++chunk) {
        std::string bytes;
        for (std::uint32_t n = random(12); n > 0; --n) bytes += alphabet[random(static_cast<std::uint32_t>(alphabet.size()))];
        if (chunk % 7 == 0) bytes = "T";  // a lone key-down, the commonest write
        reader.feed(bytes, chunk * 0.01, events);
        fed += bytes.size();
        for (const auto& e : events) out += e.text.size();
        events.clear();
        ASSERT_EQ(out + reader.pendingBytes(), fed) << "after chunk " << chunk << " \"" << bytes << "\"";
    }
}

TEST(StreamReader, BeaconLoadsOfOneTo120Characters) {
    for (std::size_t length = 1; length <= sim::maxBeaconLoadLength; ++length) {
        // "B", then hex digits, the last character the end mark when there is room for it.
        std::string load = "B";
        while (load.size() + 1 < length) load += "0123456789ABCDEF"[load.size() % 16];
        if (length > 1) load += '~';
        sim::StreamReader reader;
        std::vector<ReaderEvent> events;
        reader.feed(load + "X", 1.0, events);
        if (length == 1) reader.expire(10.0, events);  // no room for the end mark: the X goes in it
        ASSERT_EQ(events.size(), 2u) << length;
        const ReaderEvent& loaded = events[length == 1 ? 1 : 0];
        EXPECT_EQ(loaded.text, load);
        EXPECT_EQ(loaded.loadEnd, length == 1 ? LoadEnd::idle : LoadEnd::endMark);
        EXPECT_EQ(events[length == 1 ? 0 : 1].text, "X");
    }
}

TEST(StreamReader, BeaconLoadStopsAt120CharactersWithoutEndMark) {
    std::string load = "B" + std::string(119, '0');
    sim::StreamReader reader;
    std::vector<ReaderEvent> events;
    reader.feed(load + "0611X", 1.0, events);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].text, load);
    EXPECT_EQ(events[0].loadEnd, LoadEnd::full);
    // What follows is read as commands again.
    EXPECT_EQ(describe({events.begin() + 1, events.end()}), "G:0611 C:X");
}

TEST(StreamReader, IdleBeaconLoadEndsAfterItsTimeoutAndOnlyThen) {
    sim::StreamReader reader;
    std::vector<ReaderEvent> events;
    EXPECT_LT(reader.deadline(), 0);
    reader.feed("B06", 10.0, events);
    reader.feed("11", 11.0, events);
    EXPECT_TRUE(events.empty());
    EXPECT_DOUBLE_EQ(reader.deadline(), 11.0 + sim::beaconLoadIdleSeconds);
    reader.expire(11.0 + sim::beaconLoadIdleSeconds - 0.001, events);
    EXPECT_TRUE(events.empty());
    reader.expire(20.0, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(describe(events), "C:B0611/idle");
    EXPECT_DOUBLE_EQ(events[0].at, 11.0 + sim::beaconLoadIdleSeconds);
    EXPECT_LT(reader.deadline(), 0);
    reader.feed("11", 21.0, events);  // after the load, these digits fit no command
    EXPECT_EQ(describe(events), "C:B0611/idle G:11");
}

TEST(StreamReader, EventsCarryTheTimeOfTheirLastByte) {
    sim::StreamReader reader;
    std::vector<ReaderEvent> events;
    reader.feed("F0F", 1.0, events);
    reader.feed("B98CX", 2.5, events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_DOUBLE_EQ(events[0].at, 2.5);
    EXPECT_DOUBLE_EQ(events[1].at, 2.5);
}

}  // namespace
