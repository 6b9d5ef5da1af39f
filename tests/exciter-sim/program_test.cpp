// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter-sim program on a real pseudo-terminal: its first line and its
// setup file, the end on a signal or after --seconds with its outputs, the
// picture rewritten while it runs, Morse keyed in real time by Pelmar's engine
// through the serial port and decoded with libcw, the "R" answer, and a
// program closing and re-opening the port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/code_tables.h"
#include "common/exciter_commands.h"
#include "common/setup_file.h"
#include "exciter-sim/png_file.h"
#include "keying/character_schedule.h"
#include "serial/serial_port.h"
#include "sim_harness.h"
#include "sim_process.h"
#include "waterfall_reader.h"

namespace {

using namespace std::chrono_literals;
using simtest::openPort;
using simtest::SimProcess;

TEST(ExciterSimProgram, PrintsItsDeviceWritesTheSetupFileAndEndsOnSigterm) {
    std::string dir = simtest::freshDir("setup");
    SimProcess sim({"--setup-file", dir + "/JUV.SET", "--wav"}, dir);
    ASSERT_TRUE(sim.started());
    EXPECT_EQ(sim.devicePath().rfind("/dev/pts/", 0), 0u) << sim.devicePath();

    std::string bytes = simtest::readFile(dir + "/JUV.SET");
    EXPECT_NE(bytes.find("\r\n9600\r\n20000000\r\n136500\r\n0\r\nASK Morse,0,0,0.1\r\n"), std::string::npos);
    exciter::SetupFile setup = exciter::parseSetupFile(bytes);
    EXPECT_EQ(setup.portName, sim.devicePath());
    EXPECT_EQ(serial::devicePathForPortField(setup.portName), sim.devicePath());
    EXPECT_EQ(setup.clockHz, 20000000);
    // A DFSK preset fast enough that a newcomer at the demo sees it within seconds.
    EXPECT_EQ(setup.presets[5].mode, 2);
    EXPECT_LE(setup.presets[5].elementSeconds, 0.1);
    EXPECT_EQ(setup.presets[8].name, "MFSK 1 second");
    EXPECT_EQ(setup.presets[9].name, "WSPR");
    EXPECT_EQ(setup.presets[9].mode, 10);
    EXPECT_EQ(setup.presets[9].shift, 11);
    EXPECT_EQ(setup.messages[2], "HELLO, WORLD");
    EXPECT_EQ(setup.messages[3], "BEACON TEST");
    // The example shipped in docs/ is this file for the first serial port.
    const std::string shipped = simtest::readFile(std::string(EXCITER_SOURCE_DIR) + "/docs/JUV.SET");
    EXPECT_EQ(shipped.substr(0, 3), "1\r\n");
    EXPECT_EQ(shipped.substr(3), bytes.substr(bytes.find("\r\n") + 2));

    serial::SerialPort port;
    ASSERT_TRUE(openPort(port, sim.devicePath()));
    ASSERT_EQ(port.write("TA05"), serial::WriteStatus::ok);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(port.write("X"), serial::WriteStatus::ok);
    std::this_thread::sleep_for(100ms);
    port.close();

    EXPECT_EQ(sim.stop(SIGTERM), 0) << sim.stderrText();
    std::string log = sim.logText();
    EXPECT_NE(log.find(" TA05 carrier on at +5 steps (0.66 Hz)\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" X carrier off\n"), std::string::npos) << log;
    auto image = sim::readPng(dir + "/waterfall.png");
    ASSERT_TRUE(image.has_value());
    EXPECT_GT(image->width, 1);

    // The recording holds the whole run and says so in its header.
    std::string wav = simtest::readFile(dir + "/on-air.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    std::uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, wav.data() + 40, 4);
    EXPECT_EQ(dataBytes, wav.size() - 44);
    // From the sim's own start to its end, as its log stamps them (its clock
    // starts after the device line, so the test's sleeps do not bound it).
    const auto lines = simtest::parseLog(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().command, "end");
    EXPECT_NEAR(dataBytes / 2.0, lines.back().at * 8000, 1.0);
}

TEST(ExciterSimProgram, EndsByItselfAfterSecondsAndOnSigint) {
    std::string dir = simtest::freshDir("seconds");
    SimProcess timed({"--seconds", "0.5"}, dir);
    ASSERT_TRUE(timed.started());
    EXPECT_EQ(timed.wait(30s), 0) << timed.stderrText();
    auto lines = simtest::parseLog(timed.logText());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().command, "end");
    EXPECT_DOUBLE_EQ(lines.back().at, 0.5);

    std::string dir2 = simtest::freshDir("sigint");
    SimProcess interrupted({}, dir2);
    ASSERT_TRUE(interrupted.started());
    EXPECT_EQ(interrupted.stop(SIGINT), 0);
    EXPECT_TRUE(sim::readPng(dir2 + "/waterfall.png").has_value());
}

TEST(ExciterSimProgram, RejectsBadOptionsWithAClearMessage) {
    std::string dir = simtest::freshDir("options");
    for (std::vector<std::string> args : {std::vector<std::string>{"--bin", "-1"}, {"--bin", "1e-18"}, {"--seconds"}, {"--frobnicate"}}) {
        SimProcess sim(args, dir, 3000ms, false);
        // No device line comes; the exit says what was wrong.
        EXPECT_FALSE(sim.started());
        EXPECT_EQ(sim.wait(30s), 2);
        EXPECT_NE(sim.stderrText().find("\nTry 'exciter-sim --help' for more information.\n"), std::string::npos)
            << sim.stderrText();
    }
}

// An image viewer watching the file: every read while the sim runs finds a
// whole picture (written aside and renamed over), and the pictures follow the carrier.
TEST(ExciterSimProgram, PngEveryRewritesTheWaterfallWhileRunningNeverHalfWritten) {
    std::string dir = simtest::freshDir("png-every");
    SimProcess sim({"--png-every", "0.1"}, dir);
    ASSERT_TRUE(sim.started());
    serial::SerialPort port;
    ASSERT_TRUE(openPort(port, sim.devicePath()));
    const std::string png = dir + "/waterfall.png";
    int pictures = 0, broken = 0;
    bool sawCarrier = false;
    const auto start = std::chrono::steady_clock::now();
    bool keyed = false;
    double keyedAt = -1;  // the carrier's start as the sim stamped it
    // Read as a viewer would, until many whole pictures were read and one shows
    // the carrier 0.3 s after it began; the limit only guards against a hang.
    const auto limit = start + 60s;
    while ((pictures < 50 || !sawCarrier) && std::chrono::steady_clock::now() < limit) {
        if (!keyed && std::chrono::steady_clock::now() - start > 1000ms) {
            ASSERT_EQ(port.write("TA03"), serial::WriteStatus::ok);
            keyed = true;
        }
        if (keyed && keyedAt < 0)
            for (const auto& line : simtest::parseLog(sim.logText()))
                if (line.command == "TA03") keyedAt = line.at;
        if (std::filesystem::exists(png)) {
            auto image = sim::readPng(png);
            if (!image) {
                ++broken;
            } else {
                ++pictures;
                simtest::WaterfallPicture picture(png);
                sawCarrier = sawCarrier || (keyedAt >= 0 && picture.ok() && picture.lit(keyedAt + 0.3, 3));
            }
        }
        std::this_thread::sleep_for(3ms);
    }
    port.write("X");
    port.close();
    ASSERT_EQ(sim.stop(SIGTERM), 0) << sim.stderrText();
    EXPECT_EQ(broken, 0);
    EXPECT_GE(pictures, 50);
    EXPECT_TRUE(sawCarrier);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"exciter-sim.log", "stderr.txt", "waterfall.png"}));
}

