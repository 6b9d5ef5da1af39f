// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the main dialog: keeps every control's text, the lists and
// their selections, the focus and the message boxes, safe to call from both
// threads, and lets a test type into the type-ahead box meanwhile. The box
// works as the window's does: it reports its edits to the engine's type-ahead
// and is redrawn from it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pelmar/dialog_presenter.h"
#include "engine/dialog_view.h"
#include "engine/type_ahead.h"

namespace pelmar::testing {

// Holds the dialog's visible state in maps and plain fields behind one mutex, so that the engine's
// calls and the test's questions can come from different threads. Changes to texts made through
// the view's interface signal a condition variable, on which the waiting methods sleep. The
// type-ahead box is kept in step both ways: edits go to the connected TypeAhead together with the
// point the box was last drawn at, and a redraw asks it for the step from that point and splices
// the result into the box. Redraws can be held back, to test edits made on a box that lags behind
// the engine.
class FakeView : public DialogView {
public:
    // The first "STANDBY" is put straight into the map, so the status history starts empty and
    // holds only what setText wrote later.
    FakeView() { texts_[Control::logBox] = initialLogText; texts_[Control::statusLabel] = "STANDBY"; }

    void setText(Control control, const std::string& text) override {
        std::lock_guard lock(mutex_);
        if (control == Control::typeAheadBox && typeAhead_) {  // as the operator replacing it all
            // The old text's length is needed here, so this has to come before the box's text is
            // overwritten below.
            typeAhead_->erase(0, texts_[control].size(), seen_);
            typeAhead_->insert(0, text, seen_);
        }
        texts_[control] = text;
        if (control == Control::statusLabel) statusHistory_.push_back({text, std::chrono::steady_clock::now()});
        changed_.notify_all();
    }
    std::string text(Control control) override {
        std::lock_guard lock(mutex_);
        return texts_[control];
    }
    void setEntries(Control list, const std::vector<std::string>& entries) override {
        std::lock_guard lock(mutex_);
        entries_[list] = entries;
        // An index into the old entries would mean nothing in the new list, so nothing is selected
        // until selectEntry is called.
        selection_[list] = -1;
    }
    void selectEntry(Control list, int index) override {
        std::lock_guard lock(mutex_);
        selection_[list] = index;
    }
    std::string selectedText(Control list) override {
        std::lock_guard lock(mutex_);
        // The count check matters: indexing the map for a list never selected would create a 0,
        // which is the first entry, instead of -1.
        int i = selection_.count(list) ? selection_[list] : -1;
        const auto& e = entries_[list];
        // An index outside the entries reads as no selection and gives an empty text.
        return i >= 0 && i < static_cast<int>(e.size()) ? e[i] : std::string();
    }
    int selectedIndex(Control list) override {
        std::lock_guard lock(mutex_);
        const int i = selection_.count(list) ? selection_[list] : -1;
        return i >= 0 && i < static_cast<int>(entries_[list].size()) ? i : -1;
    }
    void focus(Control control) override {
        std::lock_guard lock(mutex_);
        focus_ = control;
        ++focusCount_;
    }
    void setCaret(Control, std::size_t position) override {
        std::lock_guard lock(mutex_);
        caret_ = position;
    }
    void showCarrierIndicator(bool transmitting) override {
        std::lock_guard lock(mutex_);
        indicatorShown_ = transmitting;
    }
    void messageBox(const std::string& text, const std::string& caption) override {
        std::lock_guard lock(mutex_);
        messageBoxes_.push_back({text, caption});
    }
    // Only the address is kept, so the TypeAhead must outlive its use here. The text and the point
    // it was taken at are set together, as later edits and redraws are reckoned from that pair.
    void connectTypeAhead(TypeAhead& typeAhead) override {
        std::lock_guard lock(mutex_);
        typeAhead_ = &typeAhead;
        seen_ = typeAhead.taken();
        texts_[Control::typeAheadBox] = typeAhead.text();
    }
    void redrawTypeAhead() override {
        std::lock_guard lock(mutex_);
        if (!typeAhead_) return;
        if (redrawsHeld_) {
            // However many redraws arrive while held, one flag remembers them; a single draw later
            // covers them all, since it starts from the last point seen.
            redrawDue_ = true;
            return;
        }
        drawTypeAhead();
    }
    // For tests: a box drawn late, as the window's is while its thread is busy.
    void holdRedraws() {
        std::lock_guard lock(mutex_);
        redrawsHeld_ = true;
    }
    void releaseRedraws() {
        std::lock_guard lock(mutex_);
        redrawsHeld_ = false;
        // The exchange clears the flag as it reads it, so a release with nothing due draws
        // nothing.
        if (std::exchange(redrawDue_, false)) drawTypeAhead();
    }
    // For tests: the operator replacing `erase` bytes at `at` of what the box shows with `insert`.
    void edit(std::size_t at, std::size_t erase, const std::string& insert) {
        std::lock_guard lock(mutex_);
        std::string& box = texts_[Control::typeAheadBox];
        if (typeAhead_) {
            // Erase goes before insert at the same offset, matching the replace below: on "HELLO",
            // edit(1, 3, "A") leaves "HAO". The offsets refer to the box as last drawn, which is
            // why seen_ goes with them.
            typeAhead_->erase(at, erase, seen_);
            typeAhead_->insert(at, insert, seen_);
        }
        box.replace(at, erase, insert);
    }
    std::size_t typeAheadRedraws() {
        std::lock_guard lock(mutex_);
        return redraws_;
    }

private:
    // The caller must hold the mutex, which is not recursive and so is not locked here.
    void drawTypeAhead() {
        std::string& box = texts_[Control::typeAheadBox];
        const TypeAhead::Step step = typeAhead_->stepFrom(seen_, box.size());
        const Splice splice = spliceFor(step, box);
        box.replace(splice.at, splice.erase, splice.insert);
        // Moved on only once the box holds the new text, so that seen_ and the box describe the
        // same moment.
        seen_ = step.taken;
        ++redraws_;
        changed_.notify_all();
    }

public:
    // Draws the station's state as the window does.
    StationDrawing* stationDrawing() override { return &presenter_; }
    // Drops dropFront characters from the front, then appends. With "aéb" (four bytes) and 2 to
    // drop, the loop stops at byte 3 and leaves "b"; 0 drops nothing, and a number beyond the
    // log's length empties it.
    void updateLog(std::size_t dropFront, std::string_view append) override {
        std::lock_guard lock(mutex_);
        std::string& log = texts_[Control::logBox];
        // Characters, as the window counts them: a UTF-8 sequence is one.
        std::size_t bytes = 0;
        for (std::size_t dropped = 0; bytes < log.size(); ++bytes) {
            // In UTF-8 the bytes after the first of a sequence have the top bits 10, so any other
            // byte begins a character.
            const bool starts = (static_cast<unsigned char>(log[bytes]) & 0xC0) != 0x80;
            // The count rises only at a character's first byte, and the stop falls on the first
            // one to be kept, so no sequence is cut in half.
            if (starts && dropped++ == dropFront) break;
        }
        log.erase(0, bytes);
        log += append;
        ++logUpdates_;
        changed_.notify_all();
    }

