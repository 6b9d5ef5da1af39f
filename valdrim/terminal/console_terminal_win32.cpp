// SPDX-License-Identifier: GPL-3.0-or-later
// The console display of the screen model, the console's key records, the
// line and the console's control events; see console_terminal_win32.h. DOS
// colour numbers are the console's attribute bits as they stand (blue 1,
// green 2, red 4, bright 8), on black.
#include "valdrim/terminal/console_terminal_win32.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "common/exciter_commands.h"
#include "valdrim/screen/cp437.h"
#include "valdrim/terminal/console_keys.h"

namespace valdrim {
namespace {

// Set by the control handler, which the console calls on a thread of its own.
std::atomic<DWORD> endingEvent{~DWORD{0}};
HANDLE wakeEvent = nullptr;    // wakes the keyboard wait when an ending event comes
HANDLE endedEvent = nullptr;   // set once the line is closed: closing the console may go on

// How long the handler of a closing console, a log-off or a shutdown holds
// the process for the carrier-off and the line's close (Windows ends it
// after about 5 s whatever the handler does).
constexpr DWORD closingGrace = 4500;

BOOL WINAPI onControlEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            endingEvent = event;
            ::SetEvent(wakeEvent);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            endingEvent = event;
            ::SetEvent(wakeEvent);
            // Returning lets Windows end the process: not before the carrier is off.
            ::WaitForSingleObject(endedEvent, closingGrace);
            return TRUE;
        default:
            return FALSE;
    }
}

// The exit status of each ending, as the matching signal gives on Linux:
// Ctrl+C is SIGINT's 130, Ctrl+Break SIGBREAK's 149, a closed console, a
// log-off or a shutdown the hang-up's 129.
int statusFor(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return 130;
        case CTRL_BREAK_EVENT: return 149;
        default: return 129;
    }
}

// Shown in place of the screen while the console window is too small for it.
constexpr const char* tooSmallNotice[] = {
    "VALDRIM needs a console window of at least 80 x 25;",
    "please enlarge this one.",
    "Keys are held until then; ESC ends VALDRIM.",
};

bool rowBlank(const TextScreen& screen, int row) {
    for (int c = 1; c <= screenColumns; ++c)
        if (screen.cell(row, c).byte != ' ') return false;
    return true;
}

bool isConsole(DWORD which) {
    DWORD mode = 0;
    const HANDLE handle = ::GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

std::optional<std::string> ConsoleTerminal::unusableConsole() {
    if (!isConsole(STD_INPUT_HANDLE))
        return "the keyboard is not a console's (input redirected?): start VALDRIM in a console window";
    if (!isConsole(STD_OUTPUT_HANDLE))
        return "the screen is not a console's (output redirected?): start VALDRIM in a console window";
    return std::nullopt;
}

ConsoleTerminal::ConsoleTerminal(std::unique_ptr<serial::SerialPort> line) : line_(std::move(line)) {
    input_ = ::GetStdHandle(STD_INPUT_HANDLE);
    originalOutput_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!::GetConsoleMode(input_, &originalInputMode_)) throw std::runtime_error("the keyboard is not a console's");
    wakeEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    endedEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    buffer_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (!wakeEvent || !endedEvent || buffer_ == INVALID_HANDLE_VALUE || !::SetConsoleActiveScreenBuffer(buffer_)) {
        if (buffer_ != INVALID_HANDLE_VALUE) ::CloseHandle(buffer_);
        buffer_ = nullptr;
        throw std::runtime_error("the console cannot show a screen of its own");
    }
    ::SetConsoleCtrlHandler(onControlEvent, TRUE);
    // Keys one by one, unechoed; Ctrl+C reaches the handler; size changes come as events.
    ::SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    const CONSOLE_CURSOR_INFO cursor{25, TRUE};
    ::SetConsoleCursorInfo(buffer_, &cursor);
}

ConsoleTerminal::~ConsoleTerminal() {
    ::SetConsoleMode(input_, originalInputMode_);
    ::SetConsoleActiveScreenBuffer(originalOutput_);
    if (buffer_) ::CloseHandle(buffer_);
    line_.reset();   // drains what was written, the carrier-off above all
    if (carrierOffLost_)   // said once the console shows its own screen again
        std::fprintf(stderr, "VALDRIM: the carrier-off command did not reach the exciter: switch the carrier off there\n");
    ::SetEvent(endedEvent);
    ::SetConsoleCtrlHandler(onControlEvent, FALSE);
}

ConsoleTerminal::WindowSize ConsoleTerminal::windowSize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(buffer_, &info)) return {};
    return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1,
            info.srWindow.Left, info.srWindow.Top};
}

bool ConsoleTerminal::screenShown() {
    const WindowSize size = windowSize();
    if (size.columns < screenColumns || size.rows < textWindowRows) return false;
    // Nothing is drawn on row 25 but what a locate puts there; 24 rows show the rest.
    return size.rows >= screenRows || !shown_ || rowBlank(*shown_, screenRows);
}