TEST(ExciterSimProgram, AskKeyedInRealTimeByPelmarsEngineDecodesWithLibcw) {
    std::string dir = simtest::freshDir("ask");
    SimProcess sim({}, dir);
    ASSERT_TRUE(sim.started());
    serial::SerialPort port;
    ASSERT_TRUE(openPort(port, sim.devicePath()));

    // The transmit thread's pump: "T" before each character, then the schedule,
    // each wait slept to its deadline so lateness never adds up.
    keying::KeyingParameters params;
    params.keyingMode = 0;
    params.elementSeconds = 0.1;
    keying::CharacterKeyer keyer;
    auto next = std::chrono::steady_clock::now();
    for (unsigned char c : std::string("SIM 73")) {
        port.write("T");
        for (const auto& step : keying::scheduleCharacter(keyer, c, params)) {
            if (step.kind == keying::KeyingStep::Kind::command) {
                port.write(step.command);
            } else {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(step.units * params.elementSeconds));
                std::this_thread::sleep_until(next);
            }
        }
    }
    std::this_thread::sleep_for(200ms);
    port.close();
    ASSERT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_EQ(simtest::decodeMorse(simtest::marksFromLog(sim.logText()), 0.1, simtest::pelmarCharacterGap), "SIM 73");
}

TEST(ExciterSimProgram, SurvivesAProgramClosingAndReopeningThePort) {
    std::string dir = simtest::freshDir("reopen");
    SimProcess sim({}, dir);
    ASSERT_TRUE(sim.started());
    for (int round = 0; round < 3; ++round) {
        serial::SerialPort port;
        ASSERT_TRUE(openPort(port, sim.devicePath())) << "round " << round;
        port.discardInput();
        ASSERT_EQ(port.write("\r\nzz" + std::string("TA0") + std::to_string(round) + "XR"), serial::WriteStatus::ok);
        // The answer to "R", as the DOS controller reads it.
        std::string answer;
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (answer.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            answer += port.readAvailable();
        }
        EXPECT_EQ(answer.rfind("136499.93 Hz, shift " + std::to_string(round) + " steps", 0), 0u) << answer;
        EXPECT_EQ(answer.substr(answer.size() - 2), "\r\n");
        port.close();
        std::this_thread::sleep_for(100ms);
    }
    // Nobody holds the port now: the sim waits without using the processor.
    double before = sim.cpuSeconds();
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(sim.cpuSeconds() - before, 0.3);
    ASSERT_EQ(sim.stop(SIGTERM), 0);
    std::string log = sim.logText();
    for (int round = 0; round < 3; ++round)
        EXPECT_NE(log.find(" TA0" + std::to_string(round) + " carrier on"), std::string::npos) << log;
    EXPECT_NE(log.find(" <0D><0A>zz 4 bytes fit no command, skipped\n"), std::string::npos) << log;
}

