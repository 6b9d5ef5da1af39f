// SPDX-License-Identifier: GPL-3.0-or-later
// Each DialogView call as one step on the window's thread.
#include "pelmar/win32/win32_view.h"

#include <algorithm>

#include "engine/keyed_text.h"
#include "pelmar/win32/edit_text.h"

namespace pelmar::win32 {
namespace {

// Carries the engine's view calls to the dialog's controls. The overrides hand their work to
// calls_.run and bring results back through captured locals, so run must not return before the
// step is done. The engine's positions differ from the edit controls' UTF-16 units with CR LF, so
// log_ and typeAheadShown_ mirror two boxes in the engine's form and serve to convert them.
// Type-ahead runs both ways: typeAheadEdited reports the operator's changes, redrawTypeAhead draws
// the engine's, and drawingTypeAhead_ keeps a drawing from being reported as typing.
std::wstring windowText(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool isList(Control c) { return c == Control::modePresetCombo || c == Control::messageCombo; }

void caretAt(HWND box, std::size_t units) {
    // Equal ends select nothing and just place the caret; EM_SETSEL does not scroll to it, hence
    // the second message.
    SendMessageW(box, EM_SETSEL, units, units);
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

}  // namespace

void Win32View::setText(Control control, const std::string& text) {
    calls_.run([&] {
        HWND w = item(control);
        if (control == Control::logBox) {
            // updateLog measures its cuts in log_, so the copy and the box have to change
            // together.
            log_ = engineText(latin1Text(text));
            SetWindowTextW(w, editText(log_).c_str());
            showLogEnd();
        } else if (control == Control::typeAheadBox) {
            SetWindowTextW(w, editText(engineText(latin1Text(text))).c_str());
        } else if (control == Control::sendButton) {
            SetWindowTextW(w, literalCaption(latin1Text(text)).c_str());
        } else if (!isList(control)) {
            SetWindowTextW(w, latin1Text(text).c_str());
        }
        if (control == Control::statusLabel) window_.fitStatusText();
        if (control == Control::statusLabel && statusShown_) statusShown_();
    });
}

std::string Win32View::text(Control control) {
    std::string out;
    calls_.run([&] {
        if (control == Control::typeAheadBox) {  // the box's text as typed, UTF-8 and all
            out = engineText(windowText(item(control)));
        } else if (isList(control)) {
            // selectedText calls run again inside this step, so run must carry out a call from the
            // window's own thread at once, or the step would wait for itself.
            out = selectedText(control);
        } else {
            std::wstring shown = windowText(item(control));
            std::erase(shown, L'\r');  // a box's CR LF as the engine's "\n"
            out = latin1From(shown);
        }
    });
    return out;
}

void Win32View::setEntries(Control control, const std::vector<std::string>& entries) {
    calls_.run([&] {
        if (!isList(control)) return;
        HWND list = item(control);
        // This clears the selection as well, so selectEntry has to follow for an entry to be
        // shown.
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        for (const std::string& e : entries)
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(latin1Text(e).c_str()));
    });
}

void Win32View::selectEntry(Control control, int index) {
    calls_.run([&] {
        // An index of -1, which is also what selectedIndex gives for no selection, clears the
        // selection.
        if (isList(control)) SendMessageW(item(control), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    });
}

std::string Win32View::selectedText(Control control) {
    std::string out;
    calls_.run([&] {
        if (!isList(control)) return;
        HWND list = item(control);
        const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // Nothing is selected: the result stays empty, as it does for a control that is not a
        // list.
        if (at == CB_ERR) return;
        const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
        if (length == CB_ERR) return;
        std::wstring entry(static_cast<std::size_t>(length) + 1, L'\0');
        entry.resize(static_cast<std::size_t>(
            SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(entry.data()))));
        out = latin1From(entry);
    });
    return out;
}

int Win32View::selectedIndex(Control control) {
    int index = -1;
    calls_.run([&] {
        if (!isList(control)) return;
        const LRESULT at = SendMessageW(item(control), CB_GETCURSEL, 0, 0);
        index = at == CB_ERR ? -1 : static_cast<int>(at);
    });
    return index;
}

void Win32View::focus(Control control) {
    calls_.run([&] {
        // Through the dialog, which keeps its default button and the caret right.
        if (HWND w = item(control)) SendMessageW(window_.handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(w), TRUE);
    });
}

void Win32View::setCaret(Control box, std::size_t position) {
    calls_.run([&] {
        if (box != Control::typeAheadBox) return;
        HWND w = item(box);
        // The position counts a line end as one, the box as CR and LF: after "ab" and a line end,
        // position 3 is unit 4.
        caretAt(w, editOffset(engineText(windowText(w)), position));
    });
}

void Win32View::showCarrierIndicator(bool transmitting) {
    calls_.run([&] { window_.showCarrierIndicator(transmitting); });
}

void Win32View::messageBox(const std::string& text, const std::string& caption) {
    calls_.run([&] {
        // The step lasts until the operator closes the box, and a calling thread waits that long.
        MessageBoxW(window_.handle(), editText(engineText(latin1Text(text))).c_str(), latin1Text(caption).c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
    });
}

void Win32View::connectTypeAhead(TypeAhead& typeAhead) {
    calls_.run([&] {
        typeAhead_ = &typeAhead;
        // The count and the text form a pair: later steps and edits are measured from both, so
        // they are set together with the box.
        typeAheadSeen_ = typeAhead.taken();
        typeAheadShown_ = typeAhead.text();
        drawingTypeAhead_ = true;
        SetWindowTextW(item(Control::typeAheadBox), editText(typeAheadShown_).c_str());
        drawingTypeAhead_ = false;
    });
}

// An edit control tells only that its text changed: the change is found
// between what it showed before and now, one splice, as a key, a paste, a
// cut or an undo makes.
void Win32View::typeAheadEdited() {
    if (!typeAhead_ || drawingTypeAhead_) return;
    std::string now = engineText(windowText(item(Control::typeAheadBox)));
    // If "b " in "ab cd" is replaced by "X", the box holds "aXcd": two bytes are erased at 1 and
    // "X" is inserted at 1. The erase goes first because both use the same place. The front's
    // count goes along since the engine may have taken characters after the box was last drawn,
    // which shifts what a position means.
    const Splice edit = spliceBetween(typeAheadShown_, now);
    if (edit.erase > 0) typeAhead_->erase(edit.at, edit.erase, typeAheadSeen_);
    if (!edit.insert.empty()) typeAhead_->insert(edit.at, edit.insert, typeAheadSeen_);
    typeAheadShown_ = std::move(now);
}

// One replacement in the box; the operator's caret and selection stay with
// the characters they were at.
void Win32View::redrawTypeAhead() {
    calls_.run([&] {
        if (!typeAhead_) return;
        HWND box = item(Control::typeAheadBox);
        const TypeAhead::Step step = typeAhead_->stepFrom(typeAheadSeen_, typeAheadShown_.size());
        // Brought up to date even when there is nothing to draw, since the next edit is reported
        // against this count.
        typeAheadSeen_ = step.taken;
        if (!step.whole && step.dropFront == 0 && step.text.empty()) return;
        DWORD from = 0, to = 0;
        SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        drawingTypeAhead_ = true;
        // Painting is held back so that the selection jumps below do not show.
        SendMessageW(box, WM_SETREDRAW, FALSE, 0);
        if (step.whole) {  // rare: the box had fallen out of step
            typeAheadShown_ = step.text;
            SetWindowTextW(box, editText(typeAheadShown_).c_str());
            // Old positions mean nothing in a replaced text, so the caret goes to the end.
            from = to = static_cast<DWORD>(GetWindowTextLengthW(box));
        } else {
            // Whole characters at the front: dropped, or put back before it.
            const std::string_view shown = typeAheadShown_;
            // dropFront is in bytes here, while editOffset takes a position in characters. The
            // piece is cut by bytes first, and shown.size(), which no character count can exceed,
            // then asks for the units of all of it.
            const auto dropped = static_cast<DWORD>(editOffset(shown.substr(0, step.dropFront), shown.size()));
            const auto added = static_cast<DWORD>(editOffset(step.text, step.text.size()));
            SendMessageW(box, EM_SETSEL, 0, dropped);
            // FALSE keeps the replacement out of the operator's undo.
            SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(editText(step.text).c_str()));
            typeAheadShown_ = step.text + typeAheadShown_.substr(step.dropFront);
            // With 3 units dropped, a caret at 5 moves to 2, and one at 2, inside the dropped
            // part, to 0. With 2 put back and none dropped, 5 becomes 7.
            auto moved = [&](DWORD at) { return (at > dropped ? at - dropped : 0) + added; };
            from = moved(from);
            to = moved(to);
        }
        SendMessageW(box, EM_SETSEL, from, to);
        SendMessageW(box, WM_SETREDRAW, TRUE, 0);
        // EN_CHANGE is sent while the messages above are handled, so the flag may fall once they
        // have returned.
        drawingTypeAhead_ = false;
        // Turning redraw on again does not paint what changed meanwhile.
        InvalidateRect(box, nullptr, TRUE);
    });
}

void Win32View::updateLog(std::size_t dropFront, std::string_view append) {
    calls_.run([&] {
        HWND box = item(Control::logBox);
        SendMessageW(box, WM_SETREDRAW, FALSE, 0);
        if (dropFront > 0) {
            // Here dropFront counts characters: "ab" and a line end are 3 characters, 4 units in
            // the box and 3 bytes in log_. The units must be worked out before log_ is cut.
            const std::size_t units = editOffset(log_, dropFront);
            log_.erase(0, byteOffset(log_, dropFront));
            SendMessageW(box, EM_SETSEL, 0, units);
            SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        }
        log_ += append;
        // Read after the cut, so that the empty selection lies at the present end and the new text
        // replaces nothing.
        const auto end = static_cast<WPARAM>(GetWindowTextLengthW(box));
        SendMessageW(box, EM_SETSEL, end, end);
        SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(editText(append).c_str()));
        SendMessageW(box, WM_SETREDRAW, TRUE, 0);
        showLogEnd();  // once the box lays its lines out again
        InvalidateRect(box, nullptr, TRUE);
    });
}

// The third line from the end as the first shown.
void Win32View::showLogEnd() {
    HWND box = item(Control::logBox);
    const auto lines = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
    SendMessageW(box, EM_LINESCROLL, 0, -lines);  // from the top, whatever the box scrolled to on its own
    // With 10 lines it scrolls down 7, so the eighth is at the top; with three or fewer it stays
    // at the first.
    SendMessageW(box, EM_LINESCROLL, 0, std::max(0, lines - 3));
}

}  // namespace pelmar::win32