void ConsoleTerminal::draw(bool force) {
    if (!shown_) return;
    // A window that changed size without saying so is drawn anew all the same.
    const WindowSize size = windowSize();
    const bool sameWindow = size.columns == drawnSize_.columns && size.rows == drawnSize_.rows &&
                            size.left == drawnSize_.left && size.top == drawnSize_.top;
    if (!force && sameWindow && shown_->version() == shownVersion_) return;
    shownVersion_ = shown_->version();
    drawnSize_ = size;
    if (!screenShown()) {
        const DWORD cells = static_cast<DWORD>(std::max(size.columns, 0) * std::max(size.rows, 0));
        DWORD done = 0;
        ::FillConsoleOutputCharacterW(buffer_, L' ', cells, {static_cast<SHORT>(size.left), static_cast<SHORT>(size.top)}, &done);
        ::FillConsoleOutputAttribute(buffer_, lightGrey, cells, {static_cast<SHORT>(size.left), static_cast<SHORT>(size.top)}, &done);
        SHORT row = static_cast<SHORT>(size.top);
        for (const char* text : tooSmallNotice) {
            const std::wstring wide(text, text + std::char_traits<char>::length(text));
            const DWORD length = static_cast<DWORD>(std::min<std::size_t>(wide.size(), std::max(size.columns, 0)));
            ::WriteConsoleOutputCharacterW(buffer_, wide.c_str(), length, {static_cast<SHORT>(size.left), row++}, &done);
        }
        return;
    }
    const int rows = std::min(size.rows, screenRows);
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(rows * screenColumns));
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= screenColumns; ++c) {
            const Cell& cell = shown_->cell(r, c);
            CHAR_INFO& out = cells[static_cast<std::size_t>((r - 1) * screenColumns + (c - 1))];
            out.Char.UnicodeChar = static_cast<WCHAR>(unicodeForCp437(cell.byte));
            out.Attributes = static_cast<WORD>(cell.colour & 0x0F);
        }
    SMALL_RECT region{static_cast<SHORT>(size.left), static_cast<SHORT>(size.top),
                      static_cast<SHORT>(size.left + screenColumns - 1), static_cast<SHORT>(size.top + rows - 1)};
    ::WriteConsoleOutputW(buffer_, cells.data(), {static_cast<SHORT>(screenColumns), static_cast<SHORT>(rows)}, {0, 0},
                          &region);
    const int row = std::min(shown_->row(), rows);
    const int column = std::min(shown_->column(), screenColumns);
    ::SetConsoleCursorPosition(buffer_, {static_cast<SHORT>(size.left + column - 1), static_cast<SHORT>(size.top + row - 1)});
}

void ConsoleTerminal::present(const TextScreen& screen) {
    shown_ = &screen;
    draw(false);
}

void ConsoleTerminal::checkEnding() {
    const DWORD event = endingEvent.load();
    if (event == ~DWORD{0}) return;
    // The carrier goes off whatever was keyed; the line's close lets it drain.
    if (line_ && line_->write(exciter::carrierOffCommand) != serial::WriteStatus::ok) carrierOffLost_ = true;
    throw ProgramEnd{statusFor(event)};
}

void ConsoleTerminal::readConsoleInput() {
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(input_, &count) || count == 0) return;
    INPUT_RECORD records[64];
    DWORD read = 0;
    if (!::ReadConsoleInputW(input_, records, std::min<DWORD>(count, 64), &read)) return;
    for (DWORD i = 0; i < read; ++i) {
        const INPUT_RECORD& record = records[i];
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            resized_ = true;
            continue;
        }
        if (record.EventType != KEY_EVENT) continue;   // mouse, focus and menu events
        const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        const auto key = keyForConsoleRecord({k.bKeyDown != FALSE, k.wVirtualKeyCode,
                                              static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState});
        if (!key) continue;
        for (WORD n = std::clamp<WORD>(k.wRepeatCount, 1, 16); n > 0; --n) keys_.push_back(*key);
    }
}

std::optional<Key> ConsoleTerminal::nextKey(TimePoint deadline, bool watchLine) {
    bool lineQuiet = false;   // the line's event came with nothing to read: not waited on again in this call
    for (;;) {
        checkEnding();
        if (!keys_.empty()) {
            const Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (resized_) {
            resized_ = false;
            draw(true);
            return std::nullopt;   // the screen may fit again: held keys can go
        }
        HANDLE handles[3] = {input_, wakeEvent, nullptr};
        DWORD count = 2;
        if (watchLine && line_ && !lineQuiet) {
            if (HANDLE received = line_->armReceiveEvent()) {
                if (line_->bytesWaiting() > 0) return std::nullopt;
                handles[count++] = received;
            }
        }
        const TimePoint now = Clock::now();
        DWORD timeout = 0;
        if (deadline == TimePoint::max()) {
            timeout = INFINITE;
        } else if (deadline > now) {
            // Rounded up, so the wake never comes just before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            timeout = static_cast<DWORD>(std::min<long long>(left, 60'000));
        }
        const DWORD woke = ::WaitForMultipleObjects(count, handles, FALSE, timeout);
        if (woke == WAIT_OBJECT_0) {
            readConsoleInput();
            if (keys_.empty() && !resized_ && Clock::now() >= deadline) return std::nullopt;
        } else if (woke == WAIT_OBJECT_0 + 1) {
            continue;   // an ending event: checked at the top
        } else if (woke == WAIT_OBJECT_0 + 2) {
            if (line_->bytesWaiting() > 0) return std::nullopt;
            lineQuiet = true;
        } else if (woke == WAIT_TIMEOUT) {
            return std::nullopt;
        } else {
            throw ProgramEnd{129};   // the console's input went away: end as a hang-up would
        }
    }
}

bool ConsoleTerminal::writeLine(std::string_view bytes) {
    return line_ && line_->write(bytes) == serial::WriteStatus::ok;
}

std::size_t ConsoleTerminal::lineWaiting() { return line_ ? line_->bytesWaiting() : 0; }

std::string ConsoleTerminal::readLine(std::size_t maxBytes) { return line_ ? line_->readAvailable(maxBytes) : std::string(); }

}  // namespace valdrim
