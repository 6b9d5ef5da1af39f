// SPDX-License-Identifier: GPL-3.0-or-later
// Building the main dialog from its layout table, and its routing: each
// control's handler, the menu's commands, the close box, Esc and Tab.
#include "pelmar/fltk/main_dialog.h"

#include <FL/Fl.H>

#include <cstdint>

#include "engine/controller.h"

namespace pelmar::fltk {
namespace {

using layout::Kind;

// Menu command IDs, as the dialog's own.
enum MenuId : std::intptr_t { exitId = 138, editId = 141, viewId = 142, modeId = 140, helpId = 136, aboutId = 137 };

// A template, so labelfont and labelsize are looked up on the widget's own type. They are not
// virtual in FLTK, and through an Fl_Widget pointer a class's own version would be passed over.
template <typename Widget>
void fonts(Widget* w) {
    w->labelfont(FL_HELVETICA);
    w->labelsize(layout::dialogFontPx);
}

void colour(Fl_Widget* w, int id) {
    if (auto c = controlColours(id, false)) {
        w->labelcolor(toFl(c->text));
        w->color(toFl(c->background));
    }
}

}  // namespace

// The window becomes FLTK's current group as its base is constructed, so the menu bar member and
// the widgets created before end() become its children without an explicit add. The layout's 476
// by 333 pixels are the client area; the menu bar's 20 on top make the window 353 high.
MainDialog::MainDialog(DialogHandlers handlers)
    : Fl_Double_Window(layout::pixels(layout::dialogUnits).w,
                       layout::pixels(layout::dialogUnits).h + layout::menuBarHeight, dialogCaption),
      handlers_(std::move(handlers)),
      menuBar_(0, 0, layout::pixels(layout::dialogUnits).w, layout::menuBarHeight) {
    color(toFl(dialogBackground));
    buildMenu();
    buildControls();
    end();
    // Centred on the screen; no resizable() child: the border does not resize it.
    position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
    callback(
        [](Fl_Widget* window, void*) {
            // Esc reaches a window's callback as an unused shortcut: it does nothing here.
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
            // This callback replaces FLTK's default one, which hides the window, so what the close
            // box does is left wholly to the exit handler.
            static_cast<MainDialog*>(window)->handlers_.exit();
        },
        nullptr);
}

void MainDialog::buildMenu() {
    menuBar_.textfont(FL_HELVETICA);
    menuBar_.textsize(layout::dialogFontPx);
    menuBar_.box(FL_FLAT_BOX);
    // Captures nothing, so it converts to the plain function pointer FLTK wants. The dialog is
    // found through the bar's window, and the command's number travels in the user data pointer,
    // packed by the id lambda below.
    auto command = [](Fl_Widget* bar, void* id) {
        MainDialog& dialog = *static_cast<MainDialog*>(bar->window());
        const DialogHandlers& h = dialog.handlers_;
        switch (reinterpret_cast<std::intptr_t>(id)) {
            case exitId: h.exit(); break;
            case editId: h.editSetupFile(); break;
            case viewId: h.viewSetupFile(); break;
            case modeId: h.modeParameters(); break;
            case helpId: h.help(); break;
            case aboutId: h.about(); break;
        }
    };
    auto id = [](MenuId i) { return reinterpret_cast<void*>(i); };
    // FLTK opens a pop-up on Alt and its underlined letter, but runs a command
    // on the bar itself only by a shortcut of its own: the same Alt and letter.
    menuBar_.add("&File/&Exit", 0, command, id(exitId));
    menuBar_.add("&Edit setup file", FL_ALT + 'e', command, id(editId));
    menuBar_.add("&View setup file", FL_ALT + 'v', command, id(viewId));
    menuBar_.add("&Mode parameters", FL_ALT + 'm', command, id(modeId));
    menuBar_.add("&Help", FL_ALT + 'h', command, id(helpId));
    menuBar_.add("&About", FL_ALT + 'a', command, id(aboutId));
}

void MainDialog::buildControls() {
    for (const layout::ControlSpec& entry : layout::controls) {
        Fl_Widget* w = buildControl(entry);
        if (entry.style & layout::tabStop) tabStops_.push_back(w);
    }
    frequencyBox->onStep = [this](int delta) { handlers_.frequencySpin(delta); };
    modePresetCombo->onCommand = [this] { handlers_.modePreset(); };
    messageCombo->onCommand = [this] { if (handlers_.messageList) handlers_.messageList(); };
    commsLabel->onActivate([this] { handlers_.commsLabel(); });
}

Fl_Widget* MainDialog::buildControl(const layout::ControlSpec& entry) {
    // For the frequency box, units {85, 12, 65, 14} become 128, 20, 98 by 23 pixels. Taking 16 off
    // the width for the arrows and adding 20 for the menu bar gives x 128, y 40, 82 by 23, and the
    // arrows start at x 210.
    const layout::Rect r = layout::place(entry);
    // Returns the address of a member of handlers_, which the button keeps as its user data, so
    // handlers_ must stay in place as long as the buttons live. A button added to the table needs
    // a case here, because the button callback calls through the pointer without checking it.
    auto buttonHandler = [this](int id) -> std::function<void()>* {
        switch (id) {
            case 120: return &handlers_.setFrequency;
            case 135: return &handlers_.resetMode;
            case 103: return &handlers_.selectMessage;
            case 125: return &handlers_.carrierOn;
            case 126: return &handlers_.carrierOff;
            case 116: return &handlers_.sendData;
            case 134: return &handlers_.selectKeyboard;
            default: return nullptr;
        }
    };
    switch (entry.kind) {
        case Kind::frame: {
            // FLTK keeps the caption's pointer without copying the text. That suits the table,
            // whose captions are string literals and last for the whole run.
            auto* frame = new GroupFrame(r.x, r.y, r.w, r.h, entry.caption);
            fonts(frame);
            colour(frame, -1);
            return frame;
        }
        case Kind::label: {
            auto* label = new TextLabel(r.x, r.y, r.w, r.h, entry.caption);
            fonts(label);
            colour(label, entry.id);
            if (entry.id == 129) hexWordLabel = label;
            if (entry.id == 133) rangeLabel = label;
            if (entry.id == 127) {
                statusLabel = label;
                label->shrinkToFit();
            }
            if (entry.id == 128) {
                commsLabel = label;
                label->oneLine();  // a /dev/serial/by-id/ name is far wider than the label
            }
            return label;
        }
        case Kind::box: {
            if (entry.id == 108) {
                frequencyBox = new FrequencyInput(r.x, r.y, r.w, r.h);
                frequencyBox->textsize(layout::dialogFontPx);
                colour(frequencyBox, 108);
                // colour() sets the label colour, but an input draws its contents in its text
                // colour, so that is copied across. The log box below needs the same.
                frequencyBox->textcolor(frequencyBox->labelcolor());
                return frequencyBox;
            }
            if (entry.id == 101) {
                logBox = new LogBox(r.x, r.y, r.w, r.h, entry.caption);
                logBox->textfont(FL_HELVETICA);
                logBox->textsize(layout::dialogFontPx);
                colour(logBox, 101);
                logBox->textcolor(logBox->labelcolor());
                return logBox;
            }
            // Box entries other than 108 and 101 end up here. The table has one, 132; a further
            // box would need its own test above, or it would take over typeAheadBox.
            typeAheadBox = new TypeAheadBox(r.x, r.y, r.w, r.h);
            typeAheadBox->textfont(FL_HELVETICA);
            typeAheadBox->textsize(layout::dialogFontPx);
            return typeAheadBox;
        }
        case Kind::button: {
            Fl_Button* button = (entry.style & layout::defaultButton) ? new DefaultButton(r.x, r.y, r.w, r.h, entry.caption)
                                                                     : new PushButton(r.x, r.y, r.w, r.h, entry.caption);
            fonts(button);
            // The lambda can capture nothing, as FLTK takes a plain function pointer, so the
            // handler's address comes in as the argument. The function is looked up at the click,
            // not copied now.
            button->callback([](Fl_Widget*, void* handler) { (*static_cast<std::function<void()>*>(handler))(); },
                             buttonHandler(entry.id));
            if (entry.id == 116) sendButton = button;
            return button;
        }
        case Kind::spin: {
            auto* arrows = new SpinArrows(r.x, r.y, r.w, r.h);
            arrows->onStep = [this](int delta) { handlers_.frequencySpin(delta); };
            return arrows;
        }
        case Kind::list: {
            auto* list = new DropDownList(r.x, r.y, r.w, r.h);
            fonts(list);
            list->textsize(layout::dialogFontPx);
            if (entry.id == 121) modePresetCombo = list;
            if (entry.id == 124) messageCombo = list;
            return list;
        }
    }
    // Reached only with a kind outside the enumeration, since the cases above all return.
    return nullptr;
}

void MainDialog::showCarrierIndicator(bool transmitting) {
    if (auto c = controlColours(127, transmitting)) statusLabel->colours(c->text, c->background);
}

void MainDialog::moveFocus(int direction) {
    if (tabStops_.empty()) return;
    const int count = static_cast<int>(tabStops_.size());
    // Stays -1 when the focus is on something that is not a Tab stop, such as the message list.
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (tabStops_[i] == Fl::focus()) at = i;
    // Tries the stops one after another until one accepts the focus, passing over those that
    // refuse it. The last step comes back to the starting stop, so the loop ends even if they all
    // refuse.
    for (int step = 1; step <= count; ++step) {
        // Without a starting stop, forward begins at the first and backward at the last. Otherwise
        // the index wraps; count is added because % keeps the minus sign in C++. From stop 0
        // backward with 7 stops, -1 % 7 is -1, plus 7 is 6, the last stop.
        int next = at < 0 ? (direction > 0 ? step - 1 : count - step) : ((at + direction * step) % count + count) % count;
        if (tabStops_[next]->take_focus()) return;
    }
}

int MainDialog::handle(int event) {
    // Tab with Ctrl or Alt held falls through to the base class, as do the other keys. Returning 1
    // marks a plain or shifted Tab as used, so FLTK's own navigation through the window's children
    // does not move the focus as well.
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Tab && !(Fl::event_state() & (FL_CTRL | FL_ALT))) {
        moveFocus(Fl::event_shift() ? -1 : 1);
        return 1;
    }
    return Fl_Double_Window::handle(event);
}

}  // namespace pelmar::fltk
