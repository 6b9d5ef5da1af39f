// SPDX-License-Identifier: GPL-3.0-or-later
// A fake transmit side for the planner: it asks, does what it is told in the
// time that would take on air, and records each thing keyed; and the rules a
// record must keep, checked from the record alone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "schedule/planner.h"
#include "schedule/utc_text.h"

namespace schedule::test {

// Plays a station under the planner's orders in simulated time, then checks what was keyed.
// FakeStation::run asks plan for a decision, carries it out and moves the clock to the moment it
// ends, so nothing sleeps. The state it updates on the way is what plan is given at the next turn,
// so each branch has to leave it true to what was just done. Frames, characters and IDs are
// recorded as spans of time, and checkRecord and count work from those spans without looking at
// the fake's state.
struct Keyed {
    enum class Kind { frame, character, id };
    Kind kind;
    UtcTime start, end;
    int entry;
};

struct FakeStation {
    const Schedule& schedule;
    const exciter::SetupFile& setup;
    StationState state;
    // Index of the next character in the entry's text.
    std::size_t position = 0;
    std::vector<Keyed> keyed;
    std::optional<UtcTime> userActsAt;  // a user's action at this time takes over

    void run(UtcTime now, UtcTime until) {
        while (now < until) {
            // The user takes over only while nothing is under way. Clearing the time makes the
            // action happen once.
            if (userActsAt && now >= *userActsAt && state.underWay == UnderWay::idle) {
                state.userUntil = userHoldsUntil(schedule, now);
                userActsAt.reset();
            }
            const Decision d = plan(schedule, setup, now, state);
            switch (d.kind) {
                case Decision::Kind::standBy:
                case Decision::Kind::userHolds:
                    // A wait that did not move the clock forward would repeat for ever, so it ends
                    // the run as a failure.
                    ASSERT_GT(d.at, now);
                    // Wakes early if the user acts first: a wait until 100 with a user action at
                    // 60 resumes at 60.
                    now = std::min(d.at, userActsAt.value_or(d.at));
                    break;
                case Decision::Kind::beginFrame: {
                    take(d.entry);
                    ASSERT_GE(d.at, now);
                    const SlotMode mode = *slotModeOf(preset(d.entry)).mode;
                    record(Keyed::Kind::frame, d.at, d.at + mode.frame, d.entry);
                    state.lastFrameStart = d.at;
                    now = d.at + mode.frame;
                    break;
                }
                case Decision::Kind::keyCharacter: {
                    take(d.entry);
                    const std::string text = sourceText(schedule.entries[d.entry].source, setup);
                    const UtcTime end = now + characterLength(static_cast<unsigned char>(text[position]), preset(d.entry));
                    record(Keyed::Kind::character, now, end, d.entry);
                    now = end;
                    // Wraps to 0 after the last character. With three characters the position goes
                    // 1, 2, 0, and the 0 marks the end of the message.
                    position = (position + 1) % text.size();
                    state.underWay = UnderWay::character;
                    state.endOfMessage = position == 0;
                    state.nextCharacter = characterLength(static_cast<unsigned char>(text[position]), preset(d.entry));
                    break;
                }
                // The clock stays where it is; the next turn asks again at the same time, now
                // idle.
                case Decision::Kind::stopAfterCharacter: state.underWay = UnderWay::idle; break;
                case Decision::Kind::keyId: {
                    // The entry's element length is passed on only if its preset keys characters.
                    // For slot frames, or before anything was keyed, it is 0.
                    const bool characters = state.entry >= 0 && !slotModeOf(preset(state.entry)).mode;
                    const UtcTime end = now + idSpan(*d.id, characters ? preset(state.entry).elementSeconds : 0);
                    keyed.push_back({Keyed::Kind::id, now, end, state.entry});
                    // Cleared so that record() starts a new stretch with the next thing keyed.
                    state.keyingSinceId.reset();
                    state.underWay = UnderWay::idle;
                    now = end;
                    break;
                }
                case Decision::Kind::carryOn: FAIL() << "asked with nothing under way"; return;
            }
        }
    }

private:
    // Schedule entries number presets from 1, the array from 0.
    const exciter::ModePreset& preset(int entry) const { return setup.presets[schedule.entries[entry].preset - 1]; }
    void take(int entry) {
        // Staying on the same entry keeps the place in its text; a change starts the new text from
        // its beginning and forgets the last frame.
        if (entry == state.entry) return;
        state.entry = entry;
        state.lastFrameStart.reset();
        position = 0;
    }
    void record(Keyed::Kind kind, UtcTime start, UtcTime end, int entry) {
        keyed.push_back({kind, start, end, entry});
        if (!state.keyingSinceId) state.keyingSinceId = start;
    }
};

// The longest keying from the first thing keyed after an ID to the end of the
// last before the next one, having checked that nothing overlaps, frames sit
// on their slots inside their windows and no character begins past its window.
inline KeyingDuration checkRecord(const Schedule& schedule, const exciter::SetupFile& setup,
                                  const std::vector<Keyed>& keyed) {
    KeyingDuration longest{};
    std::optional<UtcTime> since;
    UtcTime previousEnd{};
    for (const Keyed& k : keyed) {
        EXPECT_GE(k.start, previousEnd) << "overlapping keying";
        previousEnd = k.end;
        if (k.kind == Keyed::Kind::id) {
            since.reset();
            continue;
        }
        // Looked up by the start alone, so a character may run past the end of its window, whereas
        // a frame must also end inside it.
        const std::optional<Window> w = windowAt(schedule, k.start);
        EXPECT_TRUE(w && w->entry == k.entry) << "keyed outside its window at " << utcText(k.start);
        if (k.kind == Keyed::Kind::frame) {
            const SlotMode mode = *slotModeOf(setup.presets[schedule.entries[k.entry].preset - 1]).mode;
            // A frame has to start a whole number of periods after the slot offset.
            EXPECT_EQ((k.start.time_since_epoch() - slotStartOffset) % mode.period, KeyingDuration::zero());
            // The expectation above does not stop the check, so the window may be missing here.
            if (w) {
                EXPECT_LE(k.end, w->end) << "a frame cut at " << utcText(w->end);
            }
        }
        if (!since) since = k.start;
        // Pauses count: keying from 0 to 10 and from 12 to 20 with no ID between them is a stretch
        // of 20.
        longest = std::max(longest, k.end - *since);
    }
    return longest;
}

inline int count(const std::vector<Keyed>& keyed, Keyed::Kind kind) {
    return static_cast<int>(std::count_if(keyed.begin(), keyed.end(), [&](const Keyed& k) { return k.kind == kind; }));
}

}  // namespace schedule::test
