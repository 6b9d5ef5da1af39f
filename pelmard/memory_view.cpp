// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory dialog: one lock over all of it, so each call is one step
// against those of any other thread.
#include "pelmard/memory_view.h"

#include <algorithm>

namespace pelmar {

MemoryView::MemoryView() {
    // The captions the window starts with.
    texts_[Control::logBox] = initialLogText;
    texts_[Control::statusLabel] = "STANDBY";
    texts_[Control::commsLabel] = "Connect to serial port";
    texts_[Control::sendButton] = "SEND DATA";
}

void MemoryView::setText(Control control, const std::string& text) {
    MutexLock lock(mutex_);
    // The log box never holds more than its limit, however it is written.
    const bool cut = control == Control::logBox && text.size() > logLimit;
    const std::string kept = cut ? text.substr(text.size() - logLimit) : text;
    std::string& shown = texts_[control];
    if (shown == kept) return;
    shown = kept;
    if (control == Control::typeAheadBox) caret_ = std::min(caret_, shown.size());
}

std::string MemoryView::text(Control control) {
    MutexLock lock(mutex_);
    if (control == Control::modePresetCombo || control == Control::messageCombo) {
        const int i = selection_.count(control) ? selection_[control] : -1;
        const auto& e = entries_[control];
        return i >= 0 && i < static_cast<int>(e.size()) ? e[i] : std::string();
    }
    return texts_[control];
}

void MemoryView::setEntries(Control list, const std::vector<std::string>& entries) {
    MutexLock lock(mutex_);
    entries_[list] = entries;
    selection_[list] = -1;
}

void MemoryView::selectEntry(Control list, int index) {
    MutexLock lock(mutex_);
    const bool exists = index >= 0 && index < static_cast<int>(entries_[list].size());
    selection_[list] = exists ? index : -1;
}

std::string MemoryView::selectedText(Control list) {
    MutexLock lock(mutex_);
    const int i = selection_.count(list) ? selection_[list] : -1;
    const auto& e = entries_[list];
    return i >= 0 && i < static_cast<int>(e.size()) ? e[i] : std::string();
}

void MemoryView::focus(Control control) {
    MutexLock lock(mutex_);
    focus_ = control;
}

void MemoryView::setCaret(Control box, std::size_t position) {
    MutexLock lock(mutex_);
    if (box == Control::typeAheadBox) caret_ = std::min(position, texts_[box].size());
}

void MemoryView::showCarrierIndicator(bool transmitting) {
    MutexLock lock(mutex_);
    carrierShown_ = transmitting;
}

// No one would read it: what it says is published as the station's event.
void MemoryView::messageBox(const std::string&, const std::string&) {}

// The window's log box: the front dropped as the transmission log says, then
// cut to the limit in any case, so nothing can make it grow without end.
void MemoryView::updateLog(std::size_t dropFront, std::string_view append) {
    MutexLock lock(mutex_);
    std::string& log = texts_[Control::logBox];
    log.erase(0, std::min(dropFront, log.size()));
    log.append(append);
    if (log.size() > logLimit) log.erase(0, log.size() - logLimit);
}

std::vector<std::string> MemoryView::entries(Control list) {
    MutexLock lock(mutex_);
    return entries_[list];
}

int MemoryView::selection(Control list) {
    MutexLock lock(mutex_);
    return selection_.count(list) ? selection_[list] : -1;
}

Control MemoryView::focused() {
    MutexLock lock(mutex_);
    return focus_;
}

std::size_t MemoryView::caret() {
    MutexLock lock(mutex_);
    return caret_;
}

bool MemoryView::carrierShown() {
    MutexLock lock(mutex_);
    return carrierShown_;
}

}  // namespace pelmar
