// SPDX-License-Identifier: GPL-3.0-or-later
// The log's bound: at most logLinesPerSecond lines in any second of the
// exciter's clock are written as they come; past that, the lines of that
// second are counted (commands, bytes that fit no command, other lines) and
// one summary line stands for them. Notes (start, end, the line, outputs) are
// always written. Pure: the times are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

inline constexpr std::size_t logLinesPerSecond = 200;

enum class LogKind {
    command,    // a command, or one cut short
    noCommand,  // bytes that fit no command
    other,      // the beacon's steps
    note,       // power-up, end, the line, the outputs: never held back
};

// The kind of a line by its command field; bytes that fit no command are told apart by the caller.
LogKind logKindOf(const std::string& command);

struct LogEntry {
    double at = 0;
    std::string text;  // the whole line, its line end included
};

class LogLimiter {
public:
    explicit LogLimiter(std::size_t linesPerSecond = logLinesPerSecond) : perSecond_(linesPerSecond) {}

    // A line at `at` (never earlier than the one before); `bytes` counts the
    // bytes of a noCommand line. Appends what is to be written now to `out`: a
    // summary of an earlier second that was held back, then the line itself
    // unless it is counted instead.
    void line(double at, LogKind kind, std::size_t bytes, const std::string& text, std::vector<LogEntry>& out);
    // The summary of the last second, if it was held back; at the end of the run `at`.
    void finish(double at, std::vector<LogEntry>& out);

    std::uint64_t heldBack() const { return heldBackTotal_; }

private:
    void summarise(double at, std::vector<LogEntry>& out);

    std::size_t perSecond_;
    std::int64_t second_ = -1;
    std::size_t written_ = 0;        // in second_
    std::uint64_t commands_ = 0, noCommandBytes_ = 0, others_ = 0;  // held back in second_
    std::uint64_t heldBackTotal_ = 0;
};

}  // namespace sim
