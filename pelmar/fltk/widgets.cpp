// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing and event handling of the main dialog's controls.
#include "pelmar/fltk/widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>

#include "pelmar/dialog_layout.h"
#include "pelmar/fltk/label_text.h"

namespace pelmar::fltk {

Fl_Color toFl(Rgb colour) { return fl_rgb_color(colour.r, colour.g, colour.b); }

namespace {

// Position in a UTF-8 buffer after `characters` characters, or its end.
int afterCharacters(const Fl_Text_Buffer& buffer, std::size_t characters) {
    // Buffer positions are bytes while callers count characters: two characters into "é12" is
    // position 3, as é takes two bytes.
    int position = 0;
    for (std::size_t i = 0; i < characters && position < buffer.length(); ++i)
        position = buffer.next_char(position);
    return std::min(position, buffer.length());
}

std::string bufferText(const Fl_Text_Buffer& buffer) {
    // The buffer hands out a malloc'd copy, which is the caller's to free.
    char* text = const_cast<Fl_Text_Buffer&>(buffer).text();
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

}  // namespace

GroupFrame::GroupFrame(int x, int y, int w, int h, const char* caption)
    : Fl_Box(x, y, w, h), caption_(caption) {
    box(FL_NO_BOX);
}

// The frame's top edge runs through the middle of the caption, then a filled strip breaks the line
// and the caption goes into the gap, so the order matters. With a text 14 high and 40 wide, the
// frame starts at y + 7, the strip covers x + 6 to x + 50, and the text begins at x + 8.
void GroupFrame::draw() {
    fl_font(labelfont(), labelsize());
    const int textHeight = fl_height();
    const int top = y() + textHeight / 2;
    fl_draw_box(FL_ENGRAVED_FRAME, x(), top, w(), y() + h() - top, color());
    const int textWidth = static_cast<int>(fl_width(caption_.c_str()));
    fl_color(color());
    fl_rectf(x() + 6, y(), textWidth + 4, textHeight);
    fl_color(labelcolor());
    fl_draw(caption_.c_str(), x() + 8, y() + textHeight - fl_descent());
}

// The text is kept in text_, not in the FLTK label, because draw() paints it itself. The label is
// left out of keyboard focus until onActivate gives it an action.
TextLabel::TextLabel(int x, int y, int w, int h, const std::string& text, Fl_Align align)
    : Fl_Box(x, y, w, h), text_(text), align_(align) {
    box(FL_FLAT_BOX);
    clear_visible_focus();
}

void TextLabel::text(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    if (oneLine_) copy_tooltip(text_.c_str());
    redraw();
}

// A text too long for the line is cut in the middle when drawn, so the tooltip carries the whole
// of it; text() keeps the tooltip up to date.
void TextLabel::oneLine() {
    oneLine_ = true;
    copy_tooltip(text_.c_str());
}

void TextLabel::colours(Rgb foreground, Rgb background) {
    labelcolor(toFl(foreground));
    color(toFl(background));
    redraw();
}

// An empty function takes the label out of keyboard focus again.
void TextLabel::onActivate(std::function<void()> action) {
    action_ = std::move(action);
    visible_focus(action_ != nullptr);
}

void TextLabel::draw() {
    draw_box(box(), color());
    // Widths are measured in the current font, so it is set first. With shrink_ the loop below
    // goes down one size at a time, to 6 at the least; labelsize() is untouched, so each drawing
    // starts from the full size.
    fl_font(labelfont(), labelsize());
    // The status label's longest countdown ("WAIT 1:29:59") stays on its one line.
    for (int size = labelsize(); shrink_ && size > 6 && fl_width(text_.c_str()) > w(); fl_font(labelfont(), --size)) {
    }
    fl_color(labelcolor());
    if (oneLine_) {
        const int room = w() - 2;  // fl_draw keeps a pixel clear at each side
        // What stands before the last space ("Connected to ") is kept whole when it can be.
        const std::size_t lastSpace = text_.rfind(' ');
        // For "Connected to /dev/ttyUSB0" the last space is at 12, so the first 13 bytes are asked
        // to be kept and the cut falls in the port's name. Without a space nothing is reserved.
        const std::string shown =
            middleCut(text_, room, [](const std::string& t) { return static_cast<int>(fl_width(t.c_str())); },
                      lastSpace == std::string::npos ? 0 : lastSpace + 1);
        // The closing 0 turns off FLTK's @ symbols, so the text shows literally.
        fl_draw(shown.c_str(), x(), y(), w(), h(), align_ | FL_ALIGN_INSIDE | FL_ALIGN_CLIP, nullptr, 0);
    } else {
        fl_draw(text_.c_str(), x(), y(), w(), h(), align_ | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP, nullptr, 0);
    }
    if (action_ && Fl::focus() == this) draw_focus();
}

// Without an action this is a plain box. With one, it works as a button: taking the push makes
// FLTK send the release here, and the action runs only if the mouse is still inside, so dragging
// off cancels. Keys other than Space and Enter are refused, which leaves Tab to the window.
int TextLabel::handle(int event) {
    if (!action_) return Fl_Box::handle(event);
    switch (event) {
        case FL_PUSH:
            return 1;
        case FL_RELEASE:
            if (Fl::event_inside(this)) action_();
            return 1;
        case FL_FOCUS:
        case FL_UNFOCUS:
            redraw();
            return 1;
        case FL_KEYBOARD:
            if (Fl::event_key() != ' ' && Fl::event_key() != FL_Enter && Fl::event_key() != FL_KP_Enter) return 0;
            action_();
            return 1;
        default:
            return Fl_Box::handle(event);
    }
}

FrequencyInput::FrequencyInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}

// With onStep set, Up and Down step the value and never reach the input, which would move the
// caret.
int FrequencyInput::handle(int event) {
    if (event == FL_KEYBOARD && onStep && (Fl::event_key() == FL_Up || Fl::event_key() == FL_Down)) {
        onStep(Fl::event_key() == FL_Up ? 1 : -1);
        return 1;
    }
    return Fl_Input::handle(event);
}

SpinArrows::Arrow::Arrow(int x, int y, int w, int h, const char* symbol, int direction, SpinArrows& owner)
    : Fl_Repeat_Button(x, y, w, h, symbol), direction_(direction), owner_(owner) {
    labelsize(7);
    clear_visible_focus();
    callback([](Fl_Widget* widget, void*) {
        auto* arrow = static_cast<Arrow*>(widget);
        const auto held = std::chrono::steady_clock::now() - arrow->pressedAt_;
        // The step grows with the time held: 1 up to two seconds, 5 up to five seconds, then 20.
        // The down arrow held for three seconds sends -5 at each repeat.
        const int size = held < std::chrono::seconds(2) ? 1 : held < std::chrono::seconds(5) ? 5 : 20;
        if (arrow->owner_.onStep) arrow->owner_.onStep(arrow->direction_ * size);
    });
}

int SpinArrows::Arrow::handle(int event) {
    // Set before the base class sees the push, because that already runs the callback, which reads
    // this time.
    if (event == FL_PUSH) pressedAt_ = std::chrono::steady_clock::now();
    return Fl_Repeat_Button::handle(event);
}

// The lower arrow takes the odd pixel: a height of 15 gives 7 and 8. Without end(), widgets
// created next would land in this group.
SpinArrows::SpinArrows(int x, int y, int w, int h)
    : Fl_Group(x, y, w, h), up_(x, y, w, h / 2, "@8>", 1, *this), down_(x, y + h / 2, w, h - h / 2, "@2>", -1, *this) {
    end();
}

DropDownList::DropDownList(int x, int y, int w, int h) : Fl_Choice(x, y, w, h) {
    when(FL_WHEN_NEVER);  // onCommand runs from handle() instead
    entries({});
}

// Three parallel lists: texts_ holds the entries as given, labels_ what is shown, and items_ the
// FLTK menu, which points into labels_. The menu is not copied, so these vectors must stay
// unchanged until the next call here.
void DropDownList::entries(const std::vector<std::string>& texts) {
    texts_ = texts;
    labels_.clear();
    for (const std::string& t : texts) labels_.push_back(literalLabel(shownEntry(t)));
    // Started only when labels_ is complete: a growing vector moves its strings and would leave
    // the items with dangling pointers.
    items_.clear();
    for (const std::string& label : labels_)
        items_.push_back({label.c_str(), 0, nullptr, nullptr, 0, FL_NORMAL_LABEL, textfont(), textsize(), textcolor()});
    items_.push_back({nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0});
    menu(items_.data());
    // FLTK keeps the pick as a pointer into the menu, so one from the old list must not survive.
    value(static_cast<const Fl_Menu_Item*>(nullptr));
    redraw();
}

// An index out of range, such as -1, clears the pick. onCommand is not run.
void DropDownList::select(int index) {
    if (index >= 0 && index < static_cast<int>(texts_.size()))
        value(index);
    else
        value(static_cast<const Fl_Menu_Item*>(nullptr));
    redraw();
}

// Gives the entry as it was passed in, not its shown label. Empty means no pick or an empty entry;
// selectedIndex tells them apart.
std::string DropDownList::selected() const {
    const int index = value();
    return index >= 0 && index < static_cast<int>(texts_.size()) ? texts_[index] : std::string();
}

int DropDownList::selectedIndex() const {
    const int index = value();
    return index >= 0 && index < static_cast<int>(texts_.size()) ? index : -1;
}

// The base class goes first: on a push it runs the pop-up to its end, so onCommand finds the new
// pick in place. It also runs on focus changes and when nothing new was picked; keys count only if
// the list used them.
int DropDownList::handle(int event) {
    const int used = Fl_Choice::handle(event);
    const bool command = event == FL_PUSH || event == FL_FOCUS || event == FL_UNFOCUS ||
                         ((event == FL_KEYBOARD || event == FL_SHORTCUT) && used);
    if (command && onCommand) onCommand();
    return used;
}

// FLTK's button takes only Space when focused; Enter is added here.
int PushButton::handle(int event) {
    if (event == FL_KEYBOARD && Fl::focus() == this && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
        do_callback();
        return 1;
    }
    return Fl_Button::handle(event);
}

void DefaultButton::draw() {
    // The border goes over the button's outermost pixels, so it has to be drawn last.
    PushButton::draw();
    fl_color(FL_BLACK);
    fl_rect(x(), y(), w(), h());
}

LogBox::LogBox(int x, int y, int w, int h, const std::string& text) : Fl_Text_Display(x, y, w, h) {
    buffer(&buffer_);
    buffer_.text(text.c_str());
    wrap_mode(WRAP_AT_BOUNDS, 0);
}

std::string LogBox::text() const { return bufferText(buffer_); }

// The count to drop is in characters, not bytes; one beyond the end empties the box before the new
// text goes in.
void LogBox::dropAndAppend(std::size_t dropFront, const std::string& append) {
    if (dropFront > 0) buffer_.remove(0, afterCharacters(buffer_, dropFront));
    buffer_.append(append.c_str());
    const int breaks = count_lines(0, buffer_.length(), true);
    scroll(std::max(1, breaks - 1), 0);  // lines counted from 1: breaks + 1 lines, the third from the end on top
}

TypeAheadBox::TypeAheadBox(int x, int y, int w, int h)
    : Fl_Text_Editor(x, y, w, h), paste_([this](const std::string& utf8) { insertPasted(utf8); }) {
    buffer(&buffer_);
    wrap_mode(WRAP_AT_BOUNDS, 0);
}

int TypeAheadBox::handle(int event) {
    // Left to the window, which moves the focus: the editor would take Tab
    // as a character, and the focus, which keeps coming back here, could
    // never leave the box from the keyboard.
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Tab && !(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)))
        return 0;
    // The key is compared, not the character typed, so Caps Lock makes no difference.
    const bool pasteKey = event == FL_KEYBOARD && ((Fl::event_key() == 'v' && (Fl::event_state() & FL_CTRL)) ||
                                                   (Fl::event_key() == FL_Insert && (Fl::event_state() & FL_SHIFT)));
    if (pasteKey) {
        paste_.request(*this, true);
        return 1;
    }
    if (event == FL_PUSH && Fl::event_button() == FL_MIDDLE_MOUSE && Fl::event_inside(text_area.x, text_area.y,
                                                                                     text_area.w, text_area.h)) {
        // The click does not reach the editor, so the focus has to be taken here.
        take_focus();
        // The text goes where the click was, as the editor's own middle click puts it.
        insert_position(xy_to_position(Fl::event_x(), Fl::event_y(), CURSOR_POS));
        paste_.request(*this, false);
        return 1;
    }
    return Fl_Text_Editor::handle(event);
}

// As the editor's own paste: over the selection, at the caret, the caret after it.
void TypeAheadBox::insertPasted(const std::string& utf8) {
    // An empty paste leaves the selection alone.
    if (utf8.empty()) return;
    buffer_.remove_selection();
    insert(utf8.c_str());
    show_insert_position();
    // The callback or the changed flag, as for typed text, since the insertion bypassed the
    // editor's own key handling.
    if (when() & FL_WHEN_CHANGED) do_callback();
    else set_changed();
}

std::string TypeAheadBox::text() const { return bufferText(buffer_); }

void TypeAheadBox::text(const std::string& utf8) { buffer_.text(utf8.c_str()); }

// Counted in characters: 2 in "Zürich" puts the caret at byte 3. A count beyond the text puts it
// at the end.
void TypeAheadBox::caretAfter(std::size_t characters) {
    insert_position(afterCharacters(buffer_, characters));
    show_insert_position();
}

}  // namespace pelmar::fltk
