// SPDX-License-Identifier: GPL-3.0-or-later
// window_probe.exe: what the end-to-end tests under Wine read of a running
// Windows program's dialog, run in the same Wine prefix beside it. It moves
// nothing and clicks nothing (the tests click through X with xdotool):
//   window_probe TITLE   one line for the window, its client area, its menu
//                        bar and each control, rectangles on the screen:
//     window L T R B | client L T R B | menubar L T R B
//     control ID L T R B CLASS SELECTED DROPPED TEXT
//       (SELECTED: a list's selected index, else -1; DROPPED: 1 while a combo box's list is open)
// Text is UTF-8 with backslash, CR and LF escaped (\\, \r, \n), so each is one
// line. Exits 1 when no top-level window has that title.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/windows_text.h"

namespace {

std::string escaped(const std::wstring& text) {
    std::string out;
    for (char c : exciter::utf8(text)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// A control's text, asked with a bound: a hung program must not hang the test.
std::wstring textOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             2000, &copied))
        return L"";
    text.resize(copied);
    return text;
}

// Whether a combo box's list is open; false for other controls.
bool droppedDown(HWND window, const std::wstring& className) {
    DWORD_PTR dropped = 0;
    return _wcsicmp(className.c_str(), L"ComboBox") == 0 &&
           SendMessageTimeoutW(window, CB_GETDROPPEDSTATE, 0, 0, SMTO_ABORTIFHUNG, 2000, &dropped) && dropped;
}

// The selected index of a combo box or list box; -1 for other controls.
long selectedIndex(HWND window, const std::wstring& className) {
    UINT message = 0;
    if (_wcsicmp(className.c_str(), L"ComboBox") == 0)
        message = CB_GETCURSEL;
    else if (_wcsicmp(className.c_str(), L"ListBox") == 0)
        message = LB_GETCURSEL;
    else
        return -1;
    DWORD_PTR index = static_cast<DWORD_PTR>(-1);
    if (!SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, 2000, &index)) return -1;
    return static_cast<long>(static_cast<LRESULT>(index));
}

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

BOOL CALLBACK printControl(HWND control, LPARAM) {
    wchar_t className[64] = L"";
    GetClassNameW(control, className, 64);
    RECT r{};
    GetWindowRect(control, &r);
    std::printf("control %d %s %s %ld %d %s\n", GetDlgCtrlID(control), rectText(r).c_str(),
                exciter::utf8(className).c_str(), selectedIndex(control, className),
                droppedDown(control, className) ? 1 : 0, escaped(textOf(control)).c_str());
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_probe TITLE\n");
        return 2;
    }
    HWND window = FindWindowW(nullptr, argv[1]);
    if (!window) return 1;
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("window %s\n", rectText(r).c_str());
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    std::printf("client %s\n", rectText(r).c_str());
    // A menu's items are not readable from another process under Wine: the bar
    // is the menu's height above the client area, its first menu at its left.
    if (GetMenu(window)) {
        const RECT bar{r.left, r.top - GetSystemMetrics(SM_CYMENU), r.right, r.top};
        std::printf("menubar %s\n", rectText(bar).c_str());
    }
    EnumChildWindows(window, printControl, 0);
    std::fflush(stdout);
    return 0;
}
