// SPDX-License-Identifier: GPL-3.0-or-later
// What pelmard logs of the station's events: the link's state, the status as
// it changes kind (and a carrier the exciter keeps on while standing by), the sending state, the frequency the exciter holds, each
// frame begun, ended or refused, the schedule's notices and the keyed text in
// lines. Pure: typed events in, log lines out; the caller serialises the calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/station_state.h"

namespace pelmard {

// syslog's levels, which journald reads from a "<N>" before the line.
enum class Level : int { warning = 4, notice = 5, info = 6 };

struct LogLine {
    Level level = Level::info;
    std::string text;  // UTF-8
    bool operator==(const LogLine&) const = default;
};

class EventLines {
public:
    // Keyed text is held back until this much or another event.
    static constexpr std::size_t sentLineLength = 64;

    std::vector<LogLine> take(const pelmar::StationEvent& event, const pelmar::StationSnapshot& after);
    std::vector<LogLine> flush();  // the text keyed since the last line

private:
    void add(Level level, std::string text, std::vector<LogLine>& lines);

    std::string sent_;
    pelmar::StatusKind statusKind_ = pelmar::StatusKind::standby;
    pelmar::SendState send_ = pelmar::SendState::paused;
    std::string frequencyWord_;
    bool carrierSaidOn_ = false;  // "the carrier on" was logged with the standby
};

}  // namespace pelmard
