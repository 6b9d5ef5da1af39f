// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's Win32 view on the real dialog (made from this test's own copy of
// pelmar.rc), under Wine: the engine's calls from another thread reach the
// controls through the posted wake-up, texts cross as the engine means them
// (Latin-1 labels, UTF-8 boxes with "\n"), the log's front is dropped by
// characters, a closed window drops calls instead of holding their threads,
// and the colours follow the table and the carrier indicator.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ui_calls.h"
#include "pelmar/win32/main_window.h"
#include "pelmar/win32/win32_view.h"

namespace pelmar::win32 {
namespace {

class Win32ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainWindowHooks hooks;
        hooks.command = [this](DialogCommand c, int) {
            if (c == DialogCommand::typeAheadEdited) {
                if (view_) view_->typeAheadEdited();
                return;
            }
            commands_.push_back(c);
        };
        hooks.posted = [this](UINT message, WPARAM) {
            if (message == runCallsMessage) calls_.runPending();
        };
        hooks.endSession = [] {};
        window_ = std::make_unique<MainWindow>(hooks);
        ASSERT_NE(window_->handle(), nullptr) << "the dialog resource did not make a dialog";
        view_ = std::make_unique<Win32View>(*window_, calls_);
    }

    // `work` on a thread of its own, as the transmit thread calls, while this
    // (the window's) thread serves the messages that carry its calls.
    void fromAnotherThread(const std::function<void()>& work) {
        const DWORD self = GetCurrentThreadId();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
            PostThreadMessageW(self, WM_NULL, 0, 0);  // wakes the loop below
        });
        MSG message;
        while (!done && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        worker.join();
    }

    std::wstring shown(int id) const {
        HWND control = window_->item(id);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
        return text;
    }

    std::vector<DialogCommand> commands_;
    UiCalls calls_{[this] { window_->post(runCallsMessage); }};
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Win32View> view_;
};

TEST_F(Win32ViewTest, ListsAndLabelsSetFromAnotherThreadReachTheControls) {
    int statusShown = 0;
    view_->onStatusShown([&] { ++statusShown; });
    std::string selected, label;
    int index = -2;
    fromAnotherThread([&] {
        view_->setEntries(Control::modePresetCombo, {"0  ASK Morse", "1  Caf\xE9 & co"});
        view_->selectEntry(Control::modePresetCombo, 1);
        selected = view_->selectedText(Control::modePresetCombo);
        index = view_->selectedIndex(Control::modePresetCombo);
        view_->setText(Control::statusLabel, "TRANSMIT");
        label = view_->text(Control::statusLabel);
    });
    EXPECT_EQ(selected, "1  Caf\xE9 & co");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(label, "TRANSMIT");
    EXPECT_EQ(shown(127), L"TRANSMIT");
    EXPECT_EQ(statusShown, 1);
    EXPECT_EQ(SendMessageW(window_->item(121), CB_GETCOUNT, 0, 0), 2);
    view_->setEntries(Control::messageCombo, {});
    EXPECT_EQ(view_->selectedText(Control::messageCombo), "");
    EXPECT_EQ(view_->selectedIndex(Control::messageCombo), -1);
}

// What is dropped is counted in the engine's characters: a character beyond
// U+FFFF and a line end are two units each in the box.
TEST_F(Win32ViewTest, TheLogDropsItsFrontByCharactersAndShowsLineEnds) {
    EXPECT_EQ(shown(101), L"Transmission log...");
    fromAnotherThread([&] {
        view_->updateLog(0, "\n\xF0\x9F\x98\x80\xC3\xA9 one");
        view_->updateLog(22, "\ntwo");  // "Transmission log...", the line end, the two characters
    });
    EXPECT_EQ(shown(101), L" one\r\ntwo");
    view_->setText(Control::logBox, "a\nb");
    view_->updateLog(2, "c");
    EXPECT_EQ(shown(101), L"bc");
}

DWORD caretOf(HWND box) {
    DWORD from = 0, to = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return from == to ? from : ~DWORD{0};
}

// The operator's edits reach the engine's type-ahead as made, UTF-8 with
// "\n"; what the transmit thread takes leaves the box's front, the caret
// staying with its characters; an edit made before the box was redrawn
// lands where the operator made it.
TEST_F(Win32ViewTest, TheBoxAndTheEnginesTypeAheadStayInStep) {
    TypeAhead typeAhead;
    view_->connectTypeAhead(typeAhead);
    HWND box = window_->item(132);
    SendMessageW(box, EM_SETSEL, 0, 0);
    SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"ab\r\ncd\xD83D\xDE00"));
    EXPECT_EQ(typeAhead.text(), "ab\ncd\xF0\x9F\x98\x80");
    SendMessageW(box, EM_SETSEL, 4, 4);  // after "ab", the line end
    std::string keyed;
    fromAnotherThread([&] {
        keyed = typeAhead.takeFirst().keyed;
        view_->redrawTypeAhead();
    });
    EXPECT_EQ(keyed, "a");
    EXPECT_EQ(shown(132), L"b\r\ncd\xD83D\xDE00");
    EXPECT_EQ(caretOf(box), 3u);
    EXPECT_EQ(typeAhead.text(), "b\ncd\xF0\x9F\x98\x80") << "the box's own redraw is no edit";

    fromAnotherThread([&] { typeAhead.takeFirst(); });  // taken; the box not yet redrawn
    SendMessageW(box, EM_SETSEL, 3, 3);
    SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"X"));  // before "c"
    EXPECT_EQ(typeAhead.text(), "\nXcd\xF0\x9F\x98\x80");
    fromAnotherThread([&] { view_->redrawTypeAhead(); });
    EXPECT_EQ(shown(132), L"\r\nXcd\xD83D\xDE00");
    EXPECT_EQ(caretOf(box), 3u);

    view_->setCaret(Control::typeAheadBox, 2);  // after the line end and "X"
    EXPECT_EQ(caretOf(box), 3u);
}

