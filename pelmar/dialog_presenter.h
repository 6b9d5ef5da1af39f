// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog's presenter: turns the station's typed state, as it
// changes, into the status label's text and colour and the SEND DATA
// button's caption, and has the type-ahead box redrawn when the engine changed
// its text. The only place that knows those texts.
#pragma once

#include <string>

#include "engine/dialog_view.h"
#include "engine/station_state.h"

namespace pelmar {

// "STANDBY", "TRANSMIT", the countdown ("WAIT 01:23") or "REFUSED".
std::string statusText(const StationStatus& status);
// The caption of SEND DATA once it has been used.
std::string sendButtonText(SendState send);

class DialogPresenter final : public StationDrawing {
public:
    explicit DialogPresenter(DialogView& view) : view_(view) {}
    void draw(const StationEvent& event, const StationSnapshot& after) override;

private:
    DialogView& view_;
};

}  // namespace pelmar
