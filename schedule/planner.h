// SPDX-License-Identifier: GPL-3.0-or-later
// The station schedule's planner: which entry is in force at a UTC time, and
// what the transmit side does next given what is under way. Pure: the caller
// keeps a StationState, reads UTC, asks, and does what it is told.
#pragma once

#include <optional>
#include <string>

#include "common/setup_file.h"
#include "schedule/schedule_file.h"
#include "schedule/station_timing.h"

namespace schedule {

// One window of an entry: from its opening to its end, as UTC times.
struct Window {
    int entry = -1;   // index into Schedule::entries
    UtcTime begin{};
    UtcTime end{};
};

// The window in force at `t` (begin <= t < end), and the first to open after `t`.
std::optional<Window> windowAt(const Schedule& schedule, UtcTime t);
std::optional<Window> nextWindow(const Schedule& schedule, UtcTime t);

enum class UnderWay { idle, frame, character, id };

// What the transmit side holds between two questions.
struct StationState {
    UnderWay underWay = UnderWay::idle;
    int entry = -1;                          // the entry whose preset and source are in use, -1 none
    std::optional<UtcTime> lastFrameStart;   // that entry's last slot frame, for every N and the duty cycle
    std::optional<UtcTime> keyingSinceId;    // the first keying since the last ID ended; none: no ID owed
    std::optional<UtcTime> userUntil;        // a user's action holds the station until then
    // With UnderWay::character, asked as the character ends:
    bool endOfMessage = false;               // it ended a pass of the message
    KeyingDuration nextCharacter{};          // the length of the one that would follow
};

struct Decision {
    enum class Kind {
        standBy,             // carrier off, nothing to key: ask again at `at`
        userHolds,           // a user's action is in charge until `at`
        beginFrame,          // key a frame of `entry` starting on the slot at `at` (count down to it)
        keyCharacter,        // key the next character of `entry`'s source, where it stands
        stopAfterCharacter,  // the character just keyed is the last: "X" (and "A00" after a shift)
        keyId,               // key `id` now, in ASK on the carrier frequency; then ask again
        carryOn,             // a frame or an ID is under way: never cut, ask when it ends
    };
    Kind kind = Kind::standBy;
    int entry = -1;           // beginFrame, keyCharacter: the entry to use (switch to it first if new)
    UtcTime at{};
    std::optional<MorseId> id;
    std::string reason;       // a few words for the log
};

Decision plan(const Schedule& schedule, const exciter::SetupFile& setup, UtcTime now, const StationState& state);

// A user's action takes over until the next window opens (UtcTime::max() when none ever does).
UtcTime userHoldsUntil(const Schedule& schedule, UtcTime now);
// A remote client's action holds no longer than the entry in force (or, with
// none in force, until the next window opens).
UtcTime clientHoldsUntil(const Schedule& schedule, UtcTime now);

}  // namespace schedule
