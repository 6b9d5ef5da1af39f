// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard bytes to keys: one table per family of terminal encodings, keys
// that must do nothing, and the escape delay on a manual clock.
#include <gtest/gtest.h>

#include <vector>

#include "valdrim/key_decoder.h"

namespace {

using namespace std::chrono_literals;
using valdrim::Key;
using valdrim::KeyDecoder;
using valdrim::TimePoint;

const TimePoint start = TimePoint{} + 1000h;

// All the keys in `bytes`, fed at once, once the escape delay has passed.
std::vector<Key> decode(std::string_view bytes) {
    KeyDecoder d;
    d.feed(bytes, start);
    std::vector<Key> keys;
    while (auto k = d.next(start + valdrim::escapeDelay)) keys.push_back(*k);
    return keys;
}

std::string show(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) {
        if (k.kind == Key::Kind::function) s += "F" + std::to_string(k.code) + " ";
        else if (k.kind == Key::Kind::other) s += "other ";
        else s += "'" + std::to_string(k.code) + "' ";
    }
    return s;
}

struct Case {
    const char* what;
    std::string_view bytes;
    std::vector<Key> keys;
};

void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.what;
}

Key f(int n) { return Key::function(n); }
Key ch(int c) { return Key::character(c); }

TEST(KeyDecoder, FunctionKeysOfEveryFamily) {
    expectAll({
        {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {f(1), f(2), f(3), f(4)}},
        {"xterm F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {f(5), f(6), f(7), f(8), f(9), f(10), f(11), f(12)}},
        {"vt220, rxvt, old xterm F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {f(1), f(2), f(3), f(4), f(5)}},
        {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {f(1), f(2), f(3), f(4), f(5)}},
        {"Linux console F6", "\x1b[17~", {f(6)}},
    });
}

// Every one of these once ended the program as an ESC; each is one key now
// that no command uses, and the text after it is read as text.
TEST(KeyDecoder, OtherSequencesAreOneUnusedKey) {
    const Key other = Key::other();
    expectAll({
        {"Alt+letter", "\x1bxs", {other, ch('s')}},
        {"Alt+capital", "\x1bSs", {other, ch('s')}},
        {"Alt+accented", "\x1b\xc3\xa9s", {other, ch('s')}},
        {"Menu key", "\x1b[29~s", {other, ch('s')}},
        {"cursor keys", "\x1b[A\x1bOB\x1b[1;5C", {other, other, other}},
        {"xterm Shift+F1, Ctrl+F5", "\x1b[1;2P\x1b[15;5~", {other, other}},
        {"old xterm Shift+F1", "\x1bO2P", {other}},
        {"rxvt Ctrl+F1, Shift+F11, Ctrl+Shift+F2", "\x1b[11^\x1b[23$\x1b[12@", {other, other, other}},
        {"rxvt Alt+F1", "\x1b\x1b[11~s", {other, ch('s')}},
        {"F13 and up", "\x1b[25~\x1b[34~", {other, other}},
        {"Delete, Home, paste mark", "\x1b[3~\x1b[H\x1b[200~", {other, other, other}},
    });
}

TEST(KeyDecoder, TheApplicationKeypadTypesItsCharacters) {
    expectAll({
        {"operators", "\x1bOk\x1bOm\x1bOj\x1bOo", {ch('+'), ch('-'), ch('*'), ch('/')}},
        {"digits and point", "\x1bOp\x1bOq\x1bOy\x1bOn", {ch('0'), ch('1'), ch('9'), ch('.')}},
        {"Enter", "\x1bOM", {ch(valdrim::enterKey)}},
    });
}

TEST(KeyDecoder, TextControlsAndBrokenBytes) {
    expectAll({
        {"ASCII", "aZ5 ", {ch('a'), ch('Z'), ch('5'), ch(' ')}},
        {"line ends are Enter", "\r\n", {ch(valdrim::enterKey), ch(valdrim::enterKey)}},
        {"both Backspaces", "\x7f\x08", {ch(valdrim::backspaceKey), ch(valdrim::backspaceKey)}},
        {"other controls", "\t\x03", {ch('\t'), ch(3)}},
        {"UTF-8 in code page 437", "\xc3\xa9\xe2\x94\x8c", {ch(0x82), ch(0xDA)}},
        {"not in code page 437", "\xe2\x82\xac" "a", {ch('a')}},
        {"stray and overlong bytes", "\x80\xc0\xaf\xe0\x80\xafz", {ch('z')}},
        {"a sequence broken by a control", "\x1b[1\rx", {ch(valdrim::enterKey), ch('x')}},
    });
}

TEST(KeyDecoder, ALoneEscWaitsForTheDelayAndASplitSequenceSurvivesIt) {
    KeyDecoder d;
    d.feed("\x1b", start);
    EXPECT_FALSE(d.next(start));
    EXPECT_EQ(d.deadline(), start + valdrim::escapeDelay);
    EXPECT_FALSE(d.next(start + valdrim::escapeDelay - 1ms));
    d.feed("[1", start + 200ms);          // a slow link splits the sequence
    EXPECT_FALSE(d.next(start + 600ms));  // the delay counts from the last byte
    d.feed("5~", start + 650ms);
    EXPECT_EQ(d.next(start + 650ms), Key::function(5));
    EXPECT_EQ(d.deadline(), TimePoint::max());

    d.feed("\x1b", start + 1s);
    EXPECT_EQ(d.next(start + 1s + valdrim::escapeDelay), Key::character(valdrim::escapeKey));
    d.feed("s", start + 2s);              // after the delay: a key of its own
    EXPECT_EQ(d.next(start + 2s), Key::character('s'));

    d.feed("\x1b\x1b", start + 3s);       // ESC pressed twice
    EXPECT_FALSE(d.next(start + 3s));
    EXPECT_EQ(d.next(start + 4s), Key::character(valdrim::escapeKey));
    EXPECT_EQ(d.next(start + 4s), Key::character(valdrim::escapeKey));

    d.feed("\x1b[", start + 5s);          // cut short for good: dropped, no ESC
    EXPECT_FALSE(d.next(start + 6s));
    EXPECT_EQ(d.deadline(), TimePoint::max());
}

TEST(KeyDecoder, ASingleByteLocaleReadsItsOwnCharacters) {
    std::array<char32_t, 128> latin1{};
    for (char32_t c = 0; c < 128; ++c) latin1[c] = 0x80 + c;
    KeyDecoder d(valdrim::escapeDelay, latin1);
    d.feed("\xe9\xa4", start);            // e-acute and the currency sign, which code page 437 lacks
    EXPECT_EQ(d.next(start), Key::character(0x82));
    EXPECT_FALSE(d.next(start));
}

}  // namespace
