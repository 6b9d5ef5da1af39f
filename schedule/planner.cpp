// SPDX-License-Identifier: GPL-3.0-or-later
// Windows are found from the week's start (Monday 00:00 UTC) in minutes; the
// decisions follow the rules an unattended beacon keeps: nothing cut, a
// change of entry only when idle, an ID after each frame or message pass and
// before the keying since the last one reaches the interval.
#include "schedule/planner.h"

#include <algorithm>

namespace schedule {

namespace {

using std::chrono::days;
using std::chrono::minutes;

// Monday 00:00 UTC of the week holding t (1970-01-01 was a Thursday).
UtcTime weekStart(UtcTime t) {
    const auto day = std::chrono::floor<days>(t);
    // Day 0, a Thursday, gives 3, the count of days since Monday. The second remainder keeps dates
    // before 1970 right: day -4, a Sunday, gives -1, then 6.
    const auto sinceMonday = ((day.time_since_epoch().count() + 3) % 7 + 7) % 7;
    return UtcTime(day - days(sinceMonday));
}

// Calls f(window) for each window of the weeks around t.
template <typename F>
void forWindowsNear(const Schedule& schedule, UtcTime t, F f) {
    const UtcTime week = weekStart(t);
    // Last week is included because a window begun late on Sunday can run into this one, and next
    // week because the following window may lie there.
    for (int w = -1; w <= 1; ++w)
        for (std::size_t i = 0; i < schedule.entries.size(); ++i) {
            const Entry& e = schedule.entries[i];
            for (int d = 0; d < 7; ++d) {
                // Bit 0 is Monday and bit 6 Sunday, counted from the week's start.
                if (!(e.days & (1 << d))) continue;
                // Day 2 with fromMinute 90 begins on Wednesday at 01:30. The end is begin plus
                // length, so a window may pass midnight.
                const UtcTime begin = week + days(7 * w + d) + minutes(e.fromMinute);
                f(Window{static_cast<int>(i), begin, begin + minutes(e.lengthMinutes)});
            }
        }
}

Decision decision(Decision::Kind kind, UtcTime at, std::string reason, int entry = -1) {
    Decision d;
    d.kind = kind;
    d.at = at;
    d.entry = entry;
    d.reason = std::move(reason);
    return d;
}

std::string lineText(const Entry& e) { return "line " + std::to_string(e.line); }

// Null when nothing was keyed since the last ID or none is configured. If the state names no valid
// entry, the schedule's general ID is used.
const MorseId* owedId(const Schedule& schedule, const StationState& state) {
    if (!state.keyingSinceId) return nullptr;
    const bool known = state.entry >= 0 && state.entry < static_cast<int>(schedule.entries.size());
    return known ? schedule.idFor(schedule.entries[state.entry]) : schedule.id ? &*schedule.id : nullptr;
}

Decision keyId(const MorseId& id, UtcTime now, std::string reason) {
    Decision d = decision(Decision::Kind::keyId, now, std::move(reason));
    d.id = id;
    return d;
}

Decision whenIdle(const Schedule& schedule, const exciter::SetupFile& setup, UtcTime now, const StationState& state) {
    // Comes before the window test, so an ID still owed is keyed even after its window has ended.
    if (const MorseId* id = owedId(schedule, state)) return keyId(*id, now, "identification after keying");
    const std::optional<Window> window = windowAt(schedule, now);
    if (!window) {
        // UtcTime::max() stands for "no further window at all".
        const std::optional<Window> next = nextWindow(schedule, now);
        return decision(Decision::Kind::standBy, next ? next->begin : UtcTime::max(), "no entry in force");
    }
    const Entry& e = schedule.entries[window->entry];
    // Preset numbers count from 1, the list from 0.
    const SlotModeRead slot = slotModeOf(setup.presets[e.preset - 1]);
    if (!slot.mode) return decision(Decision::Kind::keyCharacter, now, lineText(e), window->entry);
    const int oneIn = std::max(1, e.every.value_or(setup.wsprDutyCycle));
    // The last frame counts towards the one-in-n spacing only if the same entry sent it.
    const std::optional<UtcTime> previous = state.entry == window->entry ? state.lastFrameStart : std::nullopt;
    const UtcTime start = nextSlotStart(*slot.mode, now, oneIn, previous);
    // The whole frame must fit, though it may end exactly with the window: for an end at 12:00:00,
    // a 110-second frame can start no later than 11:58:10.
    if (start + slot.mode->frame > window->end)
        return decision(Decision::Kind::standBy, window->end, "no frame ends inside the window of " + lineText(e));
    return decision(Decision::Kind::beginFrame, start, lineText(e), window->entry);
}

Decision afterCharacter(const Schedule& schedule, UtcTime now, const StationState& state) {
    const std::optional<Window> window = windowAt(schedule, now);
    // Another entry taking over stops the keying just as the window's end does; whenIdle then keys
    // any ID owed.
    if (!window || window->entry != state.entry)
        return decision(Decision::Kind::stopAfterCharacter, now, "the window has ended");
    const Entry& e = schedule.entries[window->entry];
    if (const MorseId* id = schedule.idFor(e)) {
        if (state.endOfMessage) return keyId(*id, now, "identification after the message");
        // Looks ahead by the next character. With an interval of 600 s, 595 s gone and 6 s to key,
        // 601 exceeds it and the ID goes first; a 5 s character would still be keyed.
        if (state.keyingSinceId && now + state.nextCharacter - *state.keyingSinceId > schedule.idInterval)
            return keyId(*id, now, "identification before id-interval passes");
    }
    return decision(Decision::Kind::keyCharacter, now, lineText(e), window->entry);
}

}  // namespace

// The begin belongs to the window and the end does not, so windows back to back never share an
// instant. Where windows overlap, the last one visited wins.
std::optional<Window> windowAt(const Schedule& schedule, UtcTime t) {
    std::optional<Window> found;
    forWindowsNear(schedule, t, [&](const Window& w) {
        if (w.begin <= t && t < w.end) found = w;
    });
    return found;
}

// A window beginning exactly at t is not "next". Of several with the same begin, the first visited
// is kept.
std::optional<Window> nextWindow(const Schedule& schedule, UtcTime t) {
    std::optional<Window> found;
    forWindowsNear(schedule, t, [&](const Window& w) {
        if (w.begin > t && (!found || w.begin < found->begin)) found = w;
    });
    return found;
}

UtcTime userHoldsUntil(const Schedule& schedule, UtcTime now) {
    const std::optional<Window> next = nextWindow(schedule, now);
    return next ? next->begin : UtcTime::max();
}

// A client's hold ends with the window in force, a user's only when the next begins. Inside 10:00
// to 11:00 with the next at 14:00, that is 11:00 against 14:00.
UtcTime clientHoldsUntil(const Schedule& schedule, UtcTime now) {
    const std::optional<Window> in = windowAt(schedule, now);
    return in ? in->end : userHoldsUntil(schedule, now);
}

Decision plan(const Schedule& schedule, const exciter::SetupFile& setup, UtcTime now, const StationState& state) {
    // Tested before the user's hold, so that even a user's action does not cut a frame or an ID.
    if (state.underWay == UnderWay::frame || state.underWay == UnderWay::id)
        return decision(Decision::Kind::carryOn, now, "never cut");
    if (state.userUntil && now < *state.userUntil)
        return decision(Decision::Kind::userHolds, *state.userUntil, "a user's action holds until the next entry");
    if (state.underWay == UnderWay::character) return afterCharacter(schedule, now, state);
    return whenIdle(schedule, setup, now, state);
}

}  // namespace schedule
