// SPDX-License-Identifier: GPL-3.0-or-later
// The window thread's message loop, nested by the menu's windows: dialogs
// get their keys (Tab, the arrows) through IsDialogMessage, a text window its
// Ctrl+S and Ctrl+W; quit() ends every loop, innermost first, a message
// box's included (it passes the quit message on).
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace pelmar::win32 {

class MessageLoop {
public:
    void addDialog(HWND dialog) { dialogs_.push_back(dialog); }
    void addKeys(HWND window, HACCEL keys) { keyed_.push_back({window, keys}); }
    void forget(HWND window);

    // Until the quit message (the program is ending).
    void run() { runUntil([] { return false; }); }
    // Until `done` (checked after each message) holds: true; false when the
    // program is ending first.
    bool runUntil(const std::function<bool()>& done);
    void quit();
    bool quitting() const { return quitting_; }

private:
    struct Keyed {
        HWND window;
        HACCEL keys;
    };
    void dispatch(MSG& message);

    std::vector<HWND> dialogs_;
    std::vector<Keyed> keyed_;
    bool quitting_ = false;
};

}  // namespace pelmar::win32
