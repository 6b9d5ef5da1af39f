// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog on Win32, made hidden from its DIALOGEX resource: its
// colours, the spin arrows beside the frequency box, and its routing. Each
// command goes to the program's handler; the close box and File > Exit both
// are `exit`, Esc is nothing; the session's end and the calls posted from
// other threads reach the program's hooks. Runs on the window's thread only.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "pelmar/win32/dialog_commands.h"

namespace pelmar::win32 {

// Messages the program posts to the dialog.
inline constexpr UINT runCallsMessage = WM_APP + 1;   // UiCalls are waiting
inline constexpr UINT watchersMessage = WM_APP + 2;   // the typed-text watchers to be looked at
inline constexpr UINT endMessage = WM_APP + 3;        // end now (wParam: the signal's number)

struct MainWindowHooks {
    std::function<void(DialogCommand command, int delta)> command;  // delta: frequencySpin's steps
    std::function<void(UINT message, WPARAM wParam)> posted;        // one of the messages above
    std::function<void()> endSession;  // the session ends: the station is to stop before this returns
};

class MainWindow {
public:
    explicit MainWindow(MainWindowHooks hooks);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return dialog_; }
    HWND item(int id) const { return GetDlgItem(dialog_, id); }
    // Any thread: the message reaches the hooks on the window's thread.
    void post(UINT message, WPARAM wParam = 0) const;

    // The status label's colour for the carrier indicator, repainted now.
    void showCarrierIndicator(bool transmitting);
    // The status label's text on one line: one wider than the label is drawn smaller, not wrapped.
    void fitStatusText();
    void show();

private:
    static INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void initialise();
    INT_PTR colour(HDC dc, HWND control);

    MainWindowHooks hooks_;
    HWND dialog_ = nullptr;
    std::atomic<HWND> posted_{nullptr};  // the dialog while it can take posted messages
    bool transmitting_ = false;
    HBRUSH background_ = nullptr, log_ = nullptr, frequency_ = nullptr;
    HICON bigIcon_ = nullptr, smallIcon_ = nullptr;
    HFONT statusFont_ = nullptr;  // the status label's smaller font while its text needs one
};

}  // namespace pelmar::win32
