// SPDX-License-Identifier: GPL-3.0-or-later
// What the console needs from the machine: the monotonic clock, the keyboard,
// the exciter's serial line and a display for the screen model. The terminal
// layer implements it for real; tests implement it with a script and a manual clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "valdrim/screen/text_screen.h"

namespace valdrim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

struct Key {
    enum class Kind { character, function, other };
    Kind kind = Kind::character;
    int code = 0;   // a code page 437 byte (Enter 13, Backspace 8, ESC 27), or the F-key number

    static Key character(int c) { return {Kind::character, c}; }
    static Key function(int n) { return {Kind::function, n}; }
    static Key other() { return {Kind::other, 0}; }   // a key that no command uses
    bool is(int c) const { return kind == Kind::character && code == c; }
    bool operator==(const Key&) const = default;
};

inline constexpr int escapeKey = 27;
inline constexpr int enterKey = 13;
inline constexpr int backspaceKey = 8;

// Thrown to end the program from any depth of nested handlers; the owner of
// the terminal restores it while the stack unwinds.
struct ProgramEnd {
    int status = 0;
};

class Device {
public:
    virtual ~Device() = default;

    virtual TimePoint now() = 0;
    // Makes the display show the model (cheap when nothing changed).
    virtual void present(const TextScreen& screen) = 0;
    // False while the display cannot show the screen (a terminal too small):
    // it shows a notice instead, and the console holds the keys meanwhile.
    virtual bool screenShown() { return true; }
    // The next key pressed, waiting at most until `deadline` (not at all when it
    // has passed). With `watchLine` the wait also ends, with no key, as soon as a
    // character is waiting on the line.
    virtual std::optional<Key> nextKey(TimePoint deadline, bool watchLine) = 0;

    // One command, as one write; false when it did not reach the line.
    virtual bool writeLine(std::string_view bytes) = 0;
    virtual std::size_t lineWaiting() = 0;
    // What has arrived, at most maxBytes of it; empty when nothing could be read.
    virtual std::string readLine(std::size_t maxBytes) = 0;
};

}  // namespace valdrim
