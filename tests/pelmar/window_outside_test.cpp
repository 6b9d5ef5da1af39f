// SPDX-License-Identifier: GPL-3.0-or-later
// The real program tried as a careless operator and hostile input would:
// the keyboard alone, setup texts far longer than any station's, and ends
// that come from outside (signals, the display going away) while it keys or
// asks a question. Same private Xvfb and pty as the operator's session.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "setup_fixture.h"
#include "tests/support/pty_exciter.h"
#include "window_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
using testing::dialogTitle;
using testing::XServer;

// Keyboard only: the focus starts in the type-ahead box, and Tab and Shift+Tab
// leave it along the tab order (the frequency box, Set manual freq, the
// preset list, Reset mode, Carrier ON, Carrier OFF, the comms label); Space,
// Enter and the keypad's Enter press the button that has the focus.
TEST_F(WindowEndToEnd, TabLeavesTheTypeAheadBoxAlongTheTabOrderAndSpaceOrEnterPresses) {
    testing_support::PtyExciter exciter;
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(exciter.takeOpening("XA00", patience)) << exciter.receivedText();
    keys(dialog, {"Tab", "Tab", "Tab", "Tab", "Tab", "space"});
    ASSERT_TRUE(exciter.waitForText("T", patience)) << "Carrier ON was not reached";
    keys(dialog, {"Tab", "Return"});
    ASSERT_TRUE(exciter.waitForText("TX", patience)) << exciter.receivedText();

    clickControl(dialog, 132);  // back into the type-ahead box
    keys(dialog, {"shift+Tab", "shift+Tab", "KP_Enter"});
    ASSERT_TRUE(exciter.waitForText("TXX", patience)) << exciter.receivedText();
    EXPECT_TRUE(exciter.staysQuiet(200ms));
    EXPECT_EQ(exciter.receivedText(), "TXX");

    x_.requestClose(dialog);
    expectCleanExit(std::chrono::steady_clock::now());
}

// Setup texts of a thousand characters and more: each list still opens on
// the screen, where the widest entry made its pop-up thousands of pixels wide
// and put it, and every other entry, off to the left of the screen.
TEST_F(WindowEndToEnd, LongSetupTextsKeepTheirListsOnTheScreen) {
    testing_support::PtyExciter exciter;
    std::string setup = testing::exampleSetupText(exciter.slavePath());
    setup.replace(setup.find("ASK Morse,"), 9, std::string(1030, 'N'));
    setup.replace(setup.find("VVV VVV VVV"), 11, std::string(1030, 'M'));
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << setup;
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    const testing::Geometry screen = x_.geometry(x_.rootWindow());
    for (const int id : {121, 124}) {
        SCOPED_TRACE(id);
        clickControl(dialog, id);
        const auto popUp = x_.waitForWindow("", patience);  // the open list: a window without a title
        ASSERT_TRUE(popUp.has_value());
        const testing::Geometry g = x_.geometry(*popUp);
        EXPECT_GE(g.x, 0);
        EXPECT_LE(g.x + g.width, screen.width);
        keys(*popUp, {"Escape"});
        ASSERT_TRUE(x_.waitForNoWindow("", patience));
    }
    x_.requestClose(dialog);
    expectCleanExit(std::chrono::steady_clock::now());
}

// Ended from outside while a dash of a slow preset is on the air: by a signal,
// or by its display going away. Nobody is at the window then, so the carrier
// goes off before the link's grace, and the program ends on its own.
struct OutsideEnd {
    const char* name;
    int signal;   // 0: the X server goes away
    int status;
};

TEST_F(WindowEndToEnd, EndedFromOutsideMidElementItSwitchesTheCarrierOffAndEnds) {
    const OutsideEnd ends[] = {
        {"SIGTERM", SIGTERM, 128 + SIGTERM},
        {"SIGINT", SIGINT, 128 + SIGINT},
        {"SIGHUP", SIGHUP, 128 + SIGHUP},
        {"the display lost", 0, 1},
    };
    for (const OutsideEnd& end : ends) {
        SCOPED_TRACE(end.name);
        XServer x;  // its own, as one case ends it
        ASSERT_TRUE(x.running()) << x.error();
        testing_support::PtyExciter exciter;
        std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
        Program program(folder_, x.name());
        const auto dialog = x.waitForWindow(dialogTitle, patience);
        ASSERT_TRUE(dialog.has_value()) << program.output();
        EXPECT_TRUE(testing::pickFromList(x, *dialog, 121, 0, 1));  // ASK QRSS 3: a dash lasts 9 s
        EXPECT_TRUE(testing::clickControl(x, *dialog, 116));
        EXPECT_TRUE(x.type(*dialog, "T"));
        ASSERT_TRUE(exciter.waitForText("TT", patience)) << exciter.receivedText();
        exciter.clearReceived();

        const auto asked = std::chrono::steady_clock::now();
        if (end.signal != 0)
            ASSERT_TRUE(program.signal(end.signal));
        else
            x.stop();
        const auto status = program.waitForExit(patience);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_EQ(*status, end.status) << program.output();
        EXPECT_GE(std::chrono::steady_clock::now() - asked, 1000ms);  // the link's grace
        EXPECT_EQ(exciter.receivedText(), "X");
    }
}

