// SPDX-License-Identifier: GPL-3.0-or-later
// The log's bound on stamped lines: up to 200 lines in a second of the
// exciter's clock are written as they come, the rest of that second counted
// by kind and summed up in one line when it is over; notes always go through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exciter-sim/log_limit.h"
#include "exciter-sim/simulator.h"
#include "sim_harness.h"

namespace {

using sim::LogKind;

struct Limited {
    sim::LogLimiter limiter;
    std::vector<sim::LogEntry> out;
    void add(double at, LogKind kind, const std::string& command, std::size_t bytes = 0) {
        limiter.line(at, kind, bytes, sim::formatLogLine(at, command, "meaning"), out);
    }
    std::vector<simtest::LogLine> lines() const {
        std::string text;
        for (const auto& e : out) text += e.text;
        return simtest::parseLog(text);
    }
};

TEST(LogLimit, PastTheRateASecondIsSummedUpByKind) {
    Limited l;
    // Second 3: 150 commands, 100 runs of 64 bytes that fit no command, 20 beacon lines, a note.
    for (int i = 0; i < 150; ++i) l.add(3.0 + i * 0.001, LogKind::command, "A05");
    for (int i = 0; i < 100; ++i) l.add(3.2 + i * 0.001, LogKind::noCommand, "<00>", 64);
    for (int i = 0; i < 20; ++i) l.add(3.4 + i * 0.001, LogKind::other, "beacon");
    l.add(3.5, LogKind::note, "line");
    // Second 4: quiet again; then second 9, cut by the end of the run.
    for (int i = 0; i < 10; ++i) l.add(4.5 + i * 0.01, LogKind::command, "X");
    for (int i = 0; i < 300; ++i) l.add(9.0 + i * 0.001, LogKind::command, "T");
    l.limiter.finish(9.5, l.out);

    const auto lines = l.lines();
    ASSERT_EQ(lines.size(), 200u + 1 + 1 + 10 + 200 + 1);
    double last = 0;
    for (const auto& line : lines) {
        EXPECT_GE(line.at, last) << line.command;  // in time order, summaries included
        last = line.at;
    }
    // Second 3: the 150 commands, 50 of the runs, the note; then the summary at its end.
    EXPECT_EQ(lines[149].command, "A05");
    EXPECT_EQ(lines[199].command, "<00>");
    EXPECT_EQ(lines[200].command, "line");
    EXPECT_EQ(lines[201].command, "log");
    EXPECT_DOUBLE_EQ(lines[201].at, 4.0);
    EXPECT_EQ(lines[201].meaning,
              "more than 200 lines in the second from 3 s; not written: 0 commands, 3200 bytes that fit no command, "
              "20 other lines");
    EXPECT_EQ(lines[202].command, "X");
    // Second 9 ends with the run, half way through it.
    EXPECT_EQ(lines.back().command, "log");
    EXPECT_DOUBLE_EQ(lines.back().at, 9.5);
    EXPECT_EQ(lines.back().meaning.rfind("more than 200 lines in the second from 9 s; not written: 100 commands,", 0), 0u);
    EXPECT_EQ(l.limiter.heldBack(), 50u + 20 + 100);
}

TEST(LogLimit, AtTheRateOrBelowEveryLineIsWrittenAsItComes) {
    Limited l;
    for (int second = 0; second < 5; ++second)
        for (int i = 0; i < 200; ++i) l.add(second + i * 0.004, i % 2 ? LogKind::command : LogKind::other, "T");
    l.limiter.finish(5.0, l.out);
    EXPECT_EQ(l.out.size(), 1000u);
    EXPECT_EQ(l.limiter.heldBack(), 0u);
}

// The file's log: a flood of bytes that fit no command, paced at 9600 baud
// or not, stays within the bound a second, and its summary counts every byte.
TEST(LogLimit, AFloodOfGarbageInTheFileLogStaysWithinTheBound) {
    const std::string path = ::testing::TempDir() + "flood-" + std::to_string(::getpid()) + ".log";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    sim::FileLog log(file, path);
    sim::SimulatorConfig config;
    sim::Simulator simulator(config, log);
    std::string reply;
    std::string chunk(1000, '\x01');
    for (int i = 0; i < 3000; ++i) simulator.receive(chunk, i * 0.001, reply);  // 1 MB/s for 3 s
    simulator.finish(3.0);
    ASSERT_TRUE(log.end(3.0, "done"));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const auto lines = simtest::parseLog(text.str());
    std::remove(path.c_str());
    std::uint64_t summed = 0, written = 0;
    for (const auto& l : lines) {
        if (l.command == "log") {
            summed += std::stoull(l.meaning.substr(l.meaning.find("0 commands, ") + 12));
        } else if (l.command != "end") {
            written += std::stoull(l.meaning);
        }
    }
    EXPECT_EQ(lines.size(), 3u * 200 + 3 + 1);
    EXPECT_EQ(written + summed, 3000000u);
}

}  // namespace
