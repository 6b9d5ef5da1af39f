// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted machine for the controller's tests: keys and actions at given
// times on a manual monotonic clock that jumps to the next thing due, and the
// exciter's line on a real pty (or, without one, an in-memory line).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/serial_port.h"
#include "valdrim/device.h"

namespace valdrim_test {

using valdrim::Clock;
using valdrim::Key;
using valdrim::TimePoint;

// Thrown when the script has nothing left and the program would wait.
struct ScriptDone {};

class FakeDevice : public valdrim::Device {
public:
    explicit FakeDevice(serial::SerialPort* line = nullptr) : line_(line) {}

    // The script, by time since the start.
    void keyAt(Clock::duration at, Key key);
    void typeAt(Clock::duration at, std::string_view text);   // '\r' is Enter, '\x1b' ESC
    void actionAt(Clock::duration at, std::function<void()> action);
    // The display starts or stops showing the screen, and the program wakes.
    void showAt(Clock::duration at, bool shown);
    // Keep time running until `at` before ending the run.
    void endAt(Clock::duration at) { endAt_ = start_ + at; }

    Clock::duration elapsed() const { return clock_ - start_; }

    struct Write {
        Clock::duration at;
        std::string bytes;
    };
    const std::vector<Write>& writes() const { return writes_; }
    std::string written() const;
    // Writes from the n-th on (counting from 0) fail, as a vanished line would.
    void failWritesFrom(std::size_t n) { failFrom_ = n; }
    std::string incoming;   // the in-memory line's received characters
    // From now on the line always has more: the bytes of `pattern` over and
    // over, at one per `perByte`, as a line faster than the program would;
    // each look at the keyboard costs `perPoll` of the clock.
    void flood(std::string pattern, Clock::duration perByte, Clock::duration perPoll);
    std::size_t flooded() const { return floodRead_; }   // bytes read so far
    std::size_t lineReads() const { return lineReads_; }
    std::size_t keyLooks() const { return keyLooks_; }   // calls of nextKey so far: the program's steps

    bool shown = true;                      // false: a display too small for the screen
    std::vector<Clock::duration> presents;  // when the display was brought up to date

    TimePoint now() override { return clock_; }
    void present(const valdrim::TextScreen&) override { presents.push_back(elapsed()); }
    bool screenShown() override { return shown; }
    std::optional<Key> nextKey(TimePoint deadline, bool watchLine) override;
    bool writeLine(std::string_view bytes) override;
    std::size_t lineWaiting() override;
    std::string readLine(std::size_t maxBytes) override;

private:
    struct Entry {
        TimePoint at;
        std::optional<Key> key;
        std::function<void()> action;
        bool wakes = false;
    };
    void insert(Entry entry);

    serial::SerialPort* line_;
    TimePoint start_ = TimePoint{} + std::chrono::hours(1000);
    TimePoint clock_ = start_;
    std::optional<TimePoint> endAt_;
    std::deque<Entry> script_;
    std::vector<Write> writes_;
    std::size_t failFrom_ = static_cast<std::size_t>(-1);
    std::string received_;
    std::string floodPattern_;
    Clock::duration perByte_{};
    Clock::duration perPoll_{};
    TimePoint floodStart_{};
    std::size_t floodRead_ = 0;
    std::size_t lineReads_ = 0;
    std::size_t keyLooks_ = 0;
};

}  // namespace valdrim_test
