// SPDX-License-Identifier: GPL-3.0-or-later
// The commands behind the keys, checked as the bytes that crossed the pty and
// the confirmations on the screen; the ID message on the manual clock.
#include <cstring>

#include "tests/valdrim/session.h"

namespace valdrim_test {
namespace {

// Drives scripted sessions of the program and checks the bytes it sent and the text it showed.
// Keys, typed text and actions are queued with their times first, and run() then plays them, so
// checks placed after run() see just the final state. A check on a passing state, such as a prompt
// that a confirmation later overwrites, has to sit in an actionAt() callback. onLine() gives the
// bytes without their times; tests of keying rhythm compare the timed writes() instead. Screen
// positions are row, column and length.
TEST(Commands, EachKeySendsItsCommandAndConfirms) {
    struct Case {
        Key key;
        const char* bytes;
        std::string confirmation;
    };
    const Case cases[] = {
        {Key::function(1), "M1", "ASK Mode set!" + spaces(39)},
        {Key::function(2), "M2", "FSK Mode set!" + spaces(39)},
        {Key::function(3), "M3", "DFSK Mode set!" + spaces(39)},
        {Key::function(4), "M4", "MFSK Mode set!" + spaces(39)},
        {Key::function(5), "M5", "HELL Mode set!" + spaces(39)},
        {Key::function(10), "M0", "Beacon Mode OFF!" + spaces(39)},
        {Key::function(11), "T", "TRANSMITTER ON!" + spaces(38)},
        {Key::function(12), "X", "TRANSMITTER OFF!" + spaces(39)},
        {Key::character('S'), "S", "Data saved to Exciter." + spaces(31)},
    };
    for (const Case& c : cases) {
        // A new session for each case keeps one command's bytes and confirmation from passing for
        // another's.
        Session s;
        s.device.keyAt(1s, c.key);
        s.run();
        EXPECT_EQ(s.onLine(), c.bytes);
        EXPECT_EQ(s.text(23, 5, static_cast<int>(c.confirmation.size())), c.confirmation) << c.bytes;
    }
}

TEST(Commands, CarrierOnThenOffIsExactlyTwoBytes) {
    Session s;
    s.device.keyAt(1s, Key::function(11));
    s.device.keyAt(2s, Key::function(12));
    s.run();
    EXPECT_EQ(s.onLine(), "TX");
    // onLine() alone could miss a stray byte that arrives late, so the line is watched for a
    // further 100 ms.
    EXPECT_TRUE(s.pty->exciter.staysQuiet(100ms));
}

TEST(Entries, FrequencyWithItsHintAndConfirmation) {
    Session s;
    s.device.keyAt(1s, Key::function(6));
    // Checked while the entry is open: the confirmation will overwrite the prompt in row 23.
    s.device.actionAt(2s, [&] {
        EXPECT_EQ(s.text(23, 5, 20), "Enter frequency (Hz)");
        EXPECT_EQ(s.text(23, 35, 2), "? ");
        EXPECT_EQ(s.text(24, 5, 36), "(max 666667Hz)" + spaces(22));
    });
    s.device.typeAt(3s, "136000\r");
    s.run();
    EXPECT_EQ(s.onLine(), "F0FAACE");
    EXPECT_EQ(s.text(23, 5, 22), "Frequency F0FAACE set!");
    // The 22-character confirmation ends at column 26, so 37 blanks reach column 63, just short of
    // the menu frame at 64.
    EXPECT_EQ(s.text(23, 27, 37), spaces(37));    // the entry is blanked
    EXPECT_EQ(s.text(24, 5, 14), "(max 666667Hz)"); // the hint stays
}

TEST(Entries, EachEntryEncodedAsTheExciterExpects) {
    struct Case {
        int key;
        const char* typed;
        const char* bytes;
        const char* confirmation;
        const char* hint;
    };
    // The expected words follow from two scales. Frequency and shift use about 7.55 steps per Hz:
    // 16 Hz gives 120.8, rounded to 121 or hex 79, and a shift of 5 Hz gives 37.7, rounded to 38
    // or hex 26. A shift keeps just the low byte, so one step down is FF. Dot length uses 64 steps
    // per second: 0.1 s gives 6, and 1000 s gives 64000 or hex FA00. Enter alone counts as zero,
    // and &H starts a hexadecimal number.
    const Case cases[] = {
        {6, "\r", "F000000", "Frequency F000000 set!", "(max 666667Hz)"},
        {6, "136500\r", "F0FB98C", "Frequency F0FB98C set!", "(max 666667Hz)"},
        {6, "&H10\r", "F000079", "Frequency F000079 set!", "(max 666667Hz)"},  // 16 Hz
        {7, "5\r", "A26", "Shift A26 set!", "(max 34Hz)"},
        {7, "33.908\r", "A00", "Shift A00 set!", "(max 34Hz)"},   // exactly 256 steps wraps
        {7, "-0.13245\r", "AFF", "Shift AFF set!", "(max 34Hz)"},
        {8, "0.1\r", "K0006", "Speed K0006 set!", "(max 1000 sec)"},
        {8, "1000\r", "KFA00", "Speed KFA00 set!", "(max 1000 sec)"},
        {8, "&H10\r", "K0400", "Speed K0400 set!", "(max 1000 sec)"},
    };
    for (const Case& c : cases) {
        Session s;
        s.device.keyAt(1s, Key::function(c.key));
        s.device.typeAt(2s, c.typed);
        s.run();
        EXPECT_EQ(s.onLine(), c.bytes) << c.typed;
        EXPECT_EQ(s.text(23, 5, static_cast<int>(std::strlen(c.confirmation))), c.confirmation) << c.typed;
        EXPECT_EQ(s.text(24, 5, static_cast<int>(std::strlen(c.hint))), c.hint) << c.typed;
    }
}

// The blanks after a hint are part of what is checked, since they clear what a longer text may
// have left in row 24. The two empty entries send zero words back to back.
TEST(Entries, HintsWithTheirTrailingSpaces) {
    Session s;
    s.device.keyAt(1s, Key::function(7));
    s.device.actionAt(2s, [&] {
        EXPECT_EQ(s.text(23, 5, 16), "Enter shift (Hz)");
        EXPECT_EQ(s.text(24, 5, 39), "(max 34Hz)" + spaces(26) + "   ");
    });
    s.device.typeAt(3s, "\r");
    s.device.keyAt(4s, Key::function(8));
    s.device.actionAt(5s, [&] {
        EXPECT_EQ(s.text(23, 5, 22), "Enter dot length (sec)");
        EXPECT_EQ(s.text(24, 5, 33), "(max 1000 sec)" + spaces(19));
    });
    s.device.typeAt(6s, "\r");
    s.run();
    EXPECT_EQ(s.onLine(), "A00K0000");
}

TEST(Entries, AMaximumWiderThanItsFieldIsShownWhole) {
    // The larger state value raises the maximum to 100000000 / 30 = 3333333, one digit more than
    // the usual 666667; the shift limit likewise grows from two digits to three.
    Session s(testState("1", 100000000.0f));
    s.device.keyAt(1s, Key::function(6));
    s.device.actionAt(2s, [&] { EXPECT_EQ(s.text(24, 5, 16), "(max 3333333Hz) "); });
    s.device.typeAt(3s, "\r");
    s.device.keyAt(4s, Key::function(7));
    s.device.actionAt(5s, [&] { EXPECT_EQ(s.text(24, 5, 12), "(max 170Hz) "); });
    s.device.typeAt(6s, "\r");
    s.run();
    // The width is a minimum: shorter numbers are padded on the left, and longer ones are not cut.
    EXPECT_EQ(valdrim::formatWhole(34.0f, 2), "34");
    EXPECT_EQ(valdrim::formatWhole(5.0f, 2), " 5");
    EXPECT_EQ(valdrim::formatWhole(2.5f, 1), "2");   // ties to even
}

TEST(Entries, RefusedEntriesAskAgainInPlaceAndSendNothingMeanwhile) {
    Session s;
    s.device.keyAt(1s, Key::function(6));
    s.device.typeAt(2s, "abc\r");
    s.device.actionAt(3s, [&] {
        EXPECT_EQ(s.text(24, 35, 15), "Redo from start");
        EXPECT_EQ(s.text(23, 35, 29), "? " + spaces(27));
        EXPECT_EQ(s.text(23, 5, 20), "Enter frequency (Hz)");
        EXPECT_EQ(s.device.written(), "");
    });
    // Two refusals in a row, the second for a comma inside the number; the entry must still be
    // open for the valid text that follows.
    s.device.typeAt(4s, "12x\r1,2\r");
    s.device.typeAt(5s, "1360x\b00\r");       // Backspace edits the entry
    s.run();
    EXPECT_EQ(s.onLine(), "F0FAACE");
    EXPECT_EQ(s.text(1, 1, 10), "LF Exciter");   // no scrolling
    EXPECT_EQ(s.text(23, 64, 1), "\xC0");
}

// The limit tested is the size of the word before it is cut to the digits sent: 1e9 s at 64 steps
// per second is 6.4e10, beyond the 4.29e9 that 32 bits hold. The negative shift covers the other
// end of the range.
TEST(Entries, AWordBeyond32BitsSendsNothingAndSaysSo) {
    Session s;
    s.device.keyAt(1s, Key::function(6));
    s.device.typeAt(2s, "1e30\r");
    s.device.keyAt(3s, Key::function(7));
    s.device.typeAt(4s, "-1e30\r");
    s.device.actionAt(5s, [&] { EXPECT_EQ(s.text(23, 5, 33), "Shift out of range, nothing sent!"); });
    s.device.keyAt(6s, Key::function(8));
    s.device.typeAt(7s, "1e9\r");
    s.run();
    EXPECT_EQ(s.text(23, 5, 38), "Dot length out of range, nothing sent!");
    EXPECT_EQ(s.onLine(), "");
}

TEST(Entries, TypingScrollsBeforeTheMenuFrame) {
    Session s;
    s.device.keyAt(1s, Key::function(8));
    // The entry has 27 columns, 37 to 63, so 40 digits must scroll or they would overwrite the
    // frame corner at 64.
    s.device.typeAt(2s, std::string(40, '1'));
    s.device.actionAt(3s, [&] { EXPECT_EQ(s.text(23, 64, 1), "\xC0"); });
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // 2 would become part of the escape. The 2 s entry then gives 128 steps, hex 80.
    s.device.typeAt(4s, "\x1b" "2\r");   // ESC clears what was typed
    s.run();
    EXPECT_EQ(s.onLine(), "K0080");
}

// The blanking must follow the visible width, not the typed length: 40 blanks from column 37 would
// run to column 76 and wipe out the frame corner at 64.
TEST(Entries, ARefusedLongEntryIsBlankedAsFarAsItWasShown) {
    Session s;
    s.device.keyAt(1s, Key::function(6));
    s.device.typeAt(2s, std::string(40, 'x') + "\r");
    s.device.actionAt(3s, [&] {
        EXPECT_EQ(s.text(23, 35, 29), "? " + spaces(27));
        EXPECT_EQ(s.text(23, 64, 1), "\xC0");
    });
    s.device.typeAt(4s, "1\r");
    s.run();
    EXPECT_EQ(s.onLine(), "F000008");
}

// The keys arrive between the "1" and the "0", yet the entry still reads 10, which gives 75 steps
// or hex 4B. The final F000000 comes from the single remembered F6, answered with Enter alone.
TEST(Entries, FunctionKeysTypedDuringAnEntryRunAfterItOnceEach) {
    Session s;
    s.device.keyAt(1s, Key::function(6));
    s.device.typeAt(2s, "1");
    s.device.keyAt(2s, Key::function(11));
    s.device.keyAt(2s, Key::function(6));     // its own key, twice: remembered once
    s.device.keyAt(2s, Key::function(6));
    s.device.typeAt(3s, "0\r");
    s.device.typeAt(4s, "\r");                // the second F6 run
    s.run();
    // F11 runs at the first step after the entry, before the command goes out.
    EXPECT_EQ(s.onLine(), "TF00004BF000000");
}

TEST(Report, ShowsTheLast70PrintableCharactersAndKeepsThemAcrossHelp) {
    Session s;
    s.device.actionAt(1s, [&] { s.pty->reply("early"); });   // before any R: collected too
    s.device.actionAt(2s, [&] { EXPECT_EQ(s.text(24, 5, 10), "early     "); });
    s.device.typeAt(3s, "r");
    s.device.actionAt(4s, [&] { EXPECT_EQ(s.text(24, 5, 5), "early"); });  // shown until the next character
    std::string reply;
    // Of these 80 digits the first 10 must drop out, along with the line before them, leaving
    // reply.substr(10).
    for (int i = 0; i < 80; ++i) reply += static_cast<char>('0' + i % 10);
    s.device.actionAt(5s, [&] { s.pty->reply("F=136000\r\n" + reply); });
    s.device.actionAt(6s, [&] {
        EXPECT_EQ(s.text(24, 5, 75), reply.substr(10) + spaces(5));
        EXPECT_TRUE(s.screen().colourIs(24, 5, 70, 7));
        // The report is drawn in colour 7, and the current colour must be back at 15 for whatever
        // is written next.
        EXPECT_EQ(s.screen().colour(), 15);
    });
    s.device.typeAt(7s, "h");
    s.device.typeAt(8s, "xx");
    s.device.actionAt(9s, [&] { EXPECT_EQ(s.row(24), spaces(80)); });  // empty after the redraw
    s.device.actionAt(10500ms, [&] { s.pty->reply("!"); });
    s.run();
    // One new character brings back 69 old digits in front of it, so the text was kept although
    // the row was blank after the redraw.
    EXPECT_EQ(s.text(24, 5, 70), reply.substr(11) + "!");
    EXPECT_EQ(s.onLine(), "R");
    EXPECT_EQ(s.controller.state().reportText.size(), 70u);
}

// A line faster than the program: the screen is still brought up to date
// every 50 ms, the line is read in blocks, and ESC still ends the program.
TEST(Report, AFloodOnTheLineStillReachesTheScreen) {
    Session s(testState(), false);
    s.device.actionAt(1s, [&] { s.device.flood("0123456789", 10us, 20us); });   // 100 KB/s
    s.device.typeAt(2s, "\x1b");
    // A fallback end: if ESC were ignored, the run would go on to 3 s and fail the elapsed check.
    s.device.endAt(3s);
    s.run();
    EXPECT_TRUE(s.ended);
    EXPECT_LT(s.device.elapsed(), 2s + 5ms);
    // Starting at 1 s, when the flood begins, makes the wait for the first update count as a gap
    // too.
    Clock::duration last = 1s, longestGap{};
    for (Clock::duration at : s.device.presents) {
        if (at < 1s) continue;
        longestGap = std::max(longestGap, at - last);
        last = at;
    }
    // The loop above measures gaps only between updates, so updates that stopped early would go
    // unnoticed without this check.
    EXPECT_GT(last, 2s - 50ms);
    EXPECT_LE(longestGap, valdrim::Console::presentInterval + 1ms);
    EXPECT_GT(s.device.flooded(), 50'000u);
    EXPECT_GE(s.device.flooded() / s.device.lineReads(), 4u);   // blocks, not a byte per pass
    // The flood repeats ten digits, so byte i is i % 10 and the expected tail follows from the
    // count of bytes sent.
    std::string tail;
    for (std::size_t i = s.device.flooded() - 70; i < s.device.flooded(); ++i) tail += static_cast<char>('0' + i % 10);
    EXPECT_EQ(s.text(24, 5, 70), tail);
}

// An "e" is one dot of 100 ms, called D below: T starts it and X ends it, a second X follows after
// another D, and 3 D of silence close the character. Typed at 3 s, it ends at 3.5 s, which the two
// screen checks bracket by 1 ms.
TEST(IdMessage, KeysMorseOnTheManualClock) {
    Session s;
    s.device.typeAt(1s, "i");
    s.device.actionAt(2s, [&] {
        EXPECT_EQ(s.text(23, 5, 11), "Enter text:");
        EXPECT_EQ(s.text(23, 20, 2), "? ");
    });
    s.device.typeAt(3s, "e\r");
    s.device.actionAt(3499ms, [&] { EXPECT_EQ(s.text(23, 5, 5), "Enter"); });
    s.device.actionAt(3501ms, [&] {           // 0.3 s after the last "X"
        EXPECT_EQ(s.text(23, 5, 55), "ID message sent!" + spaces(39));
    });
    s.device.endAt(5s);
    s.run();
    EXPECT_EQ(s.onLine(), "TXX");
    const auto& w = s.device.writes();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].at, 3s);
    EXPECT_EQ(w[1].at, 3100ms);
    EXPECT_EQ(w[2].at, 3200ms);
}

TEST(IdMessage, DashesGapsAndCharactersWithoutMorse) {
    Session s;
    s.device.typeAt(1s, "I");
    // The e-acute leaves neither bytes nor delay: the X for # comes 3 D after the one for the
    // space. With the last 3 D the message takes 1.5 s, so the confirmation is due at 3.5 s.
    s.device.typeAt(2s, "A \x82#\r");   // A, a space, an e-acute (no Morse), a # (entry 0)
    s.device.actionAt(3499ms, [&] { EXPECT_EQ(s.text(23, 5, 5), "Enter"); });
    s.device.actionAt(3501ms, [&] { EXPECT_EQ(s.text(23, 5, 16), "ID message sent!"); });
    s.device.endAt(5s);
    s.run();
    std::vector<std::pair<Clock::duration, std::string>> got;
    for (const auto& w : s.device.writes()) got.emplace_back(w.at - 2s, w.bytes);
    const std::vector<std::pair<Clock::duration, std::string>> expected = {
        {0ms, "T"}, {100ms, "X"}, {200ms, "T"}, {500ms, "X"}, {600ms, "X"},  // A, then 3 D
        {900ms, "X"},                                                        // space: 3 D
        {1200ms, "X"},                                                       // #: 3 D
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(s.onLine(), "TXTXXXX");
}

// The entry scrolls within its row, so a message as long as an operator
// keys fits; the screen's other rows stay as they were.
TEST(IdMessage, ALongMessageScrollsInItsRowAndIsKeyedWhole) {
    Session s;
    const std::string text = std::string(254, 'e') + "t" + "eee";   // three past the 255 an entry takes
    s.device.typeAt(1s, "i");
    s.device.typeAt(2s, text);
    s.device.actionAt(3s, [&] {
        EXPECT_EQ(s.text(23, 5, 17), "Enter text:" + spaces(4) + "? ");
        // Columns 22 to 63 show the last 41 characters and the cursor. The "t" at the end proves
        // that the three extra letters were dropped, not the start of the message.
        EXPECT_EQ(s.text(23, 22, 42), std::string(40, 'e') + "t ");   // its end, then the cursor
        EXPECT_EQ(s.screen().column(), 63);
        EXPECT_EQ(s.text(23, 64, 17), "\xC0" + std::string(15, '\xC4') + "\xD9");
        EXPECT_EQ(s.row(24), spaces(80));
        EXPECT_EQ(s.text(22, 64, 17), "\xB3" "F12 TX OFF     " "\xB3");
    });
    s.device.typeAt(4s, "\r");
    // An "e" takes 0.5 s and the "t" 0.7 s, so 254 x 0.5 + 0.7 = 127.7 s from the start at 4 s.
    s.device.endAt(135s);                  // keyed by 131.7 s; the timer clears at 140 s
    s.run();
    std::string keyed;
    for (int i = 0; i < 254; ++i) keyed += "TXX";
    // A dash and a dot send the same three bytes and differ only in timing, so this checks the
    // count of 255 characters.
    EXPECT_EQ(s.onLine(), keyed + "TXX");   // the last is the T: one dash
    EXPECT_EQ(s.text(23, 5, 16), "ID message sent!");
}

TEST(IdMessage, EmptyEntryKeysNothingAndStillConfirms) {
    Session s;
    s.device.typeAt(1s, "i\r");
    s.run();
    EXPECT_EQ(s.onLine(), "");
    EXPECT_EQ(s.text(23, 5, 16), "ID message sent!");
}

TEST(IdMessage, AFunctionKeyDuringTheMessageActsAtOnceAndKeyingGoesOn) {
    Session s;
    s.device.typeAt(1s, "i");
    s.device.typeAt(2s, "e\r");
    s.device.keyAt(2050ms, Key::function(12));
    s.device.typeAt(2060ms, "s");     // a letter waits for the command loop
    s.device.endAt(5s);
    s.run();
    std::vector<std::pair<Clock::duration, std::string>> got;
    for (const auto& w : s.device.writes()) got.emplace_back(w.at - 2s, w.bytes);
    // The X at 50 ms is F12's own; the message's two still come at 100 and 200 ms, so the key does
    // not shift the keying. The letter goes out at 500 ms, when the character's closing 3 D are
    // over.
    const std::vector<std::pair<Clock::duration, std::string>> expected = {
        {0ms, "T"}, {50ms, "X"}, {100ms, "X"}, {200ms, "X"}, {500ms, "S"},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(s.onLine(), "TXXXS");
}

TEST(IdMessage, AFailedWriteMeansNoConfirmation) {
    Session s;
    // Writes are counted from 0 here: the opening T gets through and the X after it fails, which
    // leaves just "T" on the line.
    s.device.failWritesFrom(1);
    s.device.typeAt(1s, "i");
    s.device.typeAt(2s, "e\r");
    s.device.endAt(5s);
    s.run();
    EXPECT_EQ(s.text(23, 5, 29), "Exciter communications error!");
    EXPECT_EQ(s.onLine(), "T");
}

}  // namespace
}  // namespace valdrim_test
