// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog kept in memory: its captions and texts, its lists,
// its log bounded however it is written. (The type-ahead it no longer holds:
// typing against the taking is the engine's, tests/engine/type_ahead_test.)
#include "pelmard/memory_view.h"

#include <gtest/gtest.h>


#include "engine/transmission_log.h"

namespace pelmar {
namespace {

TEST(MemoryView, StartsWithTheWindowsCaptionsAndKeepsTheLastText) {
    MemoryView view;
    EXPECT_EQ(view.text(Control::statusLabel), "STANDBY");
    EXPECT_EQ(view.text(Control::logBox), initialLogText);
    EXPECT_EQ(view.text(Control::commsLabel), "Connect to serial port");
    EXPECT_EQ(view.text(Control::sendButton), "SEND DATA");
    view.setText(Control::statusLabel, "TRANSMIT");
    view.setText(Control::commsLabel, "Comms failure!");
    view.updateLog(std::string(initialLogText).size(), "E");
    view.messageBox("Failure to start communications or port already open", "Pelmar,a DDS LF Exciter");
    EXPECT_EQ(view.text(Control::statusLabel), "TRANSMIT");
    EXPECT_EQ(view.text(Control::commsLabel), "Comms failure!");
    EXPECT_EQ(view.text(Control::logBox), "E");
}

TEST(MemoryView, ListsKeepTheirSelectionAndNewEntriesClearIt) {
    MemoryView view;
    view.setEntries(Control::messageCombo, {"TEST", "VVV", "", "BEACON"});
    EXPECT_EQ(view.selection(Control::messageCombo), -1);
    EXPECT_EQ(view.selectedText(Control::messageCombo), "");
    view.selectEntry(Control::messageCombo, 1);
    EXPECT_EQ(view.selectedText(Control::messageCombo), "VVV");
    EXPECT_EQ(view.text(Control::messageCombo), "VVV");  // a list's text is its selected entry, as in the window
    view.selectEntry(Control::messageCombo, 4);           // no such entry: nothing selected
    EXPECT_EQ(view.selection(Control::messageCombo), -1);
    view.selectEntry(Control::messageCombo, 3);
    view.setEntries(Control::messageCombo, {"A", "B", "C", "D"});
    EXPECT_EQ(view.selection(Control::messageCombo), -1);
    EXPECT_EQ(view.selection(Control::modePresetCombo), -1);  // the other list is its own
}

TEST(MemoryView, TheLogFollowsTheTransmissionLogAndStaysBounded) {
    MemoryView view;
    TransmissionLog log;
    for (int i = 0; i < 300 * 1024; ++i) {
        const TransmissionLog::Update u = log.append(static_cast<char>('A' + i % 26));
        view.updateLog(u.dropFront, u.append);
    }
    EXPECT_EQ(view.text(Control::logBox), log.text());
    EXPECT_LE(view.text(Control::logBox).size(), MemoryView::logLimit);
    // Written whole or appended to without drops, it is cut at the front.
    view.setText(Control::logBox, std::string(MemoryView::logLimit + 10, 'x') + "END");
    EXPECT_EQ(view.text(Control::logBox).size(), MemoryView::logLimit);
    view.updateLog(0, std::string(MemoryView::logLimit, 'y') + "TAIL");
    const std::string shown = view.text(Control::logBox);
    EXPECT_EQ(shown.size(), MemoryView::logLimit);
    EXPECT_EQ(shown.substr(shown.size() - 4), "TAIL");
}

}  // namespace
}  // namespace pelmar
