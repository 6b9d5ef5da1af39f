// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows console's key records as keys: the records that Wine's console
// gives for keys sent by tmux (F1 as virtual key 112, Escape as 27 with no
// character, Enter as 13 with 13), and the keys that must not act.
#include <gtest/gtest.h>

#include "valdrim/terminal/console_keys.h"

namespace {

using valdrim::ConsoleKeyRecord;
using valdrim::Key;

// Checks keyForConsoleRecord against a table pairing each record with the key it must give. A
// record reads as pressed or released, virtual key code, character, then state bits. Three kinds
// of result are told apart: a definite character or function key, Key::other() for a press that
// maps to neither, and nullopt for a record that yields no key at all.
constexpr std::uint32_t shift = valdrim::consoleShift, leftAlt = valdrim::consoleLeftAlt,
                        rightAlt = valdrim::consoleRightAlt, leftCtrl = valdrim::consoleLeftCtrl;
constexpr std::uint32_t numLock = 0x0020, enhanced = 0x0100;   // state bits that change no key

// Function keys count up from virtual key 112, so 120 is F9, while 124 (F13) is already other, as
// is a function key held with Shift, Ctrl or Alt. Left Alt turns a letter into other, but right
// Alt with left Ctrl is AltGr and keeps its character. Characters end up in code page 437: U+00E9
// becomes 0x82, and the euro sign, which has no place there, gives nothing.
TEST(ConsoleKeys, RecordsAreTheKeysOfTheLinuxTerminal) {
    const struct {
        const char* name;
        ConsoleKeyRecord record;
        std::optional<Key> key;
    } cases[] = {
        {"F1", {true, 112, 0, 0}, Key::function(1)},
        {"F9", {true, 120, 0, numLock}, Key::function(9)},
        {"F10", {true, 121, 0, 0}, Key::function(10)},
        {"F12", {true, 123, 0, 0}, Key::function(12)},
        {"Escape with no character", {true, 27, 0, 0}, Key::character(27)},
        {"Escape with its character", {true, 27, 27, 0}, Key::character(27)},
        {"Enter", {true, 13, 13, 0}, Key::character(13)},
        {"keypad Enter", {true, 13, 13, enhanced}, Key::character(13)},
        {"Backspace", {true, 8, 8, 0}, Key::character(8)},
        {"Backspace as DEL", {true, 8, 0x7F, 0}, Key::character(8)},
        {"letter", {true, 'S', 's', 0}, Key::character('s')},
        {"capital", {true, 'S', 'S', shift}, Key::character('S')},
        {"digit", {true, '5', '5', 0}, Key::character('5')},
        {"keypad point", {true, 0x6E, '.', numLock}, Key::character('.')},
        {"Ctrl+letter", {true, 'A', 1, leftCtrl}, Key::character(1)},
        {"AltGr types text", {true, 'Q', '@', rightAlt | leftCtrl}, Key::character('@')},
        {"accented letter in code page 437", {true, 0xDE, u'\u00e9', 0}, Key::character(0x82)},
        {"Up", {true, 38, 0, enhanced}, Key::other()},
        {"Insert", {true, 45, 0, enhanced}, Key::other()},
        {"Alt+letter", {true, 'X', 'x', leftAlt}, Key::other()},
        {"Shift+F1", {true, 112, 0, shift}, Key::other()},
        {"Ctrl+F1", {true, 112, 0, leftCtrl}, Key::other()},
        {"Alt+F4", {true, 115, 0, leftAlt}, Key::other()},
        {"F13", {true, 124, 0, 0}, Key::other()},
        {"key released", {false, 112, 0, 0}, std::nullopt},
        {"Escape released", {false, 27, 0, 0}, std::nullopt},
        {"Shift alone", {true, 0x10, 0, shift}, std::nullopt},
        {"Ctrl alone", {true, 0x11, 0, leftCtrl}, std::nullopt},
        {"Alt alone", {true, 0x12, 0, leftAlt}, std::nullopt},
        {"Caps Lock", {true, 0x14, 0, 0}, std::nullopt},
        {"Windows key", {true, 0x5B, 0, 0}, std::nullopt},
        {"character beyond code page 437", {true, 0xBA, u'\u20ac', 0}, std::nullopt},
        {"half of a character beyond the basic plane", {true, 0, u'\xd83d', 0}, std::nullopt},
    };
    // Comparing optionals keeps Key::other() distinct from no key; EXPECT_EQ lets the remaining
    // rows run after a mismatch, and the name tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(valdrim::keyForConsoleRecord(c.record), c.key) << c.name;
}

}  // namespace
