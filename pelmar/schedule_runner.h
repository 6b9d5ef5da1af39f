// SPDX-License-Identifier: GPL-3.0-or-later
// The station schedule on the transmit thread: a pump that asks the planner
// what to key next (when idle and when woken at the decision's time, after
// each character, when a frame or an ID ends) and moves the steps it is told
// through the pause gate. Every decision is the planner's; this keeps its state.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/dialog_view.h"
#include "pelmar/keying_names.h"
#include "pelmar/shared_state.h"
#include "pelmar/slot_beacon.h"
#include "pelmar/transmit_control.h"
#include "pelmar/utc_clock.h"
#include "schedule/planner.h"

namespace pelmar {

// The entry in force and the next one, as "Mon-Fri 06:00-20:00 preset 9 message 2".
struct ScheduleInForce {
    bool following = false;
    std::string now;    // empty: standing by (or the user holds: `userUntil`)
    std::string next;
    std::string userUntil;  // "2026-03-14 20:00:00" while a user's action holds
};

std::string entryText(const schedule::Entry& entry);

class ScheduleRunner {
public:
    // The thread's log: `add` puts text in it, `show` brings the box up to date before a long sleep.
    struct Log {
        std::function<void(std::string_view)> add;
        std::function<void()> show;
        void operator()(std::string_view text) const { add(text); }
    };
    ScheduleRunner(TransmitControl& control, SharedState& shared, DialogView& view, UtcClock& clock,
                   double timeScale = 1);

    // Dialog side. Follows `schedule` with the presets and messages of `setup`;
    // none stops following (what is under way ends as a user's action would end it).
    void follow(std::optional<schedule::Schedule> schedule, const exciter::SetupFile& setup);
    bool following();
    // A control that changes what is keyed: the user holds until the next entry begins.
    void userAction(std::string_view what);
    ScheduleInForce inForce();
    void wake();   // the end requested, or a user's action: a sleep of the runner ends

    // Transmit side: one step. Nullopt when the schedule does not drive now
    // (none followed, or a user holds while sending); false at the end request.
    std::optional<bool> step(const Log& log);

private:
    enum class Keyed { done, paused, quit };
    // What one question to the planner was asked with and answered.
    struct Asked {
        bool following = false;
        schedule::Schedule schedule;
        exciter::SetupFile setup;
        schedule::Decision decision;
        bool userNew = false;     // a user's action came since the last step
        bool heldEnded = false;   // the user's hold has just ended
        std::string userWhat;
    };
    Asked ask(UtcTime now);
    bool userHolding();
    void switchTo(const Asked& a, int entry, const Log& log);
    bool sleepUntil(UtcTime at, const Log* log = nullptr);
    bool standBy(const schedule::Decision& d, const Log& log);
    bool keyCharacters(const Asked& a, const Log& log);
    bool keyFrame(const Asked& a, const schedule::Decision& d, const Log& log);
    bool keyId(const schedule::MorseId& id, const Log& log);
    bool carrierOff();
    bool announce(unsigned pausesSeen, bool& paused, std::string_view command = "T");
    Keyed keyWith(int code, const KeyingParameters& params, unsigned pausesSeen);

    TransmitControl& control_;
    SharedState& shared_;
    DialogView& view_;
    UtcClock& clock_;
    double timeScale_;
    CharacterKeyer keyer_;
    SlotBeacons beacons_;

    // Shared with the dialog side, under mutex_.
    std::mutex mutex_;
    std::condition_variable woken_;
    unsigned wakes_ = 0;
    std::optional<schedule::Schedule> schedule_;
    exciter::SetupFile setup_;
    bool fresh_ = false;                 // followed anew: the state starts over
    std::optional<UtcTime> userUntil_;
    std::string userWhat_;
    bool userNew_ = false;

    // The transmit thread's own.
    schedule::StationState state_;
    std::size_t position_ = 0;    // in the source text of state_.entry
    std::string standingBy_;      // the stand-by last logged
    bool keyedSinceOff_ = false;  // a "X" is owed before standing by
};

}  // namespace pelmar
