// SPDX-License-Identifier: GPL-3.0-or-later
// The text window: an edit control, its menu, its status line and saving.
#include "pelmar/win32/text_window.h"

#include <windows.h>

#include <filesystem>

#include "common/windows_text.h"
#include "pelmar/text_file.h"
#include "pelmar/win32/edit_text.h"
#include "pelmar/win32/resource_ids.h"

namespace pelmar::win32 {
namespace {

// Shows one text file in a top-level window, an edit control above a status line, and writes it
// back on request. The function open makes a TextWindow on the heap and passes its address through
// CreateWindowExW; procedure ties it to the handle at WM_NCCREATE, hands later messages to handle,
// and deletes it at WM_NCDESTROY. After opening, callers hold just the window handle, and IsWindow
// tells them whether it is still open. The file is read once, in the constructor, and file_ is
// then the basis for the status line and for saving.
constexpr wchar_t className[] = L"PelmarTextWindow";
constexpr int textId = 1, statusId = 2;
// At 96 dots per inch; scaled by the screen's.
constexpr int windowW = 640, windowH = 440, statusH = 22, textPx = 13;

int scaled(int px) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // MulDiv rounds to the nearest pixel: 640 at 120 dots per inch becomes 800. A reported 0
    // counts as 96 and leaves the value as it is.
    return MulDiv(px, dpi > 0 ? dpi : 96, 96);
}

std::string folderOf(const std::string& path) {
    // Made absolute first, so that a bare file name has a parent folder too. With the error code a
    // failure gives an empty path instead of an exception.
    std::error_code ec;
    return exciter::utf8(std::filesystem::absolute(exciter::wide(path), ec).parent_path().wstring());
}

class TextWindow {
public:
    // Members are initialised in the order of their declaration, so file_ is already loaded when
    // shownMode looks at it to settle the mode. Moving mode_ above file_ would break that.
    TextWindow(const std::string& path, TextWindowMode mode, MessageLoop& loop)
        : loop_(loop),
          path_(path),
          name_(exciter::utf8(std::filesystem::path(exciter::wide(path)).filename().wstring())),
          file_(loadTextFile(path)),
          mode_(shownMode(file_, mode)) {}
    ~TextWindow() {
        // The window's children are gone before WM_NCDESTROY, so no control still uses the font by
        // then.
        if (font_) DeleteObject(font_);
    }

    HWND create();
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void build();
    void showTitle() { SetWindowTextW(window_, exciter::wide(textWindowTitle(name_, modified_, mode_)).c_str()); }
    void showStatus(const std::string& text) { SetWindowTextW(status_, exciter::wide(text).c_str()); }
    // The box carries the window's current title, change mark included. It returns the button's
    // id, or 0 if it could not be shown; save and requestClose both take 0 as a refusal.
    int ask(const std::string& question, UINT buttons) {
        const std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
        GetWindowTextW(window_, const_cast<wchar_t*>(title.data()), static_cast<int>(title.size()));
        return MessageBoxW(window_, editText(question).c_str(), title.c_str(), buttons);
    }
    bool save();
    void requestClose();

    MessageLoop& loop_;
    std::string path_, name_;
    TextFile file_;
    TextWindowMode mode_;
    bool modified_ = false;
    bool filling_ = false;  // the file's own text going in: no change of the operator's
    HWND window_ = nullptr, text_ = nullptr, status_ = nullptr;
    HFONT font_ = nullptr;
};

void registerClass() {
    // The class belongs to the process, and registering the same name twice fails, so later
    // windows skip this.
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = TextWindow::procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hIcon = LoadIconW(c.hInstance, MAKEINTRESOURCEW(PELMAR_ICON));
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = className;
    RegisterClassExW(&c);
    registered = true;
}

HACCEL keys() {
    // Loaded at the first call and shared by the text windows; the system frees a table loaded
    // from resources when the program ends.
    static HACCEL loaded = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PELMAR_ACCELERATORS));
    return loaded;
}

HWND TextWindow::create() {
    registerClass();
    // Once attached, the menu is destroyed together with the window.
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr),
                           MAKEINTRESOURCEW(mode_ == TextWindowMode::edit ? PELMAR_EDIT_MENU : PELMAR_TEXT_MENU));
    return CreateWindowExW(0, className, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, scaled(windowW), scaled(windowH),
                           nullptr, menu, GetModuleHandleW(nullptr), this);
}

void TextWindow::build() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                  ES_NOHIDESEL;
    if (mode_ == TextWindowMode::view) style |= ES_READONLY;
    text_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, 0, 0, 0, 0, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(textId)), instance, nullptr);
    status_ = CreateWindowExW(WS_EX_STATICEDGE, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_LEFTNOWORDWRAP,
                              0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(statusId)), instance,
                              nullptr);
    font_ = CreateFontW(-scaled(textPx), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN,
                        L"Courier New");
    SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // Zero lifts the limit on typing, which otherwise stops at about 32,000 characters.
    SendMessageW(text_, EM_SETLIMITTEXT, 0, 0);
    filling_ = true;
    SetWindowTextW(text_, editText(file_.text).c_str());
    filling_ = false;
    showStatus(textWindowStatus(file_, mode_, path_, name_, folderOf(path_), serial::listSerialPorts()));
    showTitle();
}

