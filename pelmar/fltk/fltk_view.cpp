// SPDX-License-Identifier: GPL-3.0-or-later
// Each DialogView call as one step on the window's thread.
#include "pelmar/fltk/fltk_view.h"

#include <FL/fl_ask.H>
#include <FL/fl_utf8.h>

#include "pelmar/fltk/label_text.h"

namespace pelmar::fltk {

// Converts in two passes: with no buffer, fl_utf8froma only counts the bytes needed, and the
// second call fills the string. The one extra byte holds the terminating null that FLTK writes,
// and resize cuts it off again. A lone Latin-1 byte 0xE9 counts as 2, so the buffer is 3 bytes and
// the result 2. Empty input gives an empty string.
std::string latin1ToUtf8(const std::string& latin1) {
    const auto length = static_cast<unsigned>(latin1.size());
    std::string out(fl_utf8froma(nullptr, 0, latin1.data(), length) + 1, '\0');
    out.resize(fl_utf8froma(out.data(), static_cast<unsigned>(out.size()), latin1.data(), length));
    return out;
}

// The same count-then-fill in the other direction. The result can be shorter than the input, since
// a two-byte character shrinks to one, and text beyond Latin-1 does not survive a round trip.
std::string utf8ToLatin1(const std::string& utf8) {
    const auto length = static_cast<unsigned>(utf8.size());
    std::string out(fl_utf8toa(utf8.data(), length, nullptr, 0) + 1, '\0');
    out.resize(fl_utf8toa(utf8.data(), length, out.data(), static_cast<unsigned>(out.size())));
    return out;
}

// The switch has no default label, so a compiler can warn when a Control value gets no case. The
// nullptr after it covers that value at run time.
Fl_Widget* FltkView::widget(Control control) {
    switch (control) {
        case Control::logBox: return dialog_.logBox;
        case Control::sendButton: return dialog_.sendButton;
        case Control::modePresetCombo: return dialog_.modePresetCombo;
        case Control::messageCombo: return dialog_.messageCombo;
        case Control::statusLabel: return dialog_.statusLabel;
        case Control::commsLabel: return dialog_.commsLabel;
        case Control::hexWordLabel: return dialog_.hexWordLabel;
        case Control::typeAheadBox: return dialog_.typeAheadBox;
        case Control::rangeLabel: return dialog_.rangeLabel;
        case Control::frequencyBox: return dialog_.frequencyBox;
    }
    return nullptr;
}

// Gives nullptr for a control that is not one of the two lists, which makes setEntries and
// selectEntry do nothing for it and selectedText return an empty string.
DropDownList* FltkView::list(Control control) {
    return control == Control::modePresetCombo ? dialog_.modePresetCombo
           : control == Control::messageCombo  ? dialog_.messageCombo
                                               : nullptr;
}

void FltkView::setText(Control control, const std::string& text) {
    onWindow([&] {
        const std::string utf8 = latin1ToUtf8(text);
        Fl_Widget* w = widget(control);
        if (w == dialog_.frequencyBox) {
            dialog_.frequencyBox->value(utf8.c_str());
        } else if (w == dialog_.typeAheadBox) {
            dialog_.typeAheadBox->text(utf8);
        } else if (w == dialog_.logBox) {
            // npos goes in as the amount to drop from the front, so the new text replaces the log
            // instead of following it.
            dialog_.logBox->dropAndAppend(std::string::npos, utf8);
        } else if (w == dialog_.sendButton) {
            // copy_label is needed because the string from literalLabel is a temporary that dies
            // with this statement, while label() would keep only its pointer.
            w->copy_label(literalLabel(utf8).c_str());
        } else if (auto* label = dynamic_cast<TextLabel*>(w)) {
            label->text(utf8);
        }
        // Runs after the branches above, still inside the same step, so the hook finds the new
        // text already in the label.
        if (control == Control::statusLabel && statusShown_) statusShown_();
    });
}

std::string FltkView::text(Control control) {
    // Returns before the conversion at the end, which would turn typed characters beyond Latin-1
    // into "?".
    if (control == Control::typeAheadBox) {  // the box's text as typed, UTF-8 and all
        std::string typed;
        onWindow([&] { typed = dialog_.typeAheadBox->text(); });
        return typed;
    }
    // Stays empty when onWindow does not run the call, as after detach(), so the caller gets an
    // empty string and no error.
    std::string utf8;
    onWindow([&] {
        Fl_Widget* w = widget(control);
        if (w == dialog_.frequencyBox)
            utf8 = dialog_.frequencyBox->value();
        else if (w == dialog_.typeAheadBox)
            utf8 = dialog_.typeAheadBox->text();
        else if (w == dialog_.logBox)
            utf8 = dialog_.logBox->text();
        else if (auto* label = dynamic_cast<TextLabel*>(w))
            utf8 = label->text();
        else if (auto* l = list(control))
            utf8 = l->selected();
    });
    return utf8ToLatin1(utf8);
}

void FltkView::setEntries(Control control, const std::vector<std::string>& entries) {
    onWindow([&] {
        std::vector<std::string> utf8;
        for (const std::string& e : entries) utf8.push_back(latin1ToUtf8(e));
        if (auto* l = list(control)) l->entries(utf8);
    });
}

void FltkView::selectEntry(Control control, int index) {
    onWindow([&] {
        if (auto* l = list(control)) l->select(index);
    });
}

std::string FltkView::selectedText(Control control) {
    std::string utf8;
    onWindow([&] {
        if (auto* l = list(control)) utf8 = l->selected();
    });
    return utf8ToLatin1(utf8);
}

int FltkView::selectedIndex(Control control) {
    int index = -1;
    onWindow([&] {
        if (auto* l = list(control)) index = l->selectedIndex();
    });
    return index;
}

void FltkView::focus(Control control) {
    onWindow([&] {
        if (Fl_Widget* w = widget(control)) w->take_focus();
    });
}

void FltkView::setCaret(Control box, std::size_t position) {
    onWindow([&] {
        if (box == Control::typeAheadBox) dialog_.typeAheadBox->caretAfter(position);
    });
}

void FltkView::showCarrierIndicator(bool transmitting) {
    onWindow([&] { dialog_.showCarrierIndicator(transmitting); });
}

void FltkView::messageBox(const std::string& text, const std::string& caption) {
    onWindow([&] {
        // The title applies to the next FLTK message box alone, so it has to be set in the same
        // step, just before fl_alert.
        fl_message_title(latin1ToUtf8(caption).c_str());
        // The text goes in as an argument to "%s", so a percent sign in it is not read as a
        // format. fl_alert returns once the box is dismissed, and the caller waits that long.
        fl_alert("%s", literalMessage(latin1ToUtf8(text)).c_str());
    });
}

// Every edit of the operator's (a key, a paste, an undo, a cut) as made, on
// the window's thread, at the positions of the box as it was last drawn.
void FltkView::connectTypeAhead(TypeAhead& typeAhead) {
    onWindow([&] {
        typeAhead_ = &typeAhead;
        typeAheadSeen_ = typeAhead.taken();
        TypeAheadBox& box = *dialog_.typeAheadBox;
        box.onEdit = [this](std::size_t at, std::size_t erased, const std::string& inserted) {
            typeAhead_->erase(at, erased, typeAheadSeen_);
            typeAhead_->insert(at, inserted, typeAheadSeen_);
        };
        const std::string text = typeAhead.text();
        box.splice(0, box.size(), text);
    });
}

// The box's own splice: the caret, the selection and the scrolling stay with the text they are in.
void FltkView::redrawTypeAhead() {
    onWindow([&] {
        if (!typeAhead_) return;
        TypeAheadBox& box = *dialog_.typeAheadBox;
        const TypeAhead::Step step = typeAhead_->stepFrom(typeAheadSeen_, box.size());
        const Splice splice = spliceFor(step, step.whole ? box.text() : std::string());
        box.splice(splice.at, splice.erase, splice.insert);
        typeAheadSeen_ = step.taken;
    });
}

void FltkView::updateLog(std::size_t dropFront, std::string_view append) {
    // The appended text is already UTF-8 and goes in unconverted. It is copied from the view
    // inside the step, so the caller's buffer must last until the call returns.
    onWindow([&] { dialog_.logBox->dropAndAppend(dropFront, std::string(append)); });
}

}  // namespace pelmar::fltk
