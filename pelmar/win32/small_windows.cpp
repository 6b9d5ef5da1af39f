// SPDX-License-Identifier: GPL-3.0-or-later
// Running the Mode parameters and About windows: their colours, their Arial
// fonts, and their end on the close box alone.
#include "pelmar/win32/small_windows.h"

#include <windows.h>

#include "pelmar/about_text.h"
#include "pelmar/win32/edit_text.h"
#include "pelmar/win32/resource_ids.h"

namespace pelmar::win32 {
namespace {

// Makes each small window as a modeless dialog, gives it fonts, texts and colours, and turns the
// message loop until it is gone. The SmallWindow lives on the caller's stack; its address goes in
// as the creation parameter and is kept in the dialog's user data, where the procedure finds the
// brush and colours. Struct, brush and font must therefore outlive the window: the callers delete
// the brush and the font only after runUntilClosed has returned.
struct SmallWindow {
    COLORREF background;
    HBRUSH brush;
    COLORREF firstLabel;  // the first label's text colour; the others' is black
    int firstId;
};

// Arial at `points`, as tall as the screen's dots per inch make it.
HFONT arial(int points) {
    HDC screen = GetDC(nullptr);
    // A point is 1/72 inch: 10 points at 96 dots per inch give -(96 * 10) / 72 = -13. The minus
    // sign asks for the height of the characters, not of the whole cell.
    const int height = -(GetDeviceCaps(screen, LOGPIXELSY) * points) / 72;
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, L"Arial");
}

INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return TRUE;
    }
    // Null until WM_INITDIALOG has stored the pointer; a dialog gets some messages before that, so
    // the colour cases test for it.
    const auto* self = reinterpret_cast<const SmallWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    switch (message) {
        case WM_CTLCOLORDLG:
            // For the colour messages a dialog procedure returns the brush itself, not TRUE with a
            // separate result.
            return self ? reinterpret_cast<INT_PTR>(self->brush) : FALSE;
        case WM_CTLCOLORSTATIC: {
            if (!self) return FALSE;
            const auto dc = reinterpret_cast<HDC>(wParam);
            const bool first = GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == self->firstId;
            SetTextColor(dc, first ? self->firstLabel : RGB(0, 0, 0));
            // Matches the brush, or the letters would stand on strips of another colour.
            SetBkColor(dc, self->background);
            return reinterpret_cast<INT_PTR>(self->brush);
        }
        case WM_COMMAND: return TRUE;  // Esc (IDCANCEL) and Enter do nothing: the windows have no buttons
        case WM_CLOSE:
            // Ends a modeless dialog, where EndDialog would not do; the handle then fails
            // IsWindow, which is what runUntilClosed waits for.
            DestroyWindow(window);
            return TRUE;
        default: return FALSE;
    }
}

void setLabel(HWND window, int id, const std::wstring& text) { SetDlgItemTextW(window, id, text.c_str()); }

// Runs it until closed, or until the program ends.
void runUntilClosed(HWND window, MessageLoop& loop) {
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PELMAR_ICON), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);  // painted now, not once the queue is next empty
    loop.addDialog(window);
    loop.runUntil([&] { return !IsWindow(window); });
    loop.forget(window);
    // Still there when the loop stopped because the program ends; it has to go before the caller
    // deletes its font and brush.
    if (IsWindow(window)) DestroyWindow(window);
    // WM_SETICON leaves the icon with the sender, and LoadImageW without LR_SHARED made a private
    // copy, so it is freed here, after the window.
    if (icon) DestroyIcon(icon);
}

HWND create(int resource, SmallWindow& looks) {
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), nullptr, procedure,
                              reinterpret_cast<LPARAM>(&looks));
}

}  // namespace

void showModeParameters(const ModeParametersTexts& texts, MessageLoop& loop) {
    const COLORREF paper = RGB(255, 255, 223);
    SmallWindow looks{paper, CreateSolidBrush(paper), RGB(0, 0, 255), PELMAR_MODE_LINE};
    HWND window = create(PELMAR_MODE_DIALOG, looks);
    HFONT font = arial(10);
    SendDlgItemMessageW(window, PELMAR_MODE_LINE, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowTextW(window, latin1Text(texts.caption).c_str());
    setLabel(window, PELMAR_MODE_LINE, latin1Text(texts.modeLine));
    setLabel(window, PELMAR_MODE_VALUE, latin1Text(texts.modeValueLine));
    setLabel(window, PELMAR_SHIFT_LINE, latin1Text(texts.shiftLine));
    setLabel(window, PELMAR_SPEED_LINE, latin1Text(texts.speedLine));
    runUntilClosed(window, loop);
    DeleteObject(font);
    DeleteObject(looks.brush);
}

void showAbout(MessageLoop& loop) {
    const COLORREF teal = RGB(139, 197, 197);
    SmallWindow looks{teal, CreateSolidBrush(teal), RGB(0, 0, 0), PELMAR_ABOUT_TITLE};
    HWND window = create(PELMAR_ABOUT_DIALOG, looks);
    HFONT font = arial(14);
    SendDlgItemMessageW(window, PELMAR_ABOUT_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowTextW(window, latin1Text(aboutCaption).c_str());
    setLabel(window, PELMAR_ABOUT_TITLE, latin1Text(aboutTitle));
    setLabel(window, PELMAR_ABOUT_TEXT, editText(aboutText));
    runUntilClosed(window, loop);
    DeleteObject(font);
    DeleteObject(looks.brush);
}

}  // namespace pelmar::win32
