// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog on FLTK: the menu bar and the controls of the dialog
// layout, in its colours, with Tab through the tab stops in creation order.
// Every control and menu command goes to a handler given by the program;
// the close box and File > Exit both run `exit`, Esc runs nothing.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>

#include <functional>
#include <vector>

#include "pelmar/dialog_layout.h"
#include "pelmar/fltk/widgets.h"

namespace pelmar::fltk {

struct DialogHandlers {
    // Controls.
    std::function<void()> setFrequency, modePreset, messageList, resetMode, selectMessage, selectKeyboard, carrierOn,
        carrierOff, sendData, commsLabel;
    std::function<void(int delta)> frequencySpin;
    // Menu commands; `exit` is also the close box.
    std::function<void()> exit, editSetupFile, viewSetupFile, modeParameters, help, about;
};

class MainDialog : public Fl_Double_Window {
public:
    explicit MainDialog(DialogHandlers handlers);
    int handle(int event) override;

    // The status label's colour for the carrier indicator.
    void showCarrierIndicator(bool transmitting);

    FrequencyInput* frequencyBox = nullptr;
    TextLabel* hexWordLabel = nullptr;
    TextLabel* rangeLabel = nullptr;
    TextLabel* statusLabel = nullptr;
    TextLabel* commsLabel = nullptr;
    DropDownList* modePresetCombo = nullptr;
    DropDownList* messageCombo = nullptr;
    Fl_Button* sendButton = nullptr;
    LogBox* logBox = nullptr;
    TypeAheadBox* typeAheadBox = nullptr;

private:
    void buildMenu();
    void buildControls();
    Fl_Widget* buildControl(const layout::ControlSpec& entry);
    void moveFocus(int direction);

    DialogHandlers handlers_;
    Fl_Menu_Bar menuBar_;
    std::vector<Fl_Widget*> tabStops_;    // in creation order
};

}  // namespace pelmar::fltk