    std::size_t logUpdates() {
        std::lock_guard lock(mutex_);
        return logUpdates_;
    }
    // For tests: the operator typing at the end of the box.
    void type(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::string& box = texts_[Control::typeAheadBox];
        if (typeAhead_) typeAhead_->insert(box.size(), text, seen_);
        box += text;
    }
    std::vector<std::string> entries(Control list) {
        std::lock_guard lock(mutex_);
        return entries_[list];
    }
    int selection(Control list) {
        std::lock_guard lock(mutex_);
        return selection_.count(list) ? selection_[list] : -1;
    }
    Control focused() {
        std::lock_guard lock(mutex_);
        return focus_;
    }
    int focusCount() {
        std::lock_guard lock(mutex_);
        return focusCount_;
    }
    std::size_t caret() {
        std::lock_guard lock(mutex_);
        return caret_;
    }
    bool indicatorShown() {
        std::lock_guard lock(mutex_);
        return indicatorShown_;
    }
    std::vector<std::pair<std::string, std::string>> messageBoxes() {
        std::lock_guard lock(mutex_);
        return messageBoxes_;
    }
    std::vector<std::string> statusHistory() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& entry : statusHistory_) texts.push_back(entry.first);
        return texts;
    }
    // When the status label last took `text`.
    std::optional<std::chrono::steady_clock::time_point> lastStatusAt(const std::string& text) {
        std::lock_guard lock(mutex_);
        // Searched from the newest entry back, as the same text may have been shown several times.
        for (auto it = statusHistory_.rbegin(); it != statusHistory_.rend(); ++it)
            if (it->first == text) return it->second;
        return std::nullopt;
    }
    // Waits until `control` reads `text`.
    bool waitForText(Control control, const std::string& text, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The text is tested before any sleeping, so one already shown returns true at once; at
        // the timeout the result is that of a last test.
        return changed_.wait_for(lock, timeout, [&] { return texts_[control] == text; });
    }
    // The predicate runs with the mutex held, so it must not call back into this view: that would
    // lock the same mutex twice.
    bool waitForTextMatching(Control control, const std::function<bool(const std::string&)>& matches,
                             std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return matches(texts_[control]); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Control, std::string> texts_;
    std::map<Control, std::vector<std::string>> entries_;
    std::map<Control, int> selection_;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> statusHistory_;
    std::vector<std::pair<std::string, std::string>> messageBoxes_;
    Control focus_ = Control::frequencyBox;
    int focusCount_ = 0;
    std::size_t caret_ = 0;
    bool indicatorShown_ = false;
    std::size_t logUpdates_ = 0;
    TypeAhead* typeAhead_ = nullptr;
    // The point in the TypeAhead's taking that the box's text corresponds to.
    TypeAhead::Taken seen_ = 0;
    std::size_t redraws_ = 0;
    bool redrawsHeld_ = false, redrawDue_ = false;
    // Declared last, so the mutex and the maps already exist when the presenter is handed this
    // view, and are still there when it is destroyed.
    DialogPresenter presenter_{*this};
};

}  // namespace pelmar::testing