// The adapter pulled mid-dash: the end cannot switch that carrier off, and
// says so on stderr and by its own status, whatever ended the program.
TEST_F(WindowEndToEnd, AnEndThatCannotSwitchTheCarrierOffSaysSo) {
    testing_support::PtyExciter exciter;
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(testing::pickFromList(x_, dialog, 121, 0, 1));  // ASK QRSS 3: a dash lasts 9 s
    EXPECT_TRUE(testing::clickControl(x_, dialog, 116));
    EXPECT_TRUE(x_.type(dialog, "T"));
    ASSERT_TRUE(exciter.waitForText("TT", patience)) << exciter.receivedText();
    exciter.closeMaster();
    // The link finds the device gone at its next write: the dash's end.
    ASSERT_TRUE(program_->signal(SIGTERM));
    const auto status = program_->waitForExit(patience);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 3) << program_->output();
    EXPECT_NE(program_->output().find("pelmar: carrier-off not delivered: the exciter may still be keyed\n"),
              std::string::npos)
        << program_->output();
}

// A signal while the window runs a loop of its own (a drop-down list's or a
// menu's pop-up, which holds the keyboard and the pointer, or a message box):
// it acts there and then, the carrier goes off, and the program ends with the
// signal's status without anybody closing the pop-up.
TEST_F(WindowEndToEnd, ASignalWhileAPopUpIsOpenEndsTheKeyingAndTheProgram) {
    struct Opening {
        const char* name;
        int signal;
        bool (*open)(XServer& x, unsigned long dialog);
        std::string title;  // of the window it opens ("" a pop-up's), other than the dialog
    };
    const Opening openings[] = {
        {"the Mode list", SIGTERM, [](XServer& x, unsigned long d) { return testing::clickControl(x, d, 121); }, ""},
        {"the File menu", SIGINT, [](XServer& x, unsigned long d) { return x.click(d, 15, layout::menuBarHeight / 2); },
         ""},
        {"the About box", SIGHUP, [](XServer& x, unsigned long d) { return x.keys(d, {"alt+a"}); },
         "DDS LF exciter controller interface"},
        // The port is this program's own already: a re-connect fails with a message box.
        {"a message box", SIGQUIT, [](XServer& x, unsigned long d) { return testing::clickControl(x, d, 128); },
         dialogTitle},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        testing_support::PtyExciter exciter;
        std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
        Program program(folder_, x_.name());
        const auto dialog = x_.waitForWindow(dialogTitle, patience);
        ASSERT_TRUE(dialog.has_value()) << program.output();
        EXPECT_TRUE(testing::pickFromList(x_, *dialog, 121, 0, 1));  // ASK QRSS 3: a dash lasts 9 s
        EXPECT_TRUE(testing::clickControl(x_, *dialog, 116));
        EXPECT_TRUE(x_.type(*dialog, "T"));
        ASSERT_TRUE(exciter.waitForText("TT", patience)) << exciter.receivedText();
        ASSERT_TRUE(opening.open(x_, *dialog));
        ASSERT_TRUE(x_.waitForWindow(opening.title, patience, *dialog).has_value());
        exciter.clearReceived();

        ASSERT_TRUE(program.signal(opening.signal));
        const auto status = program.waitForExit(patience);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_EQ(*status, 128 + opening.signal) << program.output();
        EXPECT_EQ(exciter.receivedText(), "X");
    }
}

// Started with SIGHUP ignored (nohup, so that a closed session leaves it on
// the air), Pelmar goes on ignoring it, and still ends on SIGTERM.
TEST_F(WindowEndToEnd, ASignalIgnoredAtStartStaysIgnored) {
    testing_support::PtyExciter exciter;
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
    testing::ChildProcess program(folder_, {"nohup", PELMAR_BINARY}, {"DISPLAY=" + x_.name()}, "pelmar.err");
    ASSERT_TRUE(x_.waitForWindow(dialogTitle, patience).has_value()) << program.output();
    ASSERT_TRUE(program.signal(SIGHUP));
    EXPECT_FALSE(program.waitForExit(1s).has_value()) << "ended by the SIGHUP it was started to ignore";
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(patience), 128 + SIGTERM);
}

// A signal while the editor asks whether to save its changes: the question is
// taken away unanswered and nothing is saved, even though the toolkit's
// question then returns the answer it was given the time before.
TEST_F(WindowEndToEnd, ASignalWhileTheEditorAsksSavesNothing) {
    testing_support::PtyExciter exciter;  // the line the program ends on, none of the machine's own
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    auto closeWithChange = [&](const std::string& typed) -> std::optional<unsigned long> {
        keys(dialog, {"alt+e"});
        const auto editor = x_.waitForWindow("JUV.SET - Pelmar", patience);
        if (!editor) return std::nullopt;
        keys(*editor, {"ctrl+End"});
        type(*editor, typed);
        keys(*editor, {"ctrl+w"});
        return x_.waitForWindow("*JUV.SET - Pelmar", patience, *editor);  // the question
    };
    const auto first = closeWithChange("1");
    ASSERT_TRUE(first.has_value());
    keys(*first, {"Return"});  // Save
    // Until the save the editor bears the question's title; it takes its
    // plain one when the file is written, then closes.
    ASSERT_TRUE(x_.waitForNoWindow("*JUV.SET - Pelmar", patience));
    ASSERT_TRUE(x_.waitForNoWindow("JUV.SET - Pelmar", patience));
    const std::string saved = testing::fileText(folder_ / "JUV.SET");
    ASSERT_EQ(saved.back(), '1');

    const auto second = closeWithChange("2");
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(program_->signal(SIGTERM));
    const auto status = program_->waitForExit(patience);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 128 + SIGTERM);
    EXPECT_EQ(testing::fileText(folder_ / "JUV.SET"), saved);
}

}  // namespace
}  // namespace pelmar
