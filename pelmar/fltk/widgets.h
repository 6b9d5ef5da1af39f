// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog's own kinds of control on FLTK: the group frame, the
// coloured label (the comms label also takes clicks), the frequency box with
// its spin arrows, the lists, the default button, the log and the type-ahead
// box. Texts are drawn as they are: no shortcut or symbol codes.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Text_Editor.H>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/display_text.h"
#include "pelmar/fltk/label_text.h"
#include "pelmar/fltk/x11_paste.h"

namespace pelmar::fltk {

Fl_Color toFl(Rgb colour);

// A group box: an etched frame with its caption on the top edge.
class GroupFrame : public Fl_Box {
public:
    GroupFrame(int x, int y, int w, int h, const char* caption);
    void draw() override;

private:
    std::string caption_;
};

// A static text in its own colours, wrapped at its width. With an action it
// also runs that on a click, or on Space while it has the focus.
class TextLabel : public Fl_Box {
public:
    TextLabel(int x, int y, int w, int h, const std::string& text, Fl_Align align = FL_ALIGN_TOP_LEFT);
    void text(const std::string& text);
    const std::string& text() const { return text_; }
    void colours(Rgb foreground, Rgb background);
    void onActivate(std::function<void()> action);
    // On one line: a text too wide loses its middle, and the whole text is the tooltip.
    void oneLine();
    // A one-line text wider than the label is drawn in a smaller size, not wrapped.
    void shrinkToFit() { shrink_ = true; }
    void draw() override;
    int handle(int event) override;

private:
    std::string text_;
    Fl_Align align_;
    bool oneLine_ = false;
    std::function<void()> action_;
    bool shrink_ = false;
};

// The frequency box: Up and Down step the frequency like the arrows.
class FrequencyInput : public Fl_Input {
public:
    FrequencyInput(int x, int y, int w, int h);
    std::function<void(int delta)> onStep;
    int handle(int event) override;
};

// The two arrows beside the frequency box. Held down they repeat, with the
// larger steps of a held spin control after 2 and 5 seconds.
class SpinArrows : public Fl_Group {
public:
    SpinArrows(int x, int y, int w, int h);
    std::function<void(int delta)> onStep;

private:
    class Arrow : public Fl_Repeat_Button {
    public:
        Arrow(int x, int y, int w, int h, const char* symbol, int direction, SpinArrows& owner);
        int handle(int event) override;

    private:
        int direction_;
        SpinArrows& owner_;
        std::chrono::steady_clock::time_point pressedAt_{};
    };
    Arrow up_, down_;
};

// A drop-down list of plain texts, each shown cut to its first 80 characters
// and given whole. `onCommand` runs on every use of the list: an entry picked
// (even the same one), the list opened and closed, the focus gained or lost.
class DropDownList : public Fl_Choice {
public:
    DropDownList(int x, int y, int w, int h);
    void entries(const std::vector<std::string>& texts);
    void select(int index);
    std::string selected() const;   // empty when nothing is selected
    int selectedIndex() const;      // -1 when nothing is selected
    std::function<void()> onCommand;
    int handle(int event) override;

private:
    std::vector<std::string> texts_;
    std::vector<std::string> labels_;
    std::vector<Fl_Menu_Item> items_;
    int selected_ = -1;
};

// A push button that Enter presses while it has the focus, as Space does:
// keyboard users of a dialog expect either key to work.
class PushButton : public Fl_Button {
public:
    using Fl_Button::Fl_Button;
    int handle(int event) override;
};

// A push button drawn with the heavy border of a default button.
class DefaultButton : public PushButton {
public:
    using PushButton::PushButton;
    void draw() override;
};

// Holds a text widget's buffer; as the first base it outlives the widget,
// which detaches from its buffer when it is destroyed.
struct OwnBuffer {
    Fl_Text_Buffer buffer_;
};

// The transmission log: read-only, wrapped, red on grey.
class LogBox : private OwnBuffer, public Fl_Text_Display {
public:
    LogBox(int x, int y, int w, int h, const std::string& text);
    std::string text() const;                   // UTF-8
    // Drops `dropFront` characters from the front, appends `append` (UTF-8)
    // and scrolls so the third line from the end is the first one shown.
    void dropAndAppend(std::size_t dropFront, const std::string& append);
};

// The type-ahead box: wrapped, Enter starts a new line, Tab moves the focus
// on as in any box of the dialog. A paste (Ctrl+V, Shift+Insert, the middle
// button) comes whole, however large, through our own receiver. Every change
// of its text but splice()'s is told to onEdit as it is made.
class TypeAheadBox : private OwnBuffer, public Fl_Text_Editor {
public:
    TypeAheadBox(int x, int y, int w, int h);
    int handle(int event) override;
    std::string text() const;                   // UTF-8
    void text(const std::string& utf8);
    std::size_t size() const { return static_cast<std::size_t>(buffer_.length()); }  // in bytes
    // The caret after `characters` characters, scrolled into view.
    void caretAfter(std::size_t characters);
    // Replaces `erase` bytes at `at` with `insert`, untold; the caret and the
    // selection move only as far as the change beside or under them requires.
    void splice(std::size_t at, std::size_t erase, const std::string& insert);

    // At byte `at`, `erased` bytes went, then `inserted` came (a replace is both).
    std::function<void(std::size_t at, std::size_t erased, const std::string& inserted)> onEdit;

private:
    static void modified(int pos, int inserted, int deleted, int restyled, const char* deletedText, void* box);
    void insertPasted(const std::string& utf8);
    X11Paste paste_;
    bool splicing_ = false;
};

}  // namespace pelmar::fltk
