// SPDX-License-Identifier: GPL-3.0-or-later
// The narrow face of the main dialog that the controller's logic talks to: a
// control's text, the two lists, the focus, the status colour, a message box,
// the log, and the type-ahead box, which shows the engine's type-ahead. The
// window implements it; tests fake it. Texts are Latin-1 but for the
// type-ahead box and the log, which are UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar {

class StationDrawing;
class TypeAhead;

// The controls the logic reads or writes, by their dialog IDs.
enum class Control : int {
    logBox = 101,
    sendButton = 116,
    modePresetCombo = 121,
    messageCombo = 124,
    statusLabel = 127,
    commsLabel = 128,
    hexWordLabel = 129,
    typeAheadBox = 132,
    rangeLabel = 133,
    frequencyBox = 108,
};

inline constexpr const char* initialLogText = "Transmission log...";

// Both threads call these, and the link's own thread sets the comms label
// when a pending carrier-off goes out. An implementation may make a caller
// wait for the window's own thread, but must never call back into the
// controller: the controller holds none of its locks while it calls here. Controller::shutdown()
// joins the transmit thread from the window's thread, so once the window is
// closing such a wait must give up (drop the update) instead of blocking.
class DialogView {
public:
    virtual ~DialogView() = default;

    virtual void setText(Control control, const std::string& text) = 0;
    virtual std::string text(Control control) = 0;

    virtual void setEntries(Control list, const std::vector<std::string>& entries) = 0;
    virtual void selectEntry(Control list, int index) = 0;
    virtual std::string selectedText(Control list) = 0;   // empty when nothing is selected
    virtual int selectedIndex(Control list) = 0;          // -1 when nothing is selected

    virtual void focus(Control control) = 0;
    // Puts the caret of a box at `position` (both ends of the selection) and scrolls it into view.
    virtual void setCaret(Control box, std::size_t position) = 0;
    // The status label's colour follows the carrier indicator; repaint it now or at its next paint.
    virtual void showCarrierIndicator(bool transmitting) = 0;
    virtual void messageBox(const std::string& text, const std::string& caption) = 0;

    // The type-ahead box, where there is one, shows `typeAhead` and reports
    // every edit of the operator's to it as an operation (TypeAhead::insert,
    // erase), at the positions it showed after drawing TypeAhead::Taken; told
    // once, before the threads start. A view with no box ignores it.
    virtual void connectTypeAhead(TypeAhead& /*typeAhead*/) {}
    // The engine changed the type-ahead (a take, a put-back, a client's text):
    // the box comes into step (TypeAhead::stepFrom), keeping the operator's
    // caret and selection where the text they stand in stays.
    virtual void redrawTypeAhead() {}

    // Drops `dropFront` characters from the front of the log box, appends
    // `append` (UTF-8), and scrolls so the third line from the end is the first shown.
    virtual void updateLog(std::size_t dropFront, std::string_view append) = 0;

    // What draws the station's state (status, its colour, the button) on this
    // view: the window's presenter; none for a view that shows no status.
    virtual StationDrawing* stationDrawing() { return nullptr; }
};

}  // namespace pelmar
