// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for what is worth a line. A countdown ticks every second and the
// typed source says "TRANSMIT" for every character: only a change of kind is
// logged. A frame is logged whole by the transmit thread; characters one by
// one, so they are gathered into lines.
#include "pelmard/event_lines.h"

#include "pelmar/exciter_link.h"

namespace pelmard {
namespace {

using pelmar::Control;
using pelmar::ViewEvent;

constexpr const char* refusalStart = "[not sent: ";

std::string kindOf(const std::string& status) { return status.rfind("WAIT ", 0) == 0 ? "WAIT" : status; }

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::vector<LogLine> EventLines::take(const ViewEvent& event) {
    std::vector<LogLine> lines;
    switch (event.kind) {
        case ViewEvent::Kind::log:
            logged(event.text, lines);
            break;
        case ViewEvent::Kind::messageBox:
            // The re-connect's failure is the daemon's to report, once, not at every try.
            if (event.text != pelmar::reconnectFailureText) lines.push_back({Level::warning, "message: " + event.text});
            break;
        case ViewEvent::Kind::text:
            switch (event.control) {
                case Control::statusLabel: status(event.text, lines); break;
                case Control::commsLabel:
                    lines.push_back({event.text == pelmar::commsFailureText ? Level::warning : Level::notice,
                                     "comms: " + event.text});
                    break;
                case Control::sendButton:
                    if (event.text == "Sending data") lines.push_back({Level::notice, "sending on"});
                    if (event.text == "Paused data") lines.push_back({Level::notice, "sending paused"});
                    break;
                case Control::frequencyBox: frequency_ = event.text; break;
                case Control::hexWordLabel:
                    lines.push_back({Level::notice, "frequency " + frequency_ + ", " + event.text});
                    break;
                default: break;
            }
            break;
    }
    return lines;
}

std::vector<LogLine> EventLines::flush() {
    std::vector<LogLine> lines;
    if (!sent_.empty()) lines.push_back({Level::info, "sent: " + sent_});
    sent_.clear();
    return lines;
}

void EventLines::status(const std::string& text, std::vector<LogLine>& lines) {
    const std::string kind = kindOf(text);
    if (kind == statusKind_) return;
    statusKind_ = kind;
    for (LogLine& l : flush()) lines.push_back(std::move(l));
    if (inFrame_) {
        inFrame_ = false;
        lines.push_back({Level::notice, "frame ended"});
    }
    lines.push_back({Level::info, "status " + text});
}

void EventLines::logged(const std::string& text, std::vector<LogLine>& lines) {
    if (text.size() == 1) {  // a character taken for keying
        sent_ += text;
        if (sent_.size() >= sentLineLength)
            for (LogLine& l : flush()) lines.push_back(std::move(l));
        return;
    }
    for (LogLine& l : flush()) lines.push_back(std::move(l));
    if (text.rfind(refusalStart, 0) == 0) {
        std::string reason = trimmed(text.substr(std::string(refusalStart).size()));
        if (!reason.empty() && reason.back() == ']') reason.pop_back();
        lines.push_back({Level::warning, "frame refused: " + reason});
    } else if (!text.empty()) {
        inFrame_ = true;
        lines.push_back({Level::notice, "frame begun: " + trimmed(text)});
    }
}

}  // namespace pelmard
