// SPDX-License-Identifier: GPL-3.0-or-later
// pelmar.exe, cross-built with mingw-w64, end to end under Wine on a private
// Xvfb, keying exciter-sim through COM5: typed Morse decoded by multimon-ng
// from the sim's recording, a WSPR frame on its slot decoded by wsprd, Hamlib's
// rigctl on the window's rigctld face, and every way the window or the session
// ends in the middle of an element leaving "X" last on the line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "common/exciter_commands.h"
#include "common/wspr_encoder.h"
#include "pelmar_wine_fixture.h"
#include "tests/remote/net_client.h"
#include "tests/support/tools.h"
#include "tests/support/wspr_tools.h"

namespace pelmar::wine {
namespace {

using namespace std::chrono_literals;
using remote::testing::runProgram;

// Waits until the sim's log, from `from` on, holds a sent command that `wanted` accepts.
template <typename Wanted>
bool waitForCommand(const simtest::SimProcess& sim, std::size_t from, Wanted wanted) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const std::vector<std::string> commands = sentCommands(sim.logText(), from);
        if (std::any_of(commands.begin(), commands.end(), wanted)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(100ms);
    }
}

bool carrierOn(const std::string& command) { return !command.empty() && command[0] == 'T'; }

TEST_F(PelmarUnderWine, ATypedTextSentFromAPresetDecodesFromTheRecording) {
    SKIP_WITHOUT_TOOLS("multimon-ng");
    startSim({"--wav", "--rate", "22050"});
    ASSERT_NE(startPelmar(), 0u);
    std::string comms;
    EXPECT_TRUE(waitForControl(control::commsLabel,
                               [](const ControlSeen& c) { return c.text.rfind("Connected", 0) == 0; }, &comms))
        << comms;
    EXPECT_TRUE(sim_->waitForLog(" A00 ")) << sim_->logText();  // the open's known state

    ASSERT_TRUE(pick(control::modeList, askMorse));
    ASSERT_TRUE(click(control::typeAhead));
    ASSERT_TRUE(type("VVV CQ TEST DE N0CALL"));
    ASSERT_TRUE(click(control::sendData));
    // Keyed whole, the text is in the transmission log and the status is STANDBY again.
    const auto logged = [](const ControlSeen& c) { return c.text.find("VVV CQ TEST DE N0CALL") != std::string::npos; };
    std::string log;
    EXPECT_TRUE(waitForControl(control::logBox, logged, &log)) << log;
    std::string shown;
    EXPECT_TRUE(waitForControl(control::statusLabel, [](const ControlSeen& c) { return c.text == "STANDBY"; }, &shown))
        << shown;

    x().requestClose(dialog_);
    const std::optional<int> status = waitForPelmarExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 0) << pelmarOutput();
    ASSERT_EQ(sim_->stop(SIGTERM), 0) << sim_->stderrText();
    EXPECT_EQ(lastCarrierCommand(sentCommands(sim_->logText())), "X");
    const remote::testing::RunResult decoded = runProgram(
        {"multimon-ng", "-q", "-c", "-a", "MORSE_CW", "-t", "wav", (folder_ / "on-air.wav").string()});
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    // The decoder learns the speed on the first characters and places word
    // spaces by its own measure: the letters after the warm-up are checked.
    std::string letters = decoded.output;
    std::erase(letters, ' ');
    EXPECT_NE(letters.find("CQTESTDEN0CALL"), std::string::npos) << decoded.output;
}

