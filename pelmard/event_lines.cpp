// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for what is worth a line. A countdown ticks every second and the
// typed source stands by and transmits again for every pause in the typing:
// only a change of kind is logged. Characters come one by one, so they are
// gathered into lines; any other event ends the line first.
#include "pelmard/event_lines.h"

#include "engine/display_text.h"

namespace pelmard {
namespace {

using pelmar::EventKind;
using pelmar::StatusKind;

// Turns the station's events into log lines, keeping just enough state to leave out repeats.
// take() gets each event with the snapshot after it, compares status kind, sending state and
// frequency word with the last ones logged, and returns zero or more lines. Keyed text gathers in
// sent_ until it is long enough or another line is due. Nothing here locks, and the caller must
// call flush() after the last event or the text still held is lost.
std::string statusLine(const pelmar::StationStatus& status) {
    switch (status.kind) {
        case StatusKind::standby: return "status STANDBY";
        case StatusKind::transmit: return "status TRANSMIT";
        case StatusKind::wait: return "status WAIT" + (status.until ? " until " + pelmar::isoUtc(*status.until) : "");
        case StatusKind::refused: return "status REFUSED";
    }
    return {};
}

// Begins with its own space, so callers append it directly; an event without a slot adds nothing.
std::string slotOf(const pelmar::StationEvent& event) {
    return event.slot ? " (slot " + pelmar::isoUtc(*event.slot) + ")" : "";
}

}  // namespace

// Held text goes out first, so the log keeps the order of events: "sent: CQ" stands before the
// "frame begun" that followed it.
void EventLines::add(Level level, std::string text, std::vector<LogLine>& lines) {
    for (LogLine& l : flush()) lines.push_back(std::move(l));
    lines.push_back({level, std::move(text)});
}

std::vector<LogLine> EventLines::take(const pelmar::StationEvent& event, const pelmar::StationSnapshot& after) {
    std::vector<LogLine> lines;
    switch (event.kind) {
        case EventKind::characterKeyed:
            sent_ += event.text;
            // Tested after appending, and in bytes: 63 held and two more make one line of 65,
            // never a split event text.
            if (sent_.size() >= sentLineLength)
                for (LogLine& l : flush()) lines.push_back(std::move(l));
            break;
        case EventKind::notKeyed: add(Level::notice, "not keyed: " + event.text, lines); break;
        case EventKind::frameBegun: add(Level::notice, "frame begun" + slotOf(event) + ": " + event.text, lines); break;
        case EventKind::frameEnded:
            add(Level::notice, (event.stopped ? "frame stopped" : "frame ended") + slotOf(event), lines);
            break;
        case EventKind::idKeyed: add(Level::notice, "ID keyed: " + event.text, lines); break;
        case EventKind::refused: add(Level::warning, "refused: " + event.text, lines); break;
        case EventKind::scheduleNotice: add(Level::notice, "schedule: " + event.text, lines); break;
        case EventKind::statusChanged: {
            // A new time within the same WAIT is dropped here, before add(), so it does not cut
            // the held text either. The first standby is not logged, since statusKind_ starts as
            // that.
            if (after.status.kind == statusKind_) break;
            statusKind_ = after.status.kind;
            // Standing by with the carrier on (switched on by hand, by a client) says so.
            carrierSaidOn_ = statusKind_ == StatusKind::standby && after.carrierOn;
            add(Level::info, statusLine(after.status) + (carrierSaidOn_ ? ", the carrier on" : ""), lines);
            break;
        }
        case EventKind::carrierChanged:
            // Only a carrier announced with a standby gets its "carrier off". Each logged change
            // of status kind sets the flag anew, so switching during transmission stays out of the
            // log.
            if (carrierSaidOn_ && !after.carrierOn) {
                carrierSaidOn_ = false;
                add(Level::notice, "carrier off", lines);
            }
            break;
        case EventKind::sendingChanged:
            // Starts as paused, so the first line to appear is "sending on".
            if (after.send == send_) break;
            send_ = after.send;
            add(Level::notice, after.send == pelmar::SendState::sending ? "sending on" : "sending paused", lines);
            break;
        case EventKind::linkChanged:
            add(after.link.kind == pelmar::LinkKind::open ? Level::notice : Level::warning, "comms: " + after.link.reason,
                lines);
            break;
        case EventKind::clockChanged:
            // An empty text means the clock is synchronised again; otherwise the text is the
            // warning.
            if (event.text.empty())
                add(Level::notice, "clock: synchronised again", lines);
            else
                add(Level::warning, "clock: " + event.text, lines);
            break;
        case EventKind::frequencyChanged:
            // Compared by the word and not by the hertz, so a change that leaves the word as it
            // was logs nothing.
            if (after.frequencyWordHex == frequencyWord_) break;
            frequencyWord_ = after.frequencyWordHex;
            add(Level::notice,
                "frequency " + pelmar::frequencyText(after.frequencyHz) + ", " +
                    pelmar::hexWordText(after.frequencyWordHex),
                lines);
            break;
        // Named one by one without a default, so that a compiler can warn when a new kind is not
        // handled. These kinds leave the held text waiting.
        case EventKind::scheduleChanged:
        case EventKind::sourceChanged:
        case EventKind::indicatorChanged:
        case EventKind::presetChanged:
        case EventKind::messageChanged:
        case EventKind::typeAheadChanged:
            break;
    }
    return lines;
}

// Returns one line or none, and clears the text so that it is not logged twice.
std::vector<LogLine> EventLines::flush() {
    std::vector<LogLine> lines;
    if (!sent_.empty()) lines.push_back({Level::info, "sent: " + sent_});
    sent_.clear();
    return lines;
}

}  // namespace pelmard