TEST(ExciterSimProgram, ClearsTheExclusiveModeOfAProgramThatDiedHoldingThePort) {
    std::string dir = simtest::freshDir("killed");
    SimProcess sim({}, dir);
    ASSERT_TRUE(sim.started());
    auto exclusive = [&] {
        int fd = ::open(sim.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // root passes exclusive mode
        int on = -1;
        if (fd >= 0) ::ioctl(fd, TIOCGEXCL, &on);
        if (fd >= 0) ::close(fd);
        return on;
    };
    pid_t child = ::fork();
    if (child == 0) {
        serial::SerialPort port;
        if (port.open(sim.devicePath()) != serial::OpenStatus::ok) ::_exit(1);
        port.write("T");
        ::pause();  // killed here, the port still open
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (exclusive() != 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(exclusive(), 1);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(exclusive(), 1);  // held by a live program: left alone
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    deadline = std::chrono::steady_clock::now() + 30s;
    while (exclusive() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(exclusive(), 0);
    serial::SerialPort again;
    EXPECT_TRUE(openPort(again, sim.devicePath()));
    again.close();
    ASSERT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_NE(sim.logText().find("exclusive mode left by a program that ended without closing the port: cleared"),
              std::string::npos);
}

// A beacon script as the operator writes it (the example script shipped with
// VALDRIM): FSK at a 3 s dot for the call, then ASK at 6/64 s for a short ID.
const std::string exampleScript = "$M2$F0FB98C$A26$K00C0\r\nVVV DE N0CALL\r\n$M1$K0006 N0CALL~";

// The beacon message of a script, compiled here as the DOS controller does:
// text as two hex digits of its Morse value, $M $F $A $K as markers, ~ as FF~.
std::string compileScript(const std::string& script) {
    std::string message = "B";
    for (std::size_t i = 0; i < script.size(); ++i) {
        unsigned char c = script[i];
        if (c == '~') {
            message += "FF~";
        } else if (c == '$' && i + 1 < script.size()) {
            char letter = static_cast<char>(script[++i] & ~0x20);
            std::size_t count = letter == 'M' ? 1 : letter == 'F' ? 6 : letter == 'A' ? 2 : letter == 'K' ? 4 : 0;
            const char* marker = letter == 'M' ? "F" : letter == 'F' ? "FC" : letter == 'A' ? "FD" : "FE";
            if (count > 0) message += marker + script.substr(i + 1, count);
            i += count;
        } else if (c >= 32) {
            message += exciter::hexField(exciter::morseCode(c), 2);
        }
    }
    return message;
}

TEST(ExciterSimProgram, ScriptBeaconDownloadedThenStartedDecodesToTheScriptText) {
    const std::string message = compileScript(exampleScript);
    ASSERT_EQ(message, "BF2FC0FB98CFD26FE00C018181801090201053F15061212F1FE000601053F15061212FF~");
    std::string dir = simtest::freshDir("script");
    SimProcess sim({"--speed", "400"}, dir);  // the QRSS part in seconds, not minutes
    ASSERT_TRUE(sim.started());
    serial::SerialPort port;
    ASSERT_TRUE(openPort(port, sim.devicePath()));
    // The download: one character per write with a pause after each; then F1.
    for (char c : message) {
        ASSERT_EQ(port.write(std::string(1, c)), serial::WriteStatus::ok);
        std::this_thread::sleep_for(5ms);
    }
    port.write("M1");
    // One whole message, some 470 s of beacon time: about 1.2 s at this speed.
    EXPECT_TRUE(sim.waitForLog("end of message, repeats")) << sim.logText().substr(0, 2000);
    port.close();
    ASSERT_EQ(sim.stop(SIGTERM), 0);
    std::string log = sim.logText();
    EXPECT_NE(log.find(message + " beacon memory loaded: 35 bytes \"[mode 2][freq 0FB98C][shift 26][dot 00C0]VVV DE "
                                 "N0CALL[mode 1][dot 0006] N0CALL[end]\", end mark\n"),
              std::string::npos)
        << log.substr(0, 2000);
    EXPECT_EQ(simtest::copyBeacon(log), "VVV DE N0CALL N0CALL");
}

TEST(ExciterSimProgram, DemoWithoutATerminalRecordsABeaconOfItsOwnAndEnds) {
    // A build folder of its own (the programs linked in) so the demo folder is the test's.
    std::string build = simtest::freshDir("demo");
    std::filesystem::create_directory_symlink(std::filesystem::path(EXCITER_SIM_PROGRAM).parent_path(), build + "/bin");
    std::string command = std::string(EXCITER_SOURCE_DIR) + "/scripts/run-demo '" + build + "' </dev/null 2>&1";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("No terminal: the demo would start exciter-sim"), std::string::npos) << out;
    EXPECT_NE(out.find("waterfall  " + build + "/demo/waterfall.png"), std::string::npos) << out;
    EXPECT_TRUE(sim::readPng(build + "/demo/waterfall.png").has_value());
    std::string log = simtest::readFile(build + "/demo/exciter-sim.log");
    EXPECT_NE(log.find("beacon character 'H' (10) in HELL"), std::string::npos) << log;
    EXPECT_NE(log.find("beacon character 'K' (0D) in DFSK"), std::string::npos) << log;
    EXPECT_NE(log.find("marker: mode 0: beacon off, carrier off"), std::string::npos) << log;
    EXPECT_EQ(simtest::readFile(build + "/demo/SCRIPT.TXT"), simtest::readFile(std::string(EXCITER_SOURCE_DIR) + "/docs/SCRIPT.TXT"));
    EXPECT_EQ(exciter::parseSetupFile(simtest::readFile(build + "/demo/JUV.SET")).portName.rfind("/dev/pts/", 0), 0u);
}

}  // namespace
