// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter-sim program's line on a real pseudo-terminal: bytes stamped as
// they arrive however long the recording the next change makes it write, and
// the line paced at its baud rate on the exciter's clock. Times come from the
// log's stamps against the writer's own, never from how long anything took.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial_port.h"
#include "sim_harness.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;
using simtest::openPort;
using simtest::SimProcess;

std::vector<simtest::LogLine> linesOf(const std::string& log, const std::string& command) {
    std::vector<simtest::LogLine> found;
    for (const auto& l : simtest::parseLog(log))
        if (l.command == command) found.push_back(l);
    return found;
}

// Two minutes of silence on the exciter's clock, then two tone changes 5 ms
// apart: the first makes the recorder write all the silence (a fraction of a
// second at 48 kHz), and the second must still be stamped when it arrived.
TEST(ExciterSimLine, BytesAreStampedAsTheyArriveWhileTheRecorderWritesALongSilence) {
    constexpr double speed = 100;  // 120 s of the exciter's time in 1.2 s
    std::string dir = simtest::freshDir("silence");
    SimProcess sim({"--wav", "--rate", "48000", "--speed", "100"}, dir);
    ASSERT_TRUE(sim.started());
    serial::SerialPort port;
    ASSERT_TRUE(openPort(port, sim.devicePath()));
    std::this_thread::sleep_for(1300ms);  // past 120 s of silence; only the log's stamps are measured
    ASSERT_EQ(port.write("TA05"), serial::WriteStatus::ok);
    const auto first = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(5ms);
    ASSERT_EQ(port.write("TA06"), serial::WriteStatus::ok);
    const auto second = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(100ms);
    port.write("X");
    port.close();
    ASSERT_EQ(sim.stop(SIGTERM), 0) << sim.stderrText();

    const std::string log = sim.logText();
    auto a = linesOf(log, "TA05"), b = linesOf(log, "TA06");
    ASSERT_EQ(a.size(), 1u) << log;
    ASSERT_EQ(b.size(), 1u) << log;
    EXPECT_GT(a[0].at, 120.0);
    // Both are 4 bytes on a free line, so their wire time cancels out.
    const double written = std::chrono::duration<double>(second - first).count();
    const double logged = (b[0].at - a[0].at) / speed;
    EXPECT_NEAR(logged, written, 0.010) << "wall seconds between the writes " << written << ", in the log " << logged;
}

// One write of twenty shift commands: on the wire they follow each other at
// 3 bytes x 10 bits / 9600 baud = 3.125 ms of the exciter's clock, at any
// speed; the log notes the burst once.
TEST(ExciterSimLine, TheLineIsPacedAtItsBaudRateOnTheExcitersClock) {
    const struct {
        std::vector<std::string> args;
        double gap;
    } cases[] = {
        {{}, 0.003125},
        {{"--speed", "10"}, 0.003125},
        {{"--baud", "1200"}, 0.025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "defaults" : c.args[0] + " " + c.args[1]);
        std::string dir = simtest::freshDir("baud");
        SimProcess sim(c.args, dir);
        ASSERT_TRUE(sim.started());
        serial::SerialPort port;
        ASSERT_TRUE(openPort(port, sim.devicePath()));
        std::string burst;
        for (int i = 1; i <= 20; ++i) burst += "A" + std::string(i < 16 ? "0" : "1") + "0123456789ABCDEF"[i % 16];
        ASSERT_EQ(port.write(burst), serial::WriteStatus::ok);
        port.write("T");
        std::this_thread::sleep_for(700ms);  // what the line holds is through (0.5 s at 1200 baud); the log shows it
        port.close();
        ASSERT_EQ(sim.stop(SIGTERM), 0) << sim.stderrText();
        const std::string log = sim.logText();
        std::vector<double> shifts;
        for (const auto& l : simtest::parseLog(log))
            if (l.command.size() == 3 && l.command[0] == 'A') shifts.push_back(l.at);
        ASSERT_EQ(shifts.size(), 20u) << log;
        for (std::size_t i = 1; i < shifts.size(); ++i) EXPECT_NEAR(shifts[i] - shifts[i - 1], c.gap, 2e-6) << i;
        auto notes = linesOf(log, "line");
        ASSERT_EQ(notes.size(), 1u) << log;
        EXPECT_NE(notes[0].meaning.find("came faster than"), std::string::npos) << notes[0].meaning;
        EXPECT_GE(notes[0].at, shifts.back());
    }
}

}  // namespace
