// SPDX-License-Identifier: GPL-3.0-or-later
// The log's bound; see log_limit.h.
#include "exciter-sim/log_limit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "exciter-sim/simulator.h"

namespace sim {

// Sorts a log line by its command field, then lets a window of one whole second decide whether it
// is written or only counted. line() calls summarise() when the second changes and finish() calls
// it when the run ends, so counts from one second never run into the next. Entries are appended to
// the caller's vector in order; nothing here writes to a file.
LogKind logKindOf(const std::string& command) {
    if (command == "beacon") return LogKind::other;
    for (const char* note : {"power-up", "end", "line", "waterfall", "recording", "log"})
        if (command == note) return LogKind::note;
    return LogKind::command;
}

void LogLimiter::summarise(double at, std::vector<LogEntry>& out) {
    const std::uint64_t held = commands_ + noCommandBytes_ + others_;
    if (held == 0) return;
    char text[240];
    std::snprintf(text, sizeof text,
                  "more than %zu lines in the second from %lld s; not written: %llu commands, %llu bytes that fit "
                  "no command, %llu other lines",
                  perSecond_, static_cast<long long>(second_), static_cast<unsigned long long>(commands_),
                  static_cast<unsigned long long>(noCommandBytes_), static_cast<unsigned long long>(others_));
    // At the end of the second it stands for, or earlier when the run ends in it.
    const double when = std::min(at, static_cast<double>(second_ + 1));
    // A line at 7.2 s that closes second 5 gives the summary the time 6; a run that ends at 5.4 s
    // gives it 5.4.
    out.push_back({when, formatLogLine(when, "log", text)});
    commands_ = noCommandBytes_ = others_ = 0;
}

void LogLimiter::line(double at, LogKind kind, std::size_t bytes, const std::string& text, std::vector<LogEntry>& out) {
    const auto second = static_cast<std::int64_t>(std::floor(at));
    // second_ starts at -1, so a first line at 0.0 s opens second 0 with nothing to summarise.
    if (second != second_) {
        summarise(at, out);
        second_ = second;
        written_ = 0;
    }
    if (kind == LogKind::note || written_ < perSecond_) {
        if (kind != LogKind::note) ++written_;
        out.push_back({at, text});
        return;
    }
    ++heldBackTotal_;
    switch (kind) {
    case LogKind::command: ++commands_; break;
    case LogKind::noCommand: noCommandBytes_ += bytes; break;
    default: ++others_; break;
    }
}

void LogLimiter::finish(double at, std::vector<LogEntry>& out) { summarise(at, out); }

}  // namespace sim