bool TextWindow::save() {
    if (mode_ != TextWindowMode::edit) return false;
    std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(text_)) + 1, L'\0');
    // The extra place above is for the closing null; the returned count leaves it out, and also
    // corrects a length that was reported too large.
    shown.resize(static_cast<std::size_t>(GetWindowTextW(text_, shown.data(), static_cast<int>(shown.size()))));
    const std::string text = engineText(shown);
    // Asked before anything is written: any answer but OK leaves the file, file_ and modified_ as
    // they were.
    if (!savesWhole(text, file_) && ask(narrowingQuestion(name_), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return false;
    std::string error;
    // On failure modified_ stays set, so the title keeps its mark and closing still asks about the
    // changes.
    if (!saveTextFile(path_, text, file_, error)) {
        showStatus("Not saved: " + error);
        ask(notSavedText(name_, error), MB_OK | MB_ICONERROR);
        return false;
    }
    // The next save hands file_ to savesWhole and saveTextFile again, so it has to follow the text
    // just written.
    file_ = afterSave(text, file_);
    showStatus("Saved.");
    modified_ = false;
    showTitle();
    return true;
}

void TextWindow::requestClose() {
    if (modified_) {
        switch (ask(keepChangesQuestion(name_), MB_YESNOCANCEL | MB_ICONQUESTION)) {
            case IDYES:
                // A save that failed or was declined keeps the window open with the text still in
                // it.
                if (!save()) return;
                break;
            case IDNO: break;
            default: return;  // Cancel, or the question taken away as the program ends
        }
    }
    DestroyWindow(window_);
}

LRESULT CALLBACK TextWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The creation parameter arrives here. window_ must be set now, because build runs at
    // WM_CREATE, before CreateWindowExW has returned the handle to anyone.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TextWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    auto* self = reinterpret_cast<TextWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Covers the messages that come before WM_NCCREATE and after the pointer is cleared.
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Cleared before the delete, so that nothing sent to this window afterwards can reach the
        // freed object.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->loop_.forget(window);
        delete self;  // the window owns it
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT TextWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: build(); return 0;
        case WM_SIZE: {
            // At 96 dots per inch a client area 400 high gives the text 378 and puts the 22 of the
            // status line below it. If there is no room for more than the bar, the text gets
            // height 0 instead of a negative one.
            const int w = LOWORD(lParam), h = HIWORD(lParam), bar = scaled(statusH);
            MoveWindow(text_, 0, 0, w, h > bar ? h - bar : 0, TRUE);
            MoveWindow(status_, 0, h > bar ? h - bar : 0, w, bar, TRUE);
            return 0;
        }
        // Typing belongs in the edit control, so focus given to the frame is passed on.
        case WM_SETFOCUS: SetFocus(text_); return 0;
        case WM_COMMAND:
            // Menu items and accelerator keys share this word with the child controls: 401 and 402
            // are commands, 1 and 2 are controls.
            if (LOWORD(wParam) == PELMAR_TEXT_SAVE) save();
            else if (LOWORD(wParam) == PELMAR_TEXT_CLOSE) requestClose();
            else if (LOWORD(wParam) == textId && HIWORD(wParam) == EN_CHANGE && !filling_ && !modified_) {
                // Reached at the first change since opening or saving; further typing does not set
                // the title again.
                modified_ = true;
                showTitle();
            }
            return 0;
        case WM_CLOSE: requestClose(); return 0;
        default: return DefWindowProcW(window_, message, wParam, lParam);
    }
}

HWND open(const std::string& path, TextWindowMode mode, MessageLoop& loop) {
    auto* window = new TextWindow(path, mode, loop);
    HWND handle = window->create();
    if (!handle) {
        delete window;
        return nullptr;
    }
    loop.addKeys(handle, keys());
    ShowWindow(handle, SW_SHOWNORMAL);
    UpdateWindow(handle);
    return handle;
}

}  // namespace

void openTextWindow(const std::string& path, TextWindowMode mode, MessageLoop& loop) { open(path, mode, loop); }

bool runTextWindow(const std::string& path, TextWindowMode mode, MessageLoop& loop) {
    HWND window = open(path, mode, loop);
    // A window that could not be made counts as closed, not as the program's end.
    if (!window) return true;
    const bool closed = loop.runUntil([&] { return !IsWindow(window); });
    loop.forget(window);
    // Left open when the program ends. Destroying it directly passes by requestClose, so no
    // question is asked about unsaved changes.
    if (IsWindow(window)) DestroyWindow(window);
    return closed;
}

}  // namespace pelmar::win32
