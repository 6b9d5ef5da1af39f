// SPDX-License-Identifier: GPL-3.0-or-later
// The cwdaemon protocol: one UDP datagram is one request, text to key or an
// ESC code. parse() reads a datagram; Session carries requests out on the
// Station and says what the listener must do beyond that (a tune's length,
// a reply once the text is keyed). Pure: no socket here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "remote/station.h"

namespace remote::cwdaemon {

inline constexpr std::size_t maxDatagramBytes = 4096;
inline constexpr int lowestWpm = 4;            // cwdaemon's speed range
inline constexpr int highestWpm = 60;
inline constexpr int longestTuneSeconds = 10;  // ESC c

struct Request {
    enum class Kind {
        text,            // typed into the type-ahead box
        abort,           // ESC 4
        speed,           // ESC 2 wpm
        presetSpeed,     // ESC 0
        tune,            // ESC c seconds
        replyAfterNext,  // ESC h text: "h" + text goes back once the next text is keyed
        exit,            // ESC 5
        ignored,         // any other ESC code, an empty text, a value out of range
        refused,         // over maxDatagramBytes, or bytes that are no text
    };
    Kind kind = Kind::ignored;
    std::string text;    // text: what to type; replyAfterNext: the reply
    bool echo = false;   // text: it held '^', so it goes back once keyed
    int value = 0;       // speed: wpm; tune: seconds
};

// Trailing NUL, CR and LF are not part of a request (tlf ends each with a NUL).
Request parse(std::string_view datagram);

struct Action {
    Request::Kind kind = Request::Kind::ignored;   // for the log
    std::optional<int> tuneSeconds;  // the carrier went on: off again after this long
    bool abort = false;              // replies not yet sent are dropped, a tune ends
    std::optional<std::string> replyWhenKeyed;     // with its CR LF: to the sender once the typed text is keyed
    bool exitRefused = false;        // ESC 5 from another machine
    std::optional<std::string> notice;             // for the log: text the type-ahead box did not take
};

class Session {
public:
    explicit Session(Station& station) : station_(station) {}
    Action handle(std::string_view datagram, bool fromLoopback);

private:
    Station& station_;
    std::optional<std::string> replyAfterNext_;
};

}  // namespace remote::cwdaemon
