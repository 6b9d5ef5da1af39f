// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter-sim program's outputs over a long session and on a full disk:
// the waterfall as consecutive pictures that ImageMagick opens, each taking
// up where the one before ended, the log naming each; and a write that fails
// told once on standard error and in the exit status, the line served on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "exciter-sim/png_file.h"
#include "exciter-sim/waterfall.h"
#include "serial/serial_port.h"
#include "sim_harness.h"
#include "sim_process.h"
#include "tests/support/tools.h"
#include "waterfall_reader.h"

namespace {

using namespace std::chrono_literals;
using simtest::openPort;
using simtest::SimProcess;

// ImageMagick's description of a picture ("... PNG 7934x250 ..."), or "" when it cannot read it.
std::string identify(const std::string& path) {
    FILE* p = ::popen(("identify '" + path + "' 2>&1").c_str(), "r");
    if (!p) return "";
    std::string out;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// 500 s of the exciter's time at a 0.01 s bin: 50000 columns, six and a half
// pictures' worth. The carrier is on from about 100 s to 300 s.
TEST(ExciterSimOutputs, ALongSessionIsPicturedWholeInPicturesThatOpen) {
    SKIP_WITHOUT_TOOLS("identify");
    std::string dir = simtest::freshDir("long-session");
    SimProcess sim({"--speed", "200", "--bin", "0.01", "--png-every", "0.2", "--seconds", "2.5"}, dir);
    ASSERT_TRUE(sim.started());
    serial::SerialPort port;
    ASSERT_TRUE(openPort(port, sim.devicePath()));
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(port.write("TA05"), serial::WriteStatus::ok);
    std::this_thread::sleep_for(1000ms);
    ASSERT_EQ(port.write("X"), serial::WriteStatus::ok);
    std::this_thread::sleep_for(100ms);  // read before the port is closed
    port.close();
    ASSERT_EQ(sim.wait(30s), 0) << sim.stderrText();

    const std::string log = sim.logText();
    const auto lines = simtest::parseLog(log);
    ASSERT_FALSE(lines.empty());
    const double end = lines.back().at;
    EXPECT_DOUBLE_EQ(end, 500.0);
    double on = -1, off = -1;
    for (const auto& l : lines) {
        if (l.command == "TA05") on = l.at;
        if (l.command == "X") off = l.at;
    }
    ASSERT_GT(on, 0);
    ASSERT_GT(off, on);

    // Every picture the log names, one after another from the start to the end.
    double expectedFrom = 0;
    int number = 1;
    bool sawCarrier = false;
    for (;; ++number) {
        const std::string name = number == 1 ? "waterfall.png" : "waterfall-" + std::to_string(number) + ".png";
        const std::string path = dir + "/" + name;
        if (!std::filesystem::exists(path)) break;
        SCOPED_TRACE(name);
        simtest::WaterfallPicture picture(path);
        ASSERT_TRUE(picture.ok());
        EXPECT_LE(picture.image().width, sim::maxPictureWidth);
        EXPECT_NE(identify(path).find(" PNG " + std::to_string(picture.image().width) + "x"), std::string::npos)
            << identify(path);
        const double first = picture.number("First column seconds");
        const double to = first + picture.plotColumns() * picture.binSeconds();
        EXPECT_NEAR(first, expectedFrom, 1e-6);  // its first column follows the last of the one before
        expectedFrom = to;
        if (to < end - 1e-6) {
            EXPECT_EQ(picture.plotColumns(), static_cast<int>(sim::defaultWaterfallColumns));
            char named[160];
            std::snprintf(named, sizeof named, " waterfall picture %d written: %s, %.6f to ", number, name.c_str(), first);
            EXPECT_NE(log.find(named), std::string::npos) << named;
        }
        const double middle = (on + off) / 2;
        if (middle >= first && middle < to) {
            EXPECT_TRUE(picture.lit(middle, 5));
            sawCarrier = true;
        }
        EXPECT_FALSE(picture.lit(first + picture.binSeconds() / 2, 5) && (first < on || first > off));
    }
    const int pictures = number - 1;
    EXPECT_EQ(pictures, 7);
    EXPECT_NEAR(expectedFrom, end, 0.011);  // the last reaches the end of the run
    EXPECT_TRUE(sawCarrier);
    EXPECT_NE(lines.back().meaning.find("waterfall in " + std::to_string(pictures) + " pictures, waterfall.png to waterfall-" +
                                        std::to_string(pictures) + ".png"),
              std::string::npos)
        << lines.back().meaning;
    // Nothing else in the folder: the live pictures were written aside and renamed.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string f = entry.path().filename().string();
        EXPECT_TRUE(f.rfind("waterfall", 0) == 0 || f == "exciter-sim.log" || f == "stderr.txt") << f;
        ++files;
    }
    EXPECT_EQ(files, pictures + 2);
    EXPECT_NE(sim.stderrText().find("waterfall.png to waterfall-" + std::to_string(pictures) + ".png"),
              std::string::npos)
        << sim.stderrText();
}

// The log, the recording and the picture all go to a full disk (/dev/full):
// each failure is told once, the exciter still answers on its line, and the
// exit status is 1.
TEST(ExciterSimOutputs, AWriteErrorIsToldOnceAndInTheExitStatus) {
    std::string dir = simtest::freshDir("full-disk");
    for (const char* name : {"exciter-sim.log", "on-air.wav", ".waterfall.png.tmp"})
        std::filesystem::create_symlink("/dev/full", dir + "/" + name);
    SimProcess sim({"--wav"}, dir);
    ASSERT_TRUE(sim.started());
    serial::SerialPort port;
    ASSERT_TRUE(openPort(port, sim.devicePath()));
    std::string answer;
    for (int i = 0; i < 30; ++i) {
        port.write(i % 2 ? "X" : "TA05");
        std::this_thread::sleep_for(20ms);
    }
    port.write("R");
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (answer.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        answer += port.readAvailable();
    }
    EXPECT_EQ(answer.rfind("136499.93 Hz, shift 5 steps", 0), 0u) << answer;
    port.close();
    EXPECT_EQ(sim.stop(SIGTERM), 1) << sim.stderrText();
    const std::string err = sim.stderrText();
    EXPECT_EQ(countOf(err, "exciter-sim: log: cannot write " + dir + "/exciter-sim.log: No space left on device"), 1) << err;
    EXPECT_EQ(countOf(err, "exciter-sim: recording: cannot write " + dir + "/on-air.wav"), 1) << err;
    EXPECT_EQ(countOf(err, "exciter-sim: waterfall: cannot write"), 1) << err;
}

}  // namespace
