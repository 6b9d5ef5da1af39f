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

#include "engine/dialog_view.h"
#include "engine/keying_names.h"
#include "engine/shared_state.h"
#include "engine/slot_beacon.h"
#include "engine/transmit_control.h"
#include "engine/utc_clock.h"
#include "schedule/planner.h"

namespace pelmar {

std::string entryText(const schedule::Entry& entry);

// What one step of the schedule did.
enum class ScheduleStep {
    notDriving,  // none followed, or a user holds while sending: the dialog's source keys
    stepped,     // the schedule keyed, stood by or slept: ask again
    quit,        // the end was requested
};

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
    ScheduleState inForce();  // the entry in force and the next one, a user's hold
    void wake();   // the end requested, or a user's action: a sleep of the runner ends

    // Transmit side: one step.
    ScheduleStep step(const Log& log);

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
    void notice(const Log& log, const std::string& what, const std::string& told = {});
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
