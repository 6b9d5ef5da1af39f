// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's type-ahead against a box that draws it late, as the window's
// does: edits at positions the front has since lost, erases across taken
// text, put-backs, a client's text, the placeholder; and a box typing on one
// thread while another takes from the front.
#include "engine/type_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace pelmar {
namespace {

// A box as the window keeps one: what it shows, the state it last drew, its
// edits reported as they are made, and redrawn only when told.
struct Box {
    explicit Box(TypeAhead& t) : typeAhead(t), seen(t.taken()), shown(t.text()) {}
    void insert(std::size_t at, const std::string& text) {
        typeAhead.insert(at, text, seen);
        shown.insert(at, text);
    }
    void erase(std::size_t at, std::size_t count) {
        typeAhead.erase(at, count, seen);
        shown.erase(at, count);
    }
    void type(const std::string& text) { insert(shown.size(), text); }
    void redraw() {
        const TypeAhead::Step step = typeAhead.stepFrom(seen, shown.size());
        const Splice splice = spliceFor(step, shown);
        shown.replace(splice.at, splice.erase, splice.insert);
        seen = step.taken;
    }
    TypeAhead& typeAhead;
    TypeAhead::Taken seen;
    std::string shown;
};

std::string takeAll(TypeAhead& t) {
    std::string keyed;
    for (TypeAhead::TakenCharacter c = t.takeFirst(); c.any(); c = t.takeFirst()) keyed += c.keyed;
    return keyed;
}

TEST(TypeAhead, EditsOfABoxDrawnBeforeTheFrontMovedLandWhereTheOperatorMeantThem) {
    struct Case {
        const char* name;
        std::string start;                            // typed and drawn
        std::function<void(TypeAhead&, Box&)> meanwhile;  // takes, edits, a late redraw
        std::string text;                             // the type-ahead afterwards
        std::string keyed = {};                       // what the takes gave, in the tables' codes
    };
    std::string keyed;
    const auto take = [&](TypeAhead& t, int n) {
        for (int i = 0; i < n; ++i) keyed += t.takeFirst().keyed;
    };
    const Case cases[] = {
        {"typed at the end while one was taken", "AB",
         [&](TypeAhead& t, Box& b) { take(t, 1), b.type("C"); }, "BC", "A"},
        {"typed before a character taken meanwhile", "ABC",
         [&](TypeAhead& t, Box& b) { take(t, 1), b.insert(0, "x"); }, "xBC", "A"},
        {"typed inside text taken meanwhile", "ABCD",
         [&](TypeAhead& t, Box& b) { take(t, 2), b.insert(1, "x"); }, "xCD", "AB"},
        {"an erase across text taken meanwhile", "ABCD",
         [&](TypeAhead& t, Box& b) { take(t, 2), b.erase(1, 2); }, "D", "AB"},
        {"an erase of taken text only, then typing at the end", "EEE",
         [&](TypeAhead& t, Box& b) { take(t, 1), b.erase(0, 1), b.type("T"); }, "EET", "E"},
        {"a selection replaced as two edits", "HELLO",
         [&](TypeAhead& t, Box& b) { take(t, 1), b.erase(1, 3), b.insert(1, "I"); }, "IO", "H"},
        {"two takes, a redraw, then a take before the next edit", "ABCD",
         [&](TypeAhead& t, Box& b) { take(t, 2), b.redraw(), take(t, 1), b.insert(1, "x"); }, "xD", "ABC"},
        {"a line put back after the box drew it gone", "K1ABC FN42 37\nG4XYZ",
         [](TypeAhead& t, Box& b) {
             const auto line = t.takeLineIf("K1ABC FN42 37");
             ASSERT_TRUE(line.has_value());
             EXPECT_EQ(*line, "K1ABC FN42 37\n");
             b.redraw();
             t.putBack(*line);
             b.type(" IO91 0");
         },
         "K1ABC FN42 37\nG4XYZ IO91 0"},
        {"a line put back before the box drew it gone", "K1 FN42 37\r\nX",
         [](TypeAhead& t, Box& b) {
             const auto line = t.takeLineIf("K1 FN42 37");
             ASSERT_TRUE(line.has_value());
             t.putBack(*line);
             b.insert(2, "A");
         },
         "K1A FN42 37\r\nX"},
        {"a line changed since it was read is not taken", "K1ABC",
         [](TypeAhead& t, Box& b) {
             b.type("D");
             EXPECT_FALSE(t.takeLineIf("K1ABC").has_value());
         },
         "K1ABCD"},
        {"a blank line dropped, a typed one kept", " \t\r\nK1",
         [](TypeAhead& t, Box&) {
             EXPECT_TRUE(t.dropBlankLine());
             EXPECT_FALSE(t.dropBlankLine());
         },
         "K1"},
        {"a client's text while the operator types", "AB",
         [&](TypeAhead& t, Box& b) {
             EXPECT_EQ(t.append("CDEF", 5), 3u);  // up to the limit
             take(t, 1);
             b.type("x");
         },
         "BxCDE", "A"},
        {"emptied by a client's stop, then typed into", "ABC",
         [](TypeAhead& t, Box& b) {
             EXPECT_TRUE(t.clear());
             EXPECT_FALSE(t.clear());
             b.insert(2, "Z");
         },
         "Z"},
        {"the placeholder alone keys nothing and goes", typeAheadPlaceholder,
         [&](TypeAhead& t, Box&) {
             EXPECT_TRUE(t.keysNothing());
             EXPECT_FALSE(t.takeFirst().any());
         },
         ""},
        {"the placeholder left behind a typed character goes with it", std::string("Q") + typeAheadPlaceholder,
         [&](TypeAhead& t, Box&) {
             EXPECT_FALSE(t.keysNothing());
             take(t, 1);
         },
         "", "Q"},
        {"characters that key as nothing taken as one run", "\xE2\x82\xAC\xE2\x82\xAC" "E",
         [&](TypeAhead& t, Box&) {
             const TypeAhead::TakenCharacter run = t.takeFirst();
             EXPECT_EQ(run.keyed, "");
             EXPECT_EQ(run.skipped, "\xE2\x82\xAC\xE2\x82\xAC");
             take(t, 1);
         },
         "", "E"},
        {"a fold keys as its several characters", "\xE2\x80\xA6" "E",
         [&](TypeAhead& t, Box&) { take(t, 1); }, "E", "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyed.clear();
        TypeAhead typeAhead;
        Box box(typeAhead);
        box.type(c.start);
        box.redraw();
        c.meanwhile(typeAhead, box);
        EXPECT_EQ(typeAhead.text(), c.text);
        EXPECT_EQ(keyed, c.keyed);
        box.redraw();
        EXPECT_EQ(box.shown, c.text) << "the box redrawn";
    }
}

// The redraw keeps what the operator's caret stands in: a character taken
// from the front comes out at the front, however the text repeats.
TEST(TypeAhead, TheBoxIsRedrawnByTheSmallestChangeAtTheFront) {
    struct Case {
        std::string shown, text;
        Splice splice;
    } cases[] = {
        {"AAB", "AB", {0, 1, ""}},
        {"EEEE", "EEE", {0, 1, ""}},
        {"ABC", "ABC", {0, 0, ""}},
        {"ABC", "", {0, 3, ""}},
        {"", "XY", {0, 0, "XY"}},
        {"xABC", "xBC", {1, 1, ""}},
        {"ABxCD", "ABCDE", {2, 3, "CDE"}},
    };
    for (const Case& c : cases) {
        const Splice s = spliceBetween(c.shown, c.text);
        std::string shown = c.shown;
        shown.replace(s.at, s.erase, s.insert);
        EXPECT_EQ(shown, c.text) << c.shown;
        EXPECT_EQ(s.at, c.splice.at) << c.shown;
        EXPECT_EQ(s.erase, c.splice.erase) << c.shown;
        EXPECT_EQ(s.insert, c.splice.insert) << c.shown;
    }
    // Only the engine's own changes are told; the box's edits are the box's already.
    TypeAhead typeAhead;
    int told = 0;
    typeAhead.setOnChange([&] { ++told; });
    typeAhead.insert(0, "AB", 0);
    typeAhead.erase(1, 1, 0);
    EXPECT_EQ(told, 0);
    typeAhead.takeFirst();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(typeAhead.takeFirst().any());
    EXPECT_EQ(told, 1) << "nothing taken, nothing to redraw";
}

// The window's thread types at the end of its box and redraws it when told;
// the transmit thread takes from the front meanwhile. Every character is
// taken exactly once, in order, and the box ends as the text does.
TEST(TypeAhead, TypingAtTheEndAgainstTakingFromTheFrontLosesNothing) {
    TypeAhead typeAhead;
    std::atomic<int> toRedraw{0};
    typeAhead.setOnChange([&] { ++toRedraw; });
    constexpr int count = 20000;
    Box box(typeAhead);
    std::thread window([&] {
        for (int i = 0; i < count; ++i) {
            box.type(std::string(1, static_cast<char>('a' + i % 26)));
            if (toRedraw.exchange(0) > 0) box.redraw();
        }
    });
    std::string taken;
    while (taken.size() < count) taken += typeAhead.takeFirst().keyed;
    window.join();
    for (int i = 0; i < count; ++i) ASSERT_EQ(taken[i], static_cast<char>('a' + i % 26)) << i;
    EXPECT_EQ(typeAhead.text(), "");
    box.redraw();
    EXPECT_EQ(box.shown, "");
    EXPECT_EQ(takeAll(typeAhead), "");
}

}  // namespace
}  // namespace pelmar
