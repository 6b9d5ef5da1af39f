// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog's procedure: start, colours, commands, the spin arrows,
// the close box and the session's end.
#include "pelmar/win32/main_window.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <cstdlib>
#include <string>

#include "engine/display_text.h"
#include "pelmar/win32/resource_ids.h"

namespace pelmar::win32 {
namespace {

// Creates the main dialog and turns its window messages into calls on the hooks.
// CreateDialogParamW hands `this` to procedure, which keeps it in DWLP_USER and forwards later
// messages to handle. handle answers colour requests with brushes the object owns, and passes
// commands, spin steps, posted messages and the session's end on. The carrier's state reaches the
// screen through transmitting_, which showCarrierIndicator sets and colour reads when the label
// repaints.
COLORREF toColorRef(Rgb c) { return RGB(c.r, c.g, c.b); }

// The spin control is given a range it never leaves (each step is refused
// once reported), so the up arrow always reports +1 and raises the frequency.
constexpr int spinRange = 1000000;

// The comms label is a tab stop: with the focus it shows a focus frame, and
// Space runs it as a click does.
LRESULT CALLBACK keyedLabel(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
        // Asks the dialog manager to leave character messages to the label, so that the WM_CHAR
        // case sees Space.
        case WM_GETDLGCODE: return DLGC_WANTCHARS;
        case WM_CHAR:
            if (wParam == L' ')
                SendMessageW(GetParent(label), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(label), STN_CLICKED),
                             reinterpret_cast<LPARAM>(label));
            return 0;
        case WM_SETFOCUS:
        // The frame is drawn only during WM_PAINT, so a change of focus has to force a repaint.
        case WM_KILLFOCUS: InvalidateRect(label, nullptr, TRUE); break;
        case WM_PAINT: {
            // The label paints itself first, as it would otherwise cover the frame. DrawFocusRect
            // inverts pixels, so a second call on the same painting would erase it.
            const LRESULT painted = DefSubclassProc(label, message, wParam, lParam);
            if (GetFocus() == label) {
                HDC dc = GetDC(label);
                RECT r;
                GetClientRect(label, &r);
                DrawFocusRect(dc, &r);
                ReleaseDC(label, dc);
            }
            return painted;
        }
        // A subclass must be removed before its window is gone; the ID 1 matches the one set in
        // initialise.
        case WM_NCDESTROY: RemoveWindowSubclass(label, keyedLabel, 1); break;
        default: break;
    }
    return DefSubclassProc(label, message, wParam, lParam);
}

BOOL CALLBACK unthemeFrame(HWND child, LPARAM) {
    wchar_t kind[16] = {};
    GetClassNameW(child, kind, 16);
    // A themed group box draws its caption in the theme's colour, not the dialog's.
    if (GetDlgCtrlID(child) == -1 && lstrcmpiW(kind, L"Button") == 0) SetWindowTheme(child, L"", L"");
    // TRUE keeps the enumeration going to the next child.
    return TRUE;
}

}  // namespace

// The order matters: CreateDialogParamW runs initialise before it returns, so the up-down class,
// the brushes and the icons have to be ready by then.
MainWindow::MainWindow(MainWindowHooks hooks) : hooks_(std::move(hooks)) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    background_ = CreateSolidBrush(toColorRef(dialogBackground));
    log_ = CreateSolidBrush(toColorRef(logBackground));
    frequency_ = CreateSolidBrush(toColorRef(frequencyBackground));
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    bigIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(PELMAR_ICON), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(PELMAR_ICON), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    dialog_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(PELMAR_MAIN_DIALOG), nullptr, procedure,
                                 reinterpret_cast<LPARAM>(this));
    // Until this is set, post drops its messages.
    posted_ = dialog_;
}

MainWindow::~MainWindow() {
    // Cleared before the window is destroyed, so that later calls to post find null and do
    // nothing.
    posted_ = nullptr;
    if (dialog_) DestroyWindow(dialog_);
    // Deleted only after DestroyWindow, since the dialog paints with these brushes as long as it
    // exists.
    for (HGDIOBJ o : {background_, log_, frequency_}) DeleteObject(o);
    if (statusFont_) DeleteObject(statusFont_);
    for (HICON i : {bigIcon_, smallIcon_})
        if (i) DestroyIcon(i);
}

void MainWindow::post(UINT message, WPARAM wParam) const {
    // One load serves both the test and the call, so posted_ turning null in between cannot put a
    // null handle into PostMessageW.
    if (HWND d = posted_.load()) PostMessageW(d, message, wParam, 0);
}

void MainWindow::show() {
    ShowWindow(dialog_, SW_SHOWNORMAL);
    UpdateWindow(dialog_);
}

