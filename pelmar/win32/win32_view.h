// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's view of the main dialog on Win32. Every call runs on the
// window's thread through UiCalls, woken by a message posted to the dialog
// (the transmit thread waits for it, and is let go once the window closes).
// Texts are UTF-8 or Latin-1 inside, as the engine gives them, and UTF-16 at
// the controls.
#pragma once

#include <functional>
#include <string>

#include "engine/dialog_view.h"
#include "engine/type_ahead.h"
#include "engine/ui_calls.h"
#include "pelmar/dialog_presenter.h"
#include "pelmar/win32/main_window.h"

namespace pelmar::win32 {

class Win32View final : public DialogView {
public:
    Win32View(MainWindow& window, UiCalls& calls) : window_(window), calls_(calls) {}

    void setText(Control control, const std::string& text) override;
    std::string text(Control control) override;
    void setEntries(Control list, const std::vector<std::string>& entries) override;
    void selectEntry(Control list, int index) override;
    std::string selectedText(Control list) override;
    int selectedIndex(Control list) override;
    void focus(Control control) override;
    void setCaret(Control box, std::size_t position) override;
    void showCarrierIndicator(bool transmitting) override;
    void messageBox(const std::string& text, const std::string& caption) override;
    void connectTypeAhead(TypeAhead& typeAhead) override;
    void redrawTypeAhead() override;
    void updateLog(std::size_t dropFront, std::string_view append) override;
    StationDrawing* stationDrawing() override { return &presenter_; }

    // The type-ahead box's text changed (EN_CHANGE, on the window's thread):
    // what the operator did is told to the engine as one edit.
    void typeAheadEdited();

    // Called on the window's thread each time the status label is given a
    // text; set before the controller starts.
    void onStatusShown(std::function<void()> hook) { statusShown_ = std::move(hook); }

private:
    HWND item(Control control) const { return window_.item(static_cast<int>(control)); }
    void showLogEnd();

    MainWindow& window_;
    UiCalls& calls_;
    DialogPresenter presenter_{*this};
    std::function<void()> statusShown_;
    // The engine's type-ahead, what the box showed when last told or drawn
    // (UTF-8, "\n"), and the front's count it was drawn at.
    TypeAhead* typeAhead_ = nullptr;
    std::string typeAheadShown_;
    TypeAhead::Taken typeAheadSeen_ = 0;
    bool drawingTypeAhead_ = false;  // the box's changes now are the engine's, not the operator's
    std::string log_ = initialLogText;  // the log box's text as the engine gave it (UTF-8, "\n")
};

}  // namespace pelmar::win32
