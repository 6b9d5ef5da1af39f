// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter's receiver: the serial byte stream cut into commands, the way
// the device reads it. A pure state machine fed chunks of bytes with their
// arrival time; it never looks at a clock and never stops listening.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "exciter-sim/line_clock.h"

namespace sim {

// Longest beacon load, the "B" included.
inline constexpr std::size_t maxBeaconLoadLength = 120;
// A beacon load with no byte for this long is taken as ended: the download
// paces its characters, but a load without its end mark has no other end.
inline constexpr double beaconLoadIdleSeconds = 5.0;
// Bytes that fit no command are reported in runs of at most this many.
inline constexpr std::size_t maxGarbageRun = 64;

struct ReaderEvent {
    enum class Kind {
        command,   // a whole command: "T", "X", "S", "R", "A05", "TA05", "F0FB98C", "K0006", "M1", "B..."
        garbage,   // bytes that fit no command, skipped
        cutShort,  // a command whose arguments were interrupted by a byte that cannot be one
    };
    // How a beacon load ended.
    enum class LoadEnd { none, endMark, full, idle };

    Kind kind = Kind::command;
    std::string text;  // the bytes as they stood on the line
    double at = 0;     // the byte that completed the event came off the line
    LoadEnd loadEnd = LoadEnd::none;
    double lineWait = 0;  // how long its first byte queued behind earlier bytes still on the wire
};

class StreamReader {
public:
    // With a baud rate, each byte counts from when the line would have carried
    // it through (LineClock); with 0, from its arrival.
    explicit StreamReader(double loadIdleSeconds = beaconLoadIdleSeconds, double baud = 0)
        : loadIdleSeconds_(loadIdleSeconds), line_(baud) {}

    // Takes a chunk of bytes that arrived together at time `at` and appends
    // what it completes to `out`. A "T" is joined to an "A" that follows it in
    // the same chunk ("TA05", one write of the Windows controller).
    void feed(std::string_view bytes, double at, std::vector<ReaderEvent>& out);

    // When the line has carried every byte fed so far.
    double lineBusyUntil() const { return line_.busyUntil(); }
    double byteSeconds() const { return line_.byteSeconds(); }

    // Ends a beacon load that has had no byte for the idle time.
    void expire(double now, std::vector<ReaderEvent>& out);

    // When expire() next has something to do; negative when never.
    double deadline() const;

    // Bytes held for a command still incomplete (bounded by maxBeaconLoadLength).
    std::size_t pendingBytes() const {
        return (state_ == State::idle || state_ == State::beaconLoad ? 0 : partial_.size()) + load_.size() +
               garbage_.size();
    }

private:
    enum class State { idle, afterT, arguments, beaconLoad };

    void take(char byte, double at, std::vector<ReaderEvent>& out);
    void startCommand(char byte, double at, std::vector<ReaderEvent>& out);
    void emit(ReaderEvent::Kind kind, std::string text, double at, std::vector<ReaderEvent>& out,
              ReaderEvent::LoadEnd end = ReaderEvent::LoadEnd::none, double lineWait = 0);
    void emitPendingT(std::vector<ReaderEvent>& out);
    void flushGarbage(std::vector<ReaderEvent>& out);
    void addGarbage(char byte, double at, std::vector<ReaderEvent>& out);
    void endLoad(double at, std::vector<ReaderEvent>& out, ReaderEvent::LoadEnd end);

    double loadIdleSeconds_;
    LineClock line_;
    double byteWait_ = 0;       // the line wait of the byte being taken
    double commandWait_ = 0;    // ... of the first byte of the command being read
    double tAt_ = 0;            // when a "T" waiting for its "A" came off the line
    double loadWait_ = 0;       // the line wait of a load's "B"
    State state_ = State::idle;
    std::string partial_;       // the command being read, its letter first
    std::string load_;          // the beacon load under way, "B" first
    bool loading_ = false;      // a load is open (a command inside it may be being read)
    std::size_t argumentsLeft_ = 0;
    bool joinedToT_ = false;    // the "A" being read follows a "T" of the same chunk
    double lastByteAt_ = 0;
    std::string garbage_;
    double garbageAt_ = 0;
    double garbageWait_ = 0;
};

// Argument characters that follow each fixed-length command letter; -1 for a
// byte that starts no fixed-length command ("B" has its own rule).
int argumentCount(char letter);
bool isHexDigit(char c);

}  // namespace sim
