// SPDX-License-Identifier: GPL-3.0-or-later
// One controller run for a test: the fake machine, the console, the
// controller with a 20 MHz clock on port 1, and the exciter's line on a pty
// from the fixture, so every command is checked as the bytes that crossed it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "serial/serial_port.h"
#include "tests/support/pty_exciter.h"
#include "tests/valdrim/fake_device.h"
#include "valdrim/console.h"
#include "valdrim/controller.h"

namespace valdrim_test {

using namespace std::chrono_literals;
using valdrim::Key;

inline valdrim::DosControllerState testState(std::string port = "1", float clockHz = 20000000.0f) {
    valdrim::DosControllerState s;
    s.portName = std::move(port);
    s.baudRate = "9600";
    s.clockHz = clockHz;
    s.hzPerStep = exciter::dos::hzPerStep(clockHz);
    return s;
}

struct PtyLine {
    testing_support::PtyExciter exciter;
    serial::SerialPort port;
    PtyLine() {
        EXPECT_EQ(port.open(exciter.slavePath()), serial::OpenStatus::ok);
        port.setRaw8N1();
    }
    // Blocks (in real time, bounded) until the exciter's bytes reached our side.
    void reply(std::string_view bytes) {
        exciter.send(bytes);
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (port.bytesWaiting() < bytes.size() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(2ms);
    }
};

struct Session {
    explicit Session(valdrim::DosControllerState state = testState(), bool withPty = true)
        : pty(withPty ? std::make_unique<PtyLine>() : nullptr),
          device(pty ? &pty->port : nullptr),
          console(device),
          controller(console, std::move(state)) {}

    // Runs the program until the script is done or the program ends.
    void run() {
        try {
            controller.run();
        } catch (const ScriptDone&) {
        } catch (const valdrim::ProgramEnd& end) {
            ended = true;
            status = end.status;
        }
    }

    // What crossed the pty, once everything the program wrote has arrived.
    std::string onLine() {
        const std::string expected = device.written();
        if (!pty) return expected;
        pty->exciter.waitForBytes(expected.size(), 30000ms);
        return pty->exciter.receivedText();
    }

    valdrim::TextScreen& screen() { return console.screen(); }
    std::string text(int row, int column, int length) { return screen().text(row, column, length); }
    std::string row(int r) { return screen().rowText(r); }
    std::string rowTrimmed(int r) {
        std::string s = row(r);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    std::unique_ptr<PtyLine> pty;
    FakeDevice device;
    valdrim::Console console;
    valdrim::Controller controller;
    bool ended = false;
    int status = -1;
};

inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

}  // namespace valdrim_test