// On the wall clock: the frame waits for the next even minute (Windows' own
// UTC; Wine has no test clock), so this test takes up to four minutes.
TEST_F(PelmarUnderWine, AWsprFrameKeyedOnItsSlotDecodesWithWsprd) {
    SKIP_WITHOUT_TOOLS("wsprd");
    startSim({"--wav", "--tone", "1500", "--rate", "12000"});
    ASSERT_NE(startPelmar(), 0u);
    ASSERT_TRUE(pick(control::modeList, wsprPreset));
    ASSERT_TRUE(click(control::typeAhead));
    ASSERT_TRUE(type("K1ABC FN42 37"));
    ASSERT_TRUE(click(control::sendData));

    // The frame: 162 tones, the first a second into the slot; then the carrier off.
    const auto frameEnd = std::chrono::steady_clock::now() + 130s + 120s;
    std::vector<simtest::LogLine> tones;
    bool ended = false;
    std::time_t firstToneSeen = 0;  // this machine's UTC, which Wine gives the program
    while (!ended && std::chrono::steady_clock::now() < frameEnd) {
        std::this_thread::sleep_for(500ms);
        tones.clear();
        for (const simtest::LogLine& line : simtest::parseLog(sim_->logText()))
            if (simtest::isSentCommand(line) && carrierOn(line.command))
                tones.push_back(line);
            else if (simtest::isSentCommand(line) && line.command == "X" && !tones.empty())
                ended = true;
        if (!tones.empty() && firstToneSeen == 0) firstToneSeen = std::time(nullptr);
    }
    ASSERT_TRUE(ended) << sim_->logText().substr(0, 4000);
    // Each tone the encoder's symbol at the preset's spacing (11 steps), in order.
    const exciter::WsprSymbols symbols =
        *exciter::encodeWspr(*exciter::parseWsprMessage("K1ABC FN42 37").message).symbols;
    ASSERT_EQ(tones.size(), symbols.size());
    for (std::size_t i = 0; i < symbols.size(); ++i)
        EXPECT_EQ(tones[i].command, exciter::carrierOnAtShiftCommand(symbols[i] * 11)) << "tone " << i;
    // The slot the frame began in (its first tone a second in), as wsprd names its files.
    const std::time_t slotStart = (firstToneSeen - 1) / 120 * 120;
    char slot[16];
    std::strftime(slot, sizeof slot, "%y%m%d_%H%M", std::gmtime(&slotStart));

    x().requestClose(dialog_);
    ASSERT_TRUE(waitForPelmarExit()) << "still running";
    ASSERT_EQ(sim_->stop(SIGTERM), 0) << sim_->stderrText();
    // The frame ends with the carrier off and the shift reset, and nothing is keyed after it.
    const std::vector<std::string> commands = sentCommands(sim_->logText());
    const auto last =
        std::find(commands.rbegin(), commands.rend(), exciter::carrierOnAtShiftCommand(symbols.back() * 11));
    ASSERT_NE(last, commands.rend());
    const std::vector<std::string> after(last.base(), commands.end());
    ASSERT_GE(after.size(), 2u) << sim_->logText().substr(0, 4000);
    EXPECT_EQ(after[0], "X");
    EXPECT_EQ(after[1], "A00");
    EXPECT_EQ(std::count_if(after.begin(), after.end(), carrierOn), 0);
    std::optional<testing_support::WavFile> wav = testing_support::readWav((folder_ / "on-air.wav").string());
    ASSERT_TRUE(wav);
    const auto from = static_cast<std::ptrdiff_t>(std::lround((tones.front().at - 1.0) * wav->sampleRate));
    ASSERT_GE(from, 0);
    ASSERT_LT(from, static_cast<std::ptrdiff_t>(wav->samples.size()));
    std::vector<std::int16_t> twoMinutes(wav->samples.begin() + from, wav->samples.end());
    twoMinutes.resize(static_cast<std::size_t>(120 * wav->sampleRate), 0);
    const std::string cut = (folder_ / (std::string(slot) + ".wav")).string();
    ASSERT_TRUE(testing_support::writeWav(cut, twoMinutes, wav->sampleRate));
    const std::vector<testing_support::WsprDecode> decodes = testing_support::wsprd(cut, folder_.string());
    ASSERT_FALSE(decodes.empty());
    for (const testing_support::WsprDecode& d : decodes) {
        EXPECT_EQ(d.call, "K1ABC");
        EXPECT_EQ(d.locator, "FN42");
        EXPECT_EQ(d.powerDbm, 37);
    }
}

