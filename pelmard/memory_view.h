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
#include <mutex>
#include <string>
#include <vector>

#include "engine/dialog_view.h"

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
    std::mutex mutex_;
    std::map<Control, std::string> texts_;
    std::map<Control, std::vector<std::string>> entries_;
    std::map<Control, int> selection_;
    Control focus_ = Control::frequencyBox;
    std::size_t caret_ = 0;
    bool carrierShown_ = false;
};

}  // namespace pelmar
