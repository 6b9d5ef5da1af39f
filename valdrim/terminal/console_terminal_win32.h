// SPDX-License-Identifier: GPL-3.0-or-later
// The real machine under the console on Windows: the screen model shown in a
// screen buffer of its own with WriteConsoleOutputW, keys from
// ReadConsoleInputW, the exciter's line and the monotonic clock. Waits sleep
// in WaitForMultipleObjects on the console's input, the line and a wake event
// that Ctrl+C, Ctrl+Break and closing the console set.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "serial/serial_port.h"
#include "valdrim/device.h"

namespace valdrim {

class ConsoleTerminal : public Device {
public:
    // Why this process's console cannot show the screen (no console, input or
    // output redirected); nothing when it can. Touches nothing.
    static std::optional<std::string> unusableConsole();

    // Takes over the console (std::runtime_error when it cannot); the
    // destructor gives it back as it was and closes the line.
    explicit ConsoleTerminal(std::unique_ptr<serial::SerialPort> line);
    ~ConsoleTerminal() override;
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    TimePoint now() override { return Clock::now(); }
    void present(const TextScreen& screen) override;
    bool screenShown() override;
    std::optional<Key> nextKey(TimePoint deadline, bool watchLine) override;
    bool writeLine(std::string_view bytes) override;
    std::size_t lineWaiting() override;
    std::string readLine(std::size_t maxBytes) override;

private:
    struct WindowSize {
        int columns = 0, rows = 0, left = 0, top = 0;
    };
    WindowSize windowSize();
    void readConsoleInput();
    void draw(bool force);
    void checkEnding();

    std::unique_ptr<serial::SerialPort> line_;
    void* input_ = nullptr;          // the console's input handle
    void* originalOutput_ = nullptr; // the screen buffer shown before, shown again at the end
    void* buffer_ = nullptr;         // VALDRIM's own screen buffer
    unsigned long originalInputMode_ = 0;
    std::deque<Key> keys_;
    bool resized_ = false;
    bool carrierOffLost_ = false;   // an ending's carrier-off did not reach the line
    WindowSize drawnSize_;          // the window the screen was last drawn in
    const TextScreen* shown_ = nullptr;
    std::uint64_t shownVersion_ = ~std::uint64_t{0};
};

}  // namespace valdrim