// Hamlib's NET rigctl, the client WSJT-X and loggers use on Windows, on the
// window's rigctld face: the frequency set and read back and shown in the
// dialog, the carrier keyed and switched off.
TEST_F(PelmarUnderWine, RigctlSetsAndReadsTheFrequencyAndKeysTheCarrier) {
    SKIP_WITHOUT_TOOLS("rigctl");
    startSim({});
    const int port = remote::testing::freePort(SOCK_STREAM);
    ASSERT_NE(startPelmar({"--rigctld", "127.0.0.1:" + std::to_string(port)}), 0u);
    const std::vector<std::string> rigctl{"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(port)};
    const auto run = [&rigctl](std::vector<std::string> commands) {
        std::vector<std::string> argv = rigctl;
        argv.insert(argv.end(), commands.begin(), commands.end());
        return runProgram(argv);
    };

    // The listener opens after the dialog: the first answer is waited for.
    remote::testing::RunResult r;
    const auto until = std::chrono::steady_clock::now() + patience;
    while ((r = run({"F", "136000", "f"})).status != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(250ms);
    EXPECT_EQ(r.status, 0) << r.output << pelmarOutput();
    EXPECT_NE(r.output.find("136000"), std::string::npos) << r.output;
    EXPECT_TRUE(sim_->waitForLog(" F0FAACE ")) << sim_->logText();
    std::string box;
    EXPECT_TRUE(waitForControl(control::frequencyBox,
                               [](const ControlSeen& c) { return c.text.find("136") != std::string::npos; }, &box))
        << box;

    const std::size_t before = sim_->logText().size();
    r = run({"T", "1", "t", "T", "0"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1\n"), std::string::npos) << r.output;
    EXPECT_TRUE(waitForCommand(*sim_, before, [](const std::string& c) { return c == "X"; })) << sim_->logText();
    const std::vector<std::string> keyed = sentCommands(sim_->logText(), before);
    EXPECT_EQ(keyed, (std::vector<std::string>{"T", "X"})) << sim_->logText();

    ASSERT_TRUE(chooseFileExit());
    const std::optional<int> status = waitForPelmarExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 0) << pelmarOutput();
}

// In the middle of a 9 s dash (ASK QRSS 3; FSK QRSS 10's at its shift), each
// way the program is ended switches the carrier off before it goes: the close
// box (the close request a window manager sends), Alt+F4, File > Exit, and the
// session ending (Windows shutting down or logging off: WM_QUERYENDSESSION,
// WM_ENDSESSION).
TEST_F(PelmarUnderWine, EndedMidElementEveryWayItLeavesTheCarrierOff) {
    startSim({});
    const struct {
        const char* name;
        int how;     // 0: the close box, 1: File > Exit, 2: the session's end, 3: Alt+F4
        int preset;  // ASK QRSS 3, or FSK QRSS 10, whose dash is at a shift
    } ends[] = {
        {"the close box", 0, askQrss3},
        {"Alt+F4", 3, askQrss3},
        {"File > Exit", 1, askQrss3},
        {"the session's end", 2, askQrss3},
        {"the session's end at a shift", 2, fskQrss10},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        ASSERT_NE(startPelmar(), 0u);
        ASSERT_TRUE(pick(control::modeList, end.preset));
        ASSERT_TRUE(click(control::typeAhead));
        const std::size_t before = sim_->logText().size();
        ASSERT_TRUE(type("T"));
        ASSERT_TRUE(click(control::sendData));
        ASSERT_TRUE(waitForCommand(*sim_, before, carrierOn)) << sim_->logText();

        const std::size_t keying = sim_->logText().size();
        if (end.how == 0) {
            x().requestClose(dialog_);
        } else if (end.how == 1) {
            ASSERT_TRUE(chooseFileExit());
        } else if (end.how == 3) {
            ASSERT_TRUE(x().keys(dialog_, {"alt+F4"}));
        } else {
            EXPECT_EQ(prefix().endSession(), 0);
        }
        ASSERT_TRUE(waitForPelmarExit()) << "still running";
        const std::vector<std::string> after = sentCommands(sim_->logText(), keying);
        EXPECT_FALSE(after.empty()) << sim_->logText();
        EXPECT_EQ(lastCarrierCommand(after), "X") << sim_->logText().substr(before);
        // Nothing keyed after it; a shift in force is reset after it.
        const auto x = std::find(after.rbegin(), after.rend(), "X");
        if (end.preset == fskQrss10)
            EXPECT_TRUE(x == after.rbegin() + 1 && after.back() == "A00") << sim_->logText().substr(before);
        else
            EXPECT_TRUE(x == after.rbegin() || (x == after.rbegin() + 1 && after.back() == "A00"))
                << sim_->logText().substr(before);
        EXPECT_EQ(std::count_if(after.begin(), after.end(), carrierOn), 0) << sim_->logText().substr(before);
    }
    EXPECT_EQ(sim_->stop(SIGTERM), 0) << sim_->stderrText();
}

}  // namespace
}  // namespace pelmar::wine