void MainWindow::showCarrierIndicator(bool transmitting) {
    transmitting_ = transmitting;
    InvalidateRect(item(127), nullptr, TRUE);
}

// Each call measures from the dialog's own font again, so a short text after a long one returns to
// full size.
void MainWindow::fitStatusText() {
    HWND label = item(127);
    // The extra unit is for the terminator GetWindowTextW writes; the resize then cuts the string
    // to what was copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
    RECT room{};
    GetClientRect(label, &room);
    const auto dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0));
    LOGFONTW look{};
    if (!dialogFont || !GetObjectW(dialogFont, sizeof look, &look)) return;
    HDC dc = GetDC(label);
    HFONT chosen = dialogFont, made = nullptr;
    for (;;) {
        const HGDIOBJ before = SelectObject(dc, chosen);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // A font must not be deleted while selected into a device context, so the former one goes
        // back before `made` is replaced.
        SelectObject(dc, before);
        if (size.cx <= room.right || std::abs(look.lfHeight) <= 6) break;
        // The height may be negative or positive; either way it moves one unit towards zero, as
        // from -12 to -11. The loop stops at 6 even if the text is still too wide.
        look.lfHeight += look.lfHeight < 0 ? 1 : -1;
        if (made) DeleteObject(made);
        chosen = made = CreateFontIndirectW(&look);
        // The previous smaller font is already deleted here, so the dialog's own is the one to
        // fall back on.
        if (!made) {
            chosen = dialogFont;
            break;
        }
    }
    ReleaseDC(label, dc);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
    // The label has its new font by now, so the old one can go. statusFont_ becomes null when the
    // dialog's own font is in use.
    if (statusFont_) DeleteObject(statusFont_);
    statusFont_ = made;
}

void MainWindow::initialise() {
    SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    HWND spin = item(122);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(item(108)), 0);
    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(-spinRange), spinRange);
    SendMessageW(spin, UDM_SETPOS32, 0, 0);
    // The boxes hold what the engine gives them, beyond the 32K an edit control takes at first.
    for (int box : {101, 132}) SendMessageW(item(box), EM_SETLIMITTEXT, 0, 0);
    EnumChildWindows(dialog_, unthemeFrame, 0);
    SetWindowSubclass(item(128), keyedLabel, 1, 0);
}

INT_PTR MainWindow::colour(HDC dc, HWND control) {
    const auto c = controlColours(GetDlgCtrlID(control), transmitting_);
    if (!c) return FALSE;  // the system's colours
    SetTextColor(dc, toColorRef(c->text));
    SetBkColor(dc, toColorRef(c->background));
    SetBkMode(dc, OPAQUE);
    // The brush fills the control's area and SetBkColor the space behind the characters, so both
    // need the same colour.
    const HBRUSH brush = c->background == logBackground         ? log_
                         : c->background == frequencyBackground ? frequency_
                                                                : background_;
    return reinterpret_cast<INT_PTR>(brush);
}

INT_PTR CALLBACK MainWindow::procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* self = reinterpret_cast<MainWindow*>(lParam);
        // The constructor has not yet received the handle from CreateDialogParamW, and initialise
        // needs it to find the controls.
        self->dialog_ = dialog;
        self->initialise();
        return FALSE;  // the focus is the station's to set
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no pointer is stored
    // yet.
    return self ? self->handle(message, wParam, lParam) : FALSE;
}

INT_PTR MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLORDLG: return reinterpret_cast<INT_PTR>(background_);
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORMSGBOX:
            return colour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_COMMAND: {
            const DialogCommand command = commandFor(LOWORD(wParam), HIWORD(wParam));
            if (command != DialogCommand::none) hooks_.command(command, 0);
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == 122 && header->code == UDN_DELTAPOS) {
                const int delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
                hooks_.command(DialogCommand::frequencySpin, delta);
                // A dialog procedure's return value only says that the message was handled; the
                // answer itself goes into DWLP_MSGRESULT. Nonzero refuses the step.
                SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, 1);  // the control's own position stays put
                return TRUE;
            }
            return FALSE;
        }
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of wParam itself, so they are masked off before
            // comparing.
            if ((wParam & 0xFFF0) == SC_CLOSE) {  // the close box, Alt+F4
                hooks_.command(DialogCommand::exit, 0);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            hooks_.command(DialogCommand::exit, 0);
            return TRUE;
        case WM_QUERYENDSESSION:
            SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);  // the session may end: the station stops at its end
            return TRUE;
        case WM_ENDSESSION:
            // wParam is zero when the session is not ending after all, and the station then
            // carries on.
            if (wParam) hooks_.endSession();
            SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, 0);
            return TRUE;
        case runCallsMessage:
        case watchersMessage:
        case endMessage:
            hooks_.posted(message, wParam);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace pelmar::win32
