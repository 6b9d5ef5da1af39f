// SPDX-License-Identifier: GPL-3.0-or-later
// Test fixture: a pseudo-terminal that stands in for the exciter. The code
// under test opens slavePath() through serial/; the fixture reads the master
// on a thread of its own, time-stamping every byte on the monotonic clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "serial/serial_port.h"

namespace testing_support {

class PtyExciter {
public:
    using Clock = std::chrono::steady_clock;
    struct Byte {
        char value;
        Clock::time_point at;
    };

    PtyExciter();   // fails the current test (ADD_FAILURE) when no pty can be had
    ~PtyExciter();

    const std::string& slavePath() const { return pty_.slavePath; }

    std::vector<Byte> received() const;
    std::string receivedText() const;
    void clearReceived();
    // Waits for `opening` to be what the line began with and forgets it, so a
    // test reads what follows; false (and nothing forgotten) when it is not.
    bool takeOpening(std::string_view opening, std::chrono::milliseconds timeout);

    // Wait until at least `count` bytes (or the text `text` somewhere) arrived.
    bool waitForBytes(std::size_t count, std::chrono::milliseconds timeout);
    bool waitForText(std::string_view text, std::chrono::milliseconds timeout);
    // True when nothing more arrives within `quiet`.
    bool staysQuiet(std::chrono::milliseconds quiet);

    void send(std::string_view bytes);  // as the exciter answering
    void pauseReading();                // stop draining the master
    void resumeReading();
    // With reading paused: fills the line with `filler` bytes from the
    // program's side (through the fixture's own slave descriptor) until it
    // takes no more, as a stalled exciter leaves it. Returns how many.
    std::size_t fillLine(char filler = '.');
    void closeMaster();                 // the device goes away; done when this returns

private:
    void readLoop();

    serial::PseudoTerminal pty_;
    int wakeFds_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Byte> bytes_;
    bool reading_ = true;
    bool stop_ = false;
    bool closeRequested_ = false;
    std::thread reader_;
};

}  // namespace testing_support
