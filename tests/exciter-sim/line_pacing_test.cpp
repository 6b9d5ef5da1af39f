// SPDX-License-Identifier: GPL-3.0-or-later
// The line's pace on stamped bytes: each byte counts from when 8N1 at the
// baud rate has carried it, bytes queue behind those still on the wire, and
// the log notes once per burst when a controller writes faster than that.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exciter-sim/line_clock.h"
#include "exciter-sim/simulator.h"
#include "exciter-sim/stream_reader.h"
#include "sim_harness.h"

namespace {

constexpr double byteAt9600 = 10.0 / 9600;

struct Write {
    std::string bytes;
    double at;
};

TEST(LinePacing, ACommandTakesEffectWhenItsLastByteIsThroughTheLine) {
    const struct {
        const char* what;
        double baud;
        std::vector<Write> writes;
        std::vector<double> expected;  // each event's time
        std::vector<double> waits;     // how long its first byte queued
    } cases[] = {
        {"unpaced: at arrival", 0, {{"A05", 1.0}, {"X", 1.0}}, {1.0, 1.0}, {0, 0}},
        {"one command on a free line", 9600, {{"A05", 1.0}}, {1.0 + 3 * byteAt9600}, {0}},
        {"T and TA03 written together", 9600, {{"T", 2.0}, {"TA03", 2.0}},
         {2.0 + byteAt9600, 2.0 + 5 * byteAt9600}, {0, byteAt9600}},
        {"a free line between writes", 9600, {{"X", 1.0}, {"X", 1.5}}, {1.0 + byteAt9600, 1.5 + byteAt9600}, {0, 0}},
        {"three in one write, back to back on the wire", 9600, {{"A01A02A03", 0.5}},
         {0.5 + 3 * byteAt9600, 0.5 + 6 * byteAt9600, 0.5 + 9 * byteAt9600}, {0, 3 * byteAt9600, 6 * byteAt9600}},
        {"a write that catches up with the wire", 9600, {{"F0FB98C", 1.0}, {"X", 1.0 + 3 * byteAt9600}},
         {1.0 + 7 * byteAt9600, 1.0 + 8 * byteAt9600}, {0, 4 * byteAt9600}},
        {"300 baud", 300, {{"M1", 0}}, {2 * 10.0 / 300}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::StreamReader reader(sim::beaconLoadIdleSeconds, c.baud);
        std::vector<sim::ReaderEvent> events;
        for (const Write& w : c.writes) reader.feed(w.bytes, w.at, events);
        ASSERT_EQ(events.size(), c.expected.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_NEAR(events[i].at, c.expected[i], 1e-9) << events[i].text;
            EXPECT_NEAR(events[i].lineWait, c.waits[i], 1e-9) << events[i].text;
        }
    }
}

TEST(LinePacing, ABeaconLoadEndsItsIdleTimeFromItsLastByteOffTheLine) {
    sim::StreamReader reader(5.0, 300);  // 1/30 s a byte
    std::vector<sim::ReaderEvent> events;
    reader.feed("B0611", 10.0, events);
    EXPECT_NEAR(reader.deadline(), 10.0 + 5 / 30.0 + 5.0, 1e-9);
    reader.expire(15.1, events);
    EXPECT_TRUE(events.empty());
    reader.expire(15.2, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].at, 10.0 + 5 / 30.0 + 5.0, 1e-9);
}

struct PacedSim {
    explicit PacedSim(double baud) {
        config.baud = baud;
        simulator.emplace(config, log);
    }
    void send(const std::string& bytes, double at) { simulator->receive(bytes, at, reply); }
    std::vector<simtest::LogLine> lines(const std::string& command) const {
        std::vector<simtest::LogLine> found;
        for (const auto& l : simtest::parseLog(log.text()))
            if (l.command == command) found.push_back(l);
        return found;
    }
    sim::SimulatorConfig config;
    simtest::MemoryLog log;
    std::optional<sim::Simulator> simulator;
    std::string reply;
};

TEST(LinePacing, CommandsFasterThanTheLineAreNotedOncePerBurst) {
    PacedSim s(9600);
    // A command every 2 ms, 3.125 ms on the wire each: the line falls behind.
    double t = 1.0;
    for (int i = 0; i < 20; ++i, t += 0.002) s.send("A" + std::string(1, "0123456789"[i % 10]) + "5", t);
    // The ordinary pair of writes before a character, then a free line: no note.
    s.send("T", 2.0);
    s.send("TA03", 2.0);
    s.send("X", 3.0);
    // A second burst, a frequency word behind a load.
    s.send("B0F0F0F0F0F0F0F0F0F0F~", 4.0);
    s.send("F0FB98C", 4.001);
    s.simulator->finish(6.0);

    const auto shifts = s.lines("A05");
    ASSERT_FALSE(shifts.empty());
    EXPECT_NEAR(shifts.front().at, 1.0 + 3 * byteAt9600, 2e-6);
    auto notes = s.lines("line");
    ASSERT_EQ(notes.size(), 2u) << s.log.text();
    // The first burst ends when its 60 bytes are through: 20 commands, 19 of them
    // queued, the last for 19 x 1.125 ms.
    EXPECT_NEAR(notes[0].at, 1.0 + 60 * byteAt9600, 2e-6);
    EXPECT_EQ(notes[0].meaning.rfind("19 commands from 1.006250 s came faster than 9600 baud carries them", 0), 0u)
        << notes[0].meaning;
    EXPECT_NE(notes[0].meaning.find("the longest after waiting 21.4 ms"), std::string::npos) << notes[0].meaning;
    EXPECT_EQ(notes[1].meaning.rfind("1 command from 4.", 0), 0u) << notes[1].meaning;
    // Every command still took effect, in order, as the line delivered it.
    EXPECT_EQ(s.lines("F0FB98C").size(), 1u);
    EXPECT_NEAR(s.lines("F0FB98C")[0].at, 4.0 + 29 * byteAt9600, 2e-6);
    EXPECT_NEAR(s.lines("TA03")[0].at, 2.0 + 5 * byteAt9600, 2e-6);
}

TEST(LinePacing, UnpacedTheLogKeepsTheArrivalTimesAndNotesNothing) {
    PacedSim s(0);
    for (int i = 0; i < 20; ++i) s.send("A05", 1.0 + 0.0001 * i);
    s.simulator->finish(2.0);
    EXPECT_TRUE(s.lines("line").empty());
    EXPECT_NEAR(s.lines("A05").back().at, 1.0019, 2e-6);
}

}  // namespace
