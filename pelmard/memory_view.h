// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog kept in memory, for Pelmar without a window (pelmard):
// every control's text, the two lists and their selections and the bounded
// log, safe to call from both threads. Nothing reads the station's state from
// it: that is the station's own (station_state.h), and so is the type-ahead,
// which no box shows here (a client's text goes to it directly).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/dialog_view.h"
#include "engine/thread_annotations.h"

namespace pelmar {

class MemoryView final : public DialogView {
public:
    // The log box holds at most this much, as the window's does.
    static constexpr std::size_t logLimit = 80 * 1024;

    MemoryView();

    void setText(Control control, const std::string& text) override;
    std::string text(Control control) override;
    void setEntries(Control list, const std::vector<std::string>& entries) override;
    void selectEntry(Control list, int index) override;
    std::string selectedText(Control list) override;
    int selectedIndex(Control list) override { return selection(list); }
    void focus(Control control) override;
    void setCaret(Control box, std::size_t position) override;
    void showCarrierIndicator(bool transmitting) override;
    void messageBox(const std::string& text, const std::string& caption) override;
    void updateLog(std::size_t dropFront, std::string_view append) override;

    // What a window would show.
    std::vector<std::string> entries(Control list);
    int selection(Control list);  // -1 when nothing is selected
    Control focused();
    std::size_t caret();
    bool carrierShown();

private:
    Mutex mutex_;
    std::map<Control, std::string> texts_ GUARDED_BY(mutex_);
    std::map<Control, std::vector<std::string>> entries_ GUARDED_BY(mutex_);
    std::map<Control, int> selection_ GUARDED_BY(mutex_);
    Control focus_ GUARDED_BY(mutex_) = Control::frequencyBox;
    std::size_t caret_ GUARDED_BY(mutex_) = 0;
    bool carrierShown_ GUARDED_BY(mutex_) = false;
};

}  // namespace pelmar
