// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the status label and the button, and which change draws what.
#include "pelmar/dialog_presenter.h"

namespace pelmar {

// The countdown is passed through as the status carries it, so its format is settled before it
// gets here.
std::string statusText(const StationStatus& status) {
    switch (status.kind) {
        case StatusKind::standby: return "STANDBY";
        case StatusKind::transmit: return "TRANSMIT";
        case StatusKind::wait: return status.countdown;
        case StatusKind::refused: return "REFUSED";
    }
    // Reached only by a kind not listed above, which would blank the label.
    return {};
}

// Any state other than sending reads as paused, including one added later.
std::string sendButtonText(SendState send) { return send == SendState::sending ? "Sending data" : "Paused data"; }

// The event only selects the control; the value drawn comes from `after`, so drawing the same
// event twice gives the same result.
void DialogPresenter::draw(const StationEvent& event, const StationSnapshot& after) {
    switch (event.kind) {
        case EventKind::statusChanged: view_.setText(Control::statusLabel, statusText(after.status)); break;
        case EventKind::indicatorChanged: view_.showCarrierIndicator(after.indicator); break;
        case EventKind::sendingChanged: view_.setText(Control::sendButton, sendButtonText(after.send)); break;
        case EventKind::typeAheadChanged: view_.redrawTypeAhead(); break;
        default: break;
    }
}

}  // namespace pelmar