// The status label keeps to one line: a text wider than it is drawn in a
// smaller font that fits; a text that fits takes the dialog's own again.
TEST_F(Win32ViewTest, AStatusTooWideIsDrawnSmallerNotWrapped) {
    HWND label = window_->item(127);
    const auto dialogFont = reinterpret_cast<HFONT>(SendMessageW(window_->handle(), WM_GETFONT, 0, 0));
    auto width = [&](const wchar_t* text) {
        HDC dc = GetDC(label);
        const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
        SelectObject(dc, before);
        ReleaseDC(label, dc);
        return size.cx;
    };
    RECT room{};
    GetClientRect(label, &room);
    view_->setText(Control::statusLabel, "WAIT 01:23:45");
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)), dialogFont);
    EXPECT_LE(width(L"WAIT 01:23:45"), room.right);
    view_->setText(Control::statusLabel, "STANDBY");
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)), dialogFont);
}

// The comms label is in the Tab order, and Space on it reconnects as a click does.
TEST_F(Win32ViewTest, TheCommsLabelTakesTheFocusAndSpace) {
    HWND label = window_->item(128);
    EXPECT_EQ(GetNextDlgTabItem(window_->handle(), window_->item(126), FALSE), label)
        << "after Carrier OFF, as the layout orders the tab stops";
    SendMessageW(label, WM_CHAR, L' ', 0);
    SendMessageW(label, WM_CHAR, L'x', 0);
    EXPECT_EQ(commands_, std::vector<DialogCommand>{DialogCommand::commsLabel});
}

// The transmit thread is joined from the window's thread once it closes: a
// call it makes then must return at once, unrun, with nobody serving messages.
TEST_F(Win32ViewTest, OnceClosedACallFromAnotherThreadIsDropped) {
    calls_.close();
    std::thread worker([&] { view_->setText(Control::statusLabel, "REFUSED"); });
    worker.join();
    EXPECT_EQ(shown(127), L"STANDBY");
}

// The frames' captions are drawn in the frames' colour (blue), which the
// system's group box would not: read back from the frame's own pixels.
TEST_F(Win32ViewTest, TheFramesCaptionsAreDrawnInTheirColour) {
    ShowWindow(window_->handle(), SW_SHOWNOACTIVATE);
    HWND frame = GetWindow(window_->item(108), GW_HWNDPREV);  // "Frequency", created just before the box
    ASSERT_EQ(GetDlgCtrlID(frame), -1);
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = GetDC(frame);
    int blue = 0, black = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 12; ++y) {
            const COLORREF c = GetPixel(dc, x, y);
            blue += c == RGB(0, 0, 255);
            black += c == RGB(0, 0, 0);
        }
    ReleaseDC(frame, dc);
    EXPECT_GT(blue, 20) << "the caption's strokes";
    EXPECT_EQ(black, 0);
}

struct ColourCase {
    int id;
    bool transmitting;
    COLORREF text, background;
};

TEST_F(Win32ViewTest, ControlsTakeTheirColoursAndTheStatusFollowsTheCarrier) {
    const ColourCase cases[] = {
        {127, false, RGB(0, 126, 0), RGB(158, 202, 245)},   {127, true, RGB(255, 0, 0), RGB(158, 202, 245)},
        {101, false, RGB(255, 0, 0), RGB(226, 226, 226)},   {108, false, RGB(255, 0, 0), RGB(255, 255, 255)},
        {129, false, RGB(0, 126, 0), RGB(158, 202, 245)},   {128, false, RGB(255, 255, 0), RGB(158, 202, 245)},
        {133, false, RGB(255, 255, 0), RGB(158, 202, 245)},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const ColourCase& c : cases) {
        view_->showCarrierIndicator(c.transmitting);
        SetTextColor(dc, RGB(1, 2, 3));
        const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(window_->handle(), WM_CTLCOLORSTATIC,
                                                                 reinterpret_cast<WPARAM>(dc),
                                                                 reinterpret_cast<LPARAM>(window_->item(c.id))));
        LOGBRUSH drawn{};
        ASSERT_NE(brush, nullptr) << c.id;
        GetObjectW(brush, sizeof drawn, &drawn);
        EXPECT_EQ(GetTextColor(dc), c.text) << c.id << " " << c.transmitting;
        EXPECT_EQ(GetBkColor(dc), c.background) << c.id;
        EXPECT_EQ(drawn.lbColor, c.background) << c.id;
    }
    // The buttons, the lists and the type-ahead box keep the system's colours.
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageW(window_->handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(window_->item(132)));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
    DeleteDC(dc);
}

}  // namespace
}  // namespace pelmar::win32
