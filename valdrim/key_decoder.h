// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard's bytes as keys. Function keys are read in the encodings of
// xterm, vt220, rxvt and the Linux console whatever TERM says; every other
// escape sequence becomes one ignorable key, and only an ESC that nothing
// follows within the escape delay is the ESC key. Pure: the terminal layer
// feeds the bytes with the time they came and asks when to look again.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "valdrim/device.h"

namespace valdrim {

// Long enough for the bytes of one key split over a slow ssh link; an ESC
// on its own takes this long to act.
inline constexpr auto escapeDelay = std::chrono::milliseconds(500);

class KeyDecoder {
public:
    // Text bytes are UTF-8; a single-byte locale passes the characters of its
    // bytes 128 to 255 instead (0 for a byte that stands for none).
    explicit KeyDecoder(Clock::duration delay = escapeDelay) : delay_(delay) {}
    KeyDecoder(Clock::duration delay, const std::array<char32_t, 128>& highHalf)
        : delay_(delay), utf8_(false), highHalf_(highHalf) {}

    void feed(std::string_view bytes, TimePoint at);
    // The next key complete at `now`: a sequence still open waits for the
    // delay to pass after its last byte, then counts as what it is so far.
    std::optional<Key> next(TimePoint now);
    // When next() may give a key without more bytes; max when nothing waits.
    TimePoint deadline() const;

private:
    struct Parsed {
        enum Kind { key, ignored, incomplete } kind;
        std::size_t length = 0;
        Key value{};
    };
    Parsed parse(std::string_view bytes) const;
    Parsed parseEscape(std::string_view bytes) const;
    Parsed parseText(std::string_view bytes) const;

    Clock::duration delay_;
    bool utf8_ = true;
    std::array<char32_t, 128> highHalf_{};
    std::string pending_;
    TimePoint lastByte_{};
};

}  // namespace valdrim
