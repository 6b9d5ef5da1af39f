// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit thread's test fixture over a pseudo-terminal in real time:
// the setup file with its presets and messages, the bytes a text keys as,
// and a controller with its thread started on the pty.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "fake_view.h"
#include "engine/controller.h"
#include "setup_fixture.h"
#include "tests/support/pty_exciter.h"

namespace pelmar::testing {

using Steady = std::chrono::steady_clock;

inline constexpr auto patience = std::chrono::seconds(30);  // only a guard against a hang: the machine may be loaded

// Presets: 0 fast ASK, 1 slower ASK, 2 very slow ASK, 3 fast MFSK, 4 ASK at
// the shortest element. Messages: HI, ET, an empty one, then `lastMessage`.
inline std::string threadSetupText(const std::string& port, const std::string& lastMessage = "E") {
    return port + "\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
           "ASK fast,0,5,0.02\r\nASK slow,0,5,0.3\r\nASK very slow,0,5,100\r\nMFSK fast,4,5,0.01\r\n"
           "ASK 2 ms,0,5,0.002\r\np5,0,0,0.1\r\np6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\np9,0,0,0.1\r\n"
           "HI\r\nET\r\n\r\n" + lastMessage + "\r\n";
}

// The bytes a run of characters puts on the line: the thread's "T", then the keying.
inline std::string lineFor(const std::string& text, KeyingParameters params, CharacterKeyer keyer = {}) {
    std::string line;
    for (unsigned char c : text) {
        line += "T";
        for (const KeyingStep& step : scheduleCharacter(keyer, c < 32 ? 32 : c, params))
            if (step.kind == KeyingStep::Kind::command) line += step.command;
    }
    return line;
}

inline KeyingParameters preset(double mode, double seconds) {
    KeyingParameters p;
    p.keyingMode = mode;
    p.elementSeconds = seconds;
    p.shiftSteps = 5;
    p.shiftHex = "05";
    return p;
}

// What every open of the link writes first: the exciter in a known state.
inline constexpr const char* openingBytes = "XA00";

class TransmitThreadTest : public ::testing::Test {
protected:
    explicit TransmitThreadTest(std::string port = {}) : file_("thread") {
        file_.write(threadSetupText(port.empty() ? exciter_.slavePath() : port));
    }
    void start(int presetIndex, std::chrono::milliseconds closeWait = std::chrono::milliseconds(0)) {
        controller_ = std::make_unique<Controller>(view_, clock_, clockSync_, makeSerialLinkPort(),
                                                   ControllerOptions{file_.path(), closeWait});
        controller_->startTransmitThread();
        controller_->initialiseDialog();
        // The open's own carrier-off and unshift; the tests read what follows.
        if (controller_->linkOpen() && file_.path().size()) {
            EXPECT_TRUE(exciter_.waitForText(openingBytes, patience));
            EXPECT_EQ(exciter_.receivedText(), openingBytes);
            exciter_.clearReceived();
        }
        view_.selectEntry(Control::modePresetCombo, presetIndex);
        controller_->onModePreset();
    }
    bool logReads(const std::string& text) {
        return view_.waitForText(Control::logBox, text, patience);
    }
    bool logStartsWith(const std::string& prefix) {
        return view_.waitForTextMatching(
            Control::logBox, [&](const std::string& log) { return log.rfind(prefix, 0) == 0; }, patience);
    }
    // Waits until the line holds `count` bytes and returns the first `count` of them.
    std::string firstBytes(std::size_t count) {
        EXPECT_TRUE(exciter_.waitForBytes(count, patience));
        return exciter_.receivedText().substr(0, count);
    }

    testing_support::PtyExciter exciter_;
    testing::SetupFileFixture file_;
    FakeView view_;
    SystemUtcClock clock_;
    FixedClockSync clockSync_{{true, true, 0.001}};
    std::unique_ptr<Controller> controller_;
};

}  // namespace pelmar::testing
