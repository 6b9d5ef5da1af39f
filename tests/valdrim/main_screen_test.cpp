// SPDX-License-Identifier: GPL-3.0-or-later
// The main screen, the 10-second message clearing, the help pages and the
// communications-error handler, read back from the screen model.
#include "tests/valdrim/session.h"

namespace valdrim_test {
namespace {

// The menu frame in code page 437: one frame character on each side of 15 columns makes 17, which
// fill columns 64 to 80.
const std::string bar = "\xB3";
const std::string top = "\xDA" + std::string(15, '\xC4') + "\xBF";
const std::string separator = "\xC3" + std::string(15, '\xC4') + "\xB4";
const std::string bottom = "\xC0" + std::string(15, '\xC4') + "\xD9";

TEST(MainScreen, DrawnByteForByteAndColourForColour) {
    Session s;
    s.run();
    const std::string title = "LF Exciter Controller and Beacon Message Compiler";
    // 49 characters of title, 15 spaces and 15 of label end at column 79, so a one-digit port
    // leaves column 80 blank.
    EXPECT_EQ(s.row(1), title + spaces(15) + "Connect to COM1" + spaces(1));
    EXPECT_TRUE(s.screen().colourIs(1, 1, 49, 14));
    EXPECT_TRUE(s.screen().colourIs(1, 65, 15, 13));
    // The wording of the notice is not compared, only that there is one and that it has colour 6
    // up to its last character, left of the menu.
    const std::string notice = s.rowTrimmed(3).substr(0, 62);
    EXPECT_FALSE(notice.empty());
    EXPECT_TRUE(s.screen().colourIs(3, 1, static_cast<int>(s.text(3, 1, 63).find_last_not_of(' ') + 1), 6));

    const std::vector<std::string> menu = {
        top, bar + "Function Menu: " + bar, separator,
        bar + "R Report       " + bar, bar + "S SAVE         " + bar,
        bar + "I Send ID      " + bar, bar + "H Help ESC Exit" + bar, separator,
        bar + "F1  ASK        " + bar, bar + "F2  FSK        " + bar,
        bar + "F3  DFSK       " + bar, bar + "F4  MFSK       " + bar,
        bar + "F5  HELL       " + bar, bar + "F6  FREQ       " + bar,
        bar + "F7  SHIFT      " + bar, bar + "F8  SPEED      " + bar,
        bar + "F9  SCRIPT     " + bar, bar + "F10 Beacon Off " + bar,
        bar + "F11 TX ON      " + bar, bar + "F12 TX OFF     " + bar, bottom,
    };
    // The 21 menu lines stand on rows 3 to 23. The top edge, the heading and the first separator,
    // rows 3 to 5, have colour 14, the rest 15.
    for (int i = 0; i < 21; ++i) {
        const int row = 3 + i;
        EXPECT_EQ(s.text(row, 64, 17), menu[static_cast<std::size_t>(i)]) << "row " << row;
        EXPECT_TRUE(s.screen().colourIs(row, 64, 17, row <= 5 ? 14 : 15)) << "row " << row;
    }
    for (int row : {2, 24, 25}) EXPECT_EQ(s.row(row), spaces(80)) << row;
    for (int row = 4; row <= 23; ++row) EXPECT_EQ(s.text(row, 1, 63), spaces(63)) << row;
    EXPECT_EQ(s.screen().colour(), 15);
    EXPECT_EQ(s.onLine(), "");   // nothing is sent at start
}

// The label starts at column 65 while it fits and otherwise moves left to end at column 80. It
// can't start before column 51, as the title ends at 49 and a space follows.
TEST(MainScreen, PortLabels) {
    Session two(testState("10"));
    two.run();
    EXPECT_EQ(two.text(1, 65, 16), "Connect to COM10");   // runs to column 80
    Session path(testState("/dev/ttyUSB0"));
    path.run();
    // 11 characters of "Connect to " and 12 of path make 23, so the label starts at column 58.
    EXPECT_EQ(path.text(1, 58, 23), "Connect to /dev/ttyUSB0");  // moved left to end at column 80
    EXPECT_EQ(path.row(2), spaces(80));
    EXPECT_EQ(valdrim::deviceTextFor(testState("/dev/ttyUSB0")), "com/dev/ttyUSB0:9600,N,8,1,CS0,DS0");
    const std::string fits = "/dev/serial/by-id/u";   // 11 + 19 characters fill columns 51 to 80
    Session full(testState(fits));
    full.run();
    EXPECT_EQ(full.text(1, 51, 30), "Connect to " + fits);
    // Only 19 columns are left for the path after "Connect to ", so a longer one is cut to three
    // dots and its last 16 characters, the end that tells ports apart.
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3QZ-if00-port0";
    Session longPath(testState(byId));
    longPath.run();
    // Row 1 keeps the title and the end of the path; nothing wraps.
    EXPECT_EQ(longPath.row(1), "LF Exciter Controller and Beacon Message Compiler Connect to ...KX3QZ-if00-port0");
    EXPECT_TRUE(longPath.screen().colourIs(1, 51, 30, 13));
    EXPECT_EQ(longPath.row(2), spaces(80));
    EXPECT_EQ(longPath.text(3, 64, 17), top);
}

// The ticks come at 10 s, 20 s and so on from the start, not 10 s after a message: the one shown
// at 12 s is gone after 8 s.
TEST(MainScreen, TheTimerClearsBothMessageLinesEveryTenSeconds) {
    Session s;
    s.device.keyAt(3s, Key::function(1));
    // Just before the first tick, the message of 3 s must still be there in full.
    s.device.actionAt(9900ms, [&] {
        EXPECT_EQ(s.text(23, 5, 52), "ASK Mode set!" + spaces(39));
        EXPECT_TRUE(s.screen().colourIs(23, 5, 13, 15));
    });
    s.device.keyAt(12s, Key::function(2));
    s.device.actionAt(19s, [&] { EXPECT_EQ(s.text(23, 5, 13), "FSK Mode set!"); });
    // Without this the run would end with the last action at 19 s, before the tick that is to
    // clear the line.
    s.device.endAt(25s);
    s.run();
    EXPECT_EQ(s.row(23).substr(0, 50), spaces(50));   // cleared at 20 s
    EXPECT_EQ(s.row(24).substr(0, 78), spaces(78));
    EXPECT_EQ(s.text(23, 64, 17), bottom);             // the menu frame is left alone
    EXPECT_EQ(s.onLine(), "M1M2");
}

// The other end of the same rule: a message drawn 1 ms before the tick is cleared with it and gets
// no time of its own.
TEST(MainScreen, ATickClearsAMessageAtTenSecondsHoweverLateItCame) {
    Session s;
    s.device.keyAt(9999ms, Key::function(11));
    // Half a millisecond after the key, to prove that the message was drawn at all; otherwise the
    // blank line at the end would show nothing.
    s.device.actionAt(9999ms + 500us, [&] { EXPECT_EQ(s.text(23, 5, 15), "TRANSMITTER ON!"); });
    s.device.endAt(10001ms);
    s.run();
    EXPECT_EQ(s.text(23, 5, 15), spaces(15));
}

// Each page ends in a prompt that takes one key. The keys used here, x and a space, have no
// command, so they only turn the page and nothing reaches the line.
TEST(Help, TwoPagesThenTheMainScreenAgain) {
    Session s;
    s.device.typeAt(1s, "h");
    s.device.actionAt(2s, [&] {
        // Page 1 from row 5 with the title, notice and menu still in view.
        EXPECT_EQ(s.rowTrimmed(5).substr(0, 35), "DDS LF EXCITER CONTROL PROGRAM HELP");
        EXPECT_TRUE(s.screen().colourIs(5, 1, 35, 7));
        EXPECT_EQ(s.text(13, 1, 57), "2. To `compile' a text file message into a beacon message");
        EXPECT_EQ(s.text(20, 1, 52), "   when power is applied, even without the computer.");
        EXPECT_EQ(s.text(22, 1, 27), "Press a key to continue... ");
        EXPECT_TRUE(s.screen().colourIs(22, 1, 27, 15));
        EXPECT_EQ(s.text(1, 1, 10), "LF Exciter");
        EXPECT_EQ(s.text(9, 64, 17), bar + "H Help ESC Exit" + bar);
    });
    s.device.typeAt(3s, "x");
    s.device.actionAt(4s, [&] {
        // Page 2 has scrolled page 1 and the main screen away and fills the screen.
        EXPECT_EQ(s.row(1), "Use the menu commands which appear to the right to control the program." + spaces(9));
        EXPECT_EQ(s.rowTrimmed(2), "The upper group are general commands. The lower group use the`F' or");
        EXPECT_EQ(s.rowTrimmed(3), "`Function' keys on the keyboard, and offer direct control of the LF");
        EXPECT_EQ(s.rowTrimmed(15),
                  "in the Exciter, and are sent as `$Fhhmmll', `$Axx', `$Mn', and `$Knnnn'");
        EXPECT_EQ(s.rowTrimmed(18),
                  "for about 100,000 SAVE cycles! There is no capability for compiling bit-maps.");
        EXPECT_EQ(s.rowTrimmed(20), "For more information, read VALDRIM.TXT and see the example SCRIPT.TXT.");
        EXPECT_EQ(s.row(22), "Press a key to continue... " + spaces(53));
        for (int row : {21, 23, 24, 25}) EXPECT_EQ(s.row(row), spaces(80)) << row;
        EXPECT_EQ(s.screen().row(), 24);
    });
    s.device.typeAt(5s, " ");
    s.run();
    EXPECT_EQ(s.text(1, 1, 10), "LF Exciter");
    EXPECT_EQ(s.text(3, 64, 17), top);
    // Page 1 had its title on this row, so blanks here show that the main screen was cleared and
    // not just drawn over the help.
    EXPECT_EQ(s.text(5, 1, 20), spaces(20));
    EXPECT_EQ(s.onLine(), "");
}

// A bound key is no answer to "Press a key": it acts, and the page stays.
TEST(Help, ABoundKeyAtAPromptActsAndTheWaitGoesOn) {
    Session s;
    s.device.typeAt(1s, "h");
    s.device.keyAt(2s, Key::function(1));
    // F1 has sent its command and confirmed it on row 23, just below the prompt on row 22, with
    // the page still standing.
    s.device.actionAt(2500ms, [&] {
        EXPECT_EQ(s.onLine(), "M1");
        EXPECT_EQ(s.text(5, 1, 35), "DDS LF EXCITER CONTROL PROGRAM HELP");
        EXPECT_EQ(s.text(22, 1, 27), "Press a key to continue... ");
        EXPECT_EQ(s.text(23, 5, 13), "ASK Mode set!");
    });
    // An unbound key does answer the prompt and brings page 2, where F12 is then tried in the same
    // way.
    s.device.typeAt(3s, "x");
    s.device.keyAt(4s, Key::function(12));
    s.device.actionAt(4500ms, [&] {
        EXPECT_EQ(s.onLine(), "M1X");
        EXPECT_EQ(s.rowTrimmed(1), "Use the menu commands which appear to the right to control the program.");
    });
    s.device.typeAt(5s, "x");
    s.run();
    EXPECT_EQ(s.text(1, 1, 10), "LF Exciter");
    // Back on the main screen, nothing is left of page 1.
    EXPECT_EQ(s.text(5, 1, 35), spaces(35));
    EXPECT_EQ(s.onLine(), "M1X");
}

TEST(ErrorHandler, AFailedWriteShowsTheMessageAndNoConfirmation) {
    Session s;
    // Writes count from 0, so the M1 of F1 goes out as write 0 and the ones after it fail.
    s.device.failWritesFrom(1);
    s.device.keyAt(1s, Key::function(1));    // goes out
    s.device.keyAt(2s, Key::function(2));    // fails
    s.device.actionAt(2500ms, [&] {
        // 29 characters and 30 spaces cover columns 5 to 63, right up to the menu, so nothing of
        // the earlier "ASK Mode set!" is left behind.
        EXPECT_EQ(s.text(23, 5, 59), "Exciter communications error!" + spaces(30));
    });
    s.device.keyAt(3s, Key::function(3));    // fails again: the same text in the same place
    s.device.typeAt(4s, "s");
    // The script ends at 4 s, before the tick at 10 s would clear the message.
    s.run();
    EXPECT_EQ(s.text(23, 5, 59), "Exciter communications error!" + spaces(30));
    EXPECT_EQ(s.text(23, 64, 17), bottom);
    EXPECT_FALSE(s.ended);                   // the handler never ends the program
    EXPECT_EQ(s.onLine(), "M1");
}

// Here the failure comes from the real port, whose other end is closed, and not from the count set
// by failWritesFrom.
TEST(ErrorHandler, AVanishedDeviceIsReportedAndTheProgramCarriesOn) {
    Session s;
    s.device.actionAt(1s, [&] { s.pty->exciter.closeMaster(); });
    s.device.keyAt(2s, Key::function(11));
    s.device.keyAt(3s, Key::function(12));
    s.run();
    EXPECT_EQ(s.text(23, 5, 59), "Exciter communications error!" + spaces(30));
    EXPECT_FALSE(s.ended);
}

// The clock still at 1 s shows that the program ended by itself on ESC; the F1 due at 2 s is never
// read.
TEST(CommandLoop, EscEndsAtOnceWithoutWriting) {
    Session s;
    s.device.typeAt(1s, "\x1b");
    s.device.keyAt(2s, Key::function(1));
    s.run();
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.device.elapsed(), 1s);
    EXPECT_EQ(s.onLine(), "");
}

// While the display shows its notice in place of the screen, keys are held
// and act once the screen is back; ESC ends the program wherever it is.
TEST(CommandLoop, KeysWaitWhileTheScreenIsNotShownAndEscStillEnds) {
    Session s;
    s.device.showAt(1s, false);
    s.device.keyAt(2s, Key::function(11));
    s.device.typeAt(2s, "s");
    // Both keys were pressed at 2 s, yet nothing has been written while the screen is hidden.
    s.device.actionAt(3s, [&] { EXPECT_EQ(s.device.written(), ""); });
    s.device.showAt(4s, true);
    // A millisecond after the screen is back, both held keys have acted in the order pressed, T
    // before S, and the message of the later one stands.
    s.device.actionAt(4s + 1ms, [&] {
        EXPECT_EQ(s.onLine(), "TS");
        EXPECT_EQ(s.text(23, 5, 22), "Data saved to Exciter.");
    });
    s.device.typeAt(5s, "i");              // an entry, where ESC only clears the line
    s.device.showAt(6s, false);
    s.device.typeAt(7s, "\x1b");
    // Leaves the run 13 s more after ESC, so that an elapsed time of 7 s can only mean the program
    // ended at the key.
    s.device.endAt(20s);
    s.run();
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.device.elapsed(), 7s);
    EXPECT_EQ(s.onLine(), "TS");
}

// q has no command and sends nothing; s and S both send S, and r sends R, which makes SSR.
TEST(CommandLoop, LowerCaseLettersActLikeCapitalsAndOtherKeysAreIgnored) {
    Session s;
    s.device.typeAt(1s, "qs");
    s.device.keyAt(2s, Key::other());   // an arrow key
    s.device.typeAt(3s, "S");
    s.device.typeAt(4s, "r");
    s.run();
    EXPECT_EQ(s.onLine(), "SSR");
    // The text of the last save still stands after R, with blanks behind it.
    EXPECT_EQ(s.text(23, 5, 53), "Data saved to Exciter." + spaces(31));
}

}  // namespace
}  // namespace valdrim_test
