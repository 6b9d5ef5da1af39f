// SPDX-License-Identifier: GPL-3.0-or-later
// What pelmard logs of what the dialog shows: the port's state, the status
// label as it changes kind, the sending state, the frequency, each frame
// begun, ended or refused, and the keyed text in lines. Pure: view events in,
// log lines out; the caller serialises the calls.
#pragma once

#include <string>
#include <vector>

#include "pelmar/memory_view.h"

namespace pelmard {

// syslog's levels, which journald reads from a "<N>" before the line.
enum class Level : int { warning = 4, notice = 5, info = 6 };

struct LogLine {
    Level level = Level::info;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

class EventLines {
public:
    // Keyed text is held back until this much or the status changes.
    static constexpr std::size_t sentLineLength = 64;

    std::vector<LogLine> take(const pelmar::ViewEvent& event);
    std::vector<LogLine> flush();  // the text keyed since the last line

private:
    void status(const std::string& text, std::vector<LogLine>& lines);
    void logged(const std::string& text, std::vector<LogLine>& lines);

    std::string sent_;
    std::string statusKind_ = "STANDBY";
    std::string frequency_;
    bool inFrame_ = false;
};

}  // namespace pelmard
