// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's view of the main dialog on FLTK. Every call runs on the
// window's thread through UiCalls (the transmit thread waits for it, and is
// let go once the window closes); texts cross between the engine's Latin-1
// and FLTK's UTF-8 here, but for the type-ahead box and the log, which the
// engine takes and gives in UTF-8. The type-ahead box's edits go to the
// engine's type-ahead as they are made, and the box is redrawn from it.
#pragma once

#include <atomic>
#include <functional>

#include "pelmar/dialog_presenter.h"
#include "engine/dialog_view.h"
#include "engine/type_ahead.h"
#include "pelmar/fltk/main_dialog.h"
#include "engine/ui_calls.h"

namespace pelmar::fltk {

std::string latin1ToUtf8(const std::string& latin1);
std::string utf8ToLatin1(const std::string& utf8);   // beyond Latin-1: "?"

class FltkView final : public DialogView {
public:
    FltkView(MainDialog& dialog, UiCalls& calls) : dialog_(dialog), calls_(calls) {}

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

    // The display is gone: from now on no call reaches the toolkit, from any thread.
    void detach() { detached_ = true; }
    // Called on the window's thread each time the status label is given a
    // text, once it shows it; set before the controller starts.
    void onStatusShown(std::function<void()> hook) { statusShown_ = std::move(hook); }

private:
    bool onWindow(const std::function<void()>& call) { return !detached_ && calls_.run(call); }
    Fl_Widget* widget(Control control);
    DropDownList* list(Control control);

    MainDialog& dialog_;
    UiCalls& calls_;
    DialogPresenter presenter_{*this};
    std::atomic<bool> detached_{false};
    std::function<void()> statusShown_;
    // The window's thread's: the engine's type-ahead and the state of it the box drew last.
    TypeAhead* typeAhead_ = nullptr;
    TypeAhead::Taken typeAheadSeen_ = 0;
};

}  // namespace pelmar::fltk
