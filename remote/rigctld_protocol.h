// SPDX-License-Identifier: GPL-3.0-or-later
// Hamlib's rigctld protocol as one client's session: bytes in, answers out.
// Lines are framed and bounded here, each request found in the command table
// (rigctld_commands.h) and answered in rigctld's normal or extended form.
// Pure: the listener moves the bytes and carries out what Output says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "remote/station.h"

namespace remote::rigctld {

inline constexpr std::size_t maxLineBytes = 4096;

// Hamlib's error numbers, as "RPRT -n" carries them.
enum Error : int {
    ok = 0,
    invalidParameter = 1,   // RIG_EINVAL
    protocolError = 8,      // RIG_EPROTO
    rejected = 9,           // RIG_ERJCTED: text the type-ahead box had no room for, none of it taken
    truncated = 10,         // RIG_ETRUNC: only the front of the text taken, the rest not
    notAvailable = 11,      // RIG_ENAVAIL
};

struct Output {
    enum class Carrier { unchanged, switchedOn, switchedOff };

    std::string reply;                      // to send, in order
    Carrier carrier = Carrier::unchanged;   // the last T of these requests
    bool waiting = false;                   // a \wait_morse holds the rest until typedTextKeyed()
    bool close = false;                     // q: end the connection once the reply is sent
    std::vector<std::string> notices;       // for the log, one event each: what a request could not do

    void add(Output&& later);
};

class Session {
public:
    explicit Session(Station& station) : station_(station) {}

    // Bytes as they arrived; every complete line is answered unless a
    // \wait_morse holds them. A line over maxLineBytes is refused as a whole.
    Output receive(std::string_view bytes);
    // The typed text has been keyed: the waiting request is answered, then
    // whatever arrived meanwhile.
    Output typedTextKeyed();

    bool waiting() const { return waiting_; }
    std::size_t buffered() const { return buffer_.size(); }

    // One request line with no framing (the table's entry point; a
    // \wait_morse in it answers at once).
    static std::string answerLine(Station& station, std::string_view line);

private:
    void runLine(std::string_view line, Output& out);
    Output runBuffered();

    Station& station_;
    std::string buffer_;        // bytes after the last complete line
    bool discarding_ = false;   // inside a line already refused as too long
    bool waiting_ = false;
    std::string heldReply_;     // the waiting request's answer
    std::string heldRest_;      // the rest of its line
    bool chkVfoSeen_ = false;   // Hamlib 4 asks \chk_vfo first, then reads \dump_state's settings
    bool closed_ = false;
    int refusedWhileWaiting_ = 0;  // lines over the bound that came while waiting
};

}  // namespace remote::rigctld
