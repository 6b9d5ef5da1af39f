// SPDX-License-Identifier: GPL-3.0-or-later
// The station schedule on the transmit thread: a pump that asks the planner
// what to key next (when idle and when woken at the decision's time, after
// each character, when a frame or an ID ends) and moves the steps it is told
// through the pause gate. Every decision is the planner's; this keeps its state.
#pragma once

#include <condition_variable>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dialog_view.h"
#include "engine/keying_names.h"
#include "schedule/utc_text.h"
#include "engine/shared_state.h"
#include "engine/slot_beacon.h"
#include "engine/thread_annotations.h"
#include "engine/transmit_control.h"
#include "engine/utc_clock.h"
#include "schedule/planner.h"

namespace pelmar {

// What ends a hold of the schedule. An operator's action at the window holds
// until the next entry begins; a remote client's ends with its action, or at
// the end of the entry in force, whichever comes first.
enum class HoldEnd { nextEntry, carrierOff, textKeyed, entryEnd };

// A remote client's action, as it holds the schedule.
enum class ClientAction {
    carrierOn,   // holds, keying nothing, until the carrier is switched off
    carrierOff,  // ends a carrier's hold; else holds the station quiet until the entry's end
    text,        // holds while its text is keyed (a refused one is dropped)
    stop,        // ends a text's hold (its text dropped); else as carrierOff
    other,       // a preset, a message, SEND DATA: until the entry's end
    setUp,       // the program's own start (its command line's choices): no hold
};

std::string entryText(const schedule::Entry& entry);
// What a hold is said as in the log: "a client holds until its text is keyed, at most until ...".
std::string holdText(HoldEnd end, UtcTime until, std::string (*timeText)(UtcTime) = schedule::utcText);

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
    // none stops following (what is under way ends as a user's action would
    // end it), unless `refusal` says why the station's schedule cannot be
    // followed: then it stands by. Following again takes effect where an
    // entry may change anyway; what it leaves as it was goes on as it stood.
    void follow(std::optional<schedule::Schedule> schedule, const exciter::SetupFile& setup,
                std::string refusal = {}) EXCLUDES(mutex_);
    bool following() EXCLUDES(mutex_);
    // A control that changes what is keyed: the user holds until the next entry begins.
    void userAction(std::string_view what) EXCLUDES(mutex_);
    // A remote client's action: holds as its kind says. The handlers it calls
    // while the scope lives are part of it, not user's actions of their own.
    class ClientScope {
    public:
        explicit ClientScope(ScheduleRunner& runner) : runner_(&runner) {}
        ClientScope(ClientScope&& other) noexcept : runner_(std::exchange(other.runner_, nullptr)) {}
        ClientScope(const ClientScope&) = delete;
        ClientScope& operator=(const ClientScope&) = delete;
        ClientScope& operator=(ClientScope&&) = delete;
        ~ClientScope();

    private:
        ScheduleRunner* runner_;
    };
    [[nodiscard]] ClientScope clientAction(ClientAction kind, std::string_view what) EXCLUDES(mutex_);
    // The entry in force and the next one, a hold and its end, a refused file.
    ScheduleState inForce() EXCLUDES(mutex_);
    void wake() EXCLUDES(mutex_);  // the end requested, or a user's action: a sleep of the runner ends

    // Transmit side: one step.
    ScheduleStep step(const Log& log) EXCLUDES(mutex_);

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
        bool quietHold = false;   // a hold that keys nothing meanwhile
        HoldEnd holdEnd = HoldEnd::nextEntry;
        std::string userWhat;
    };
    // A hold of the schedule and what ends it.
    struct Hold {
        UtcTime until{};
        HoldEnd end = HoldEnd::nextEntry;
        bool quiet = false;   // nothing is keyed meanwhile (a client's carrier, or its "off")
        bool over = false;    // its action has ended
    };
    Asked ask(UtcTime now) EXCLUDES(mutex_);
    bool userHolding() EXCLUDES(mutex_);
    void hold(UtcTime until, HoldEnd end, bool quiet, std::string_view what) REQUIRES(mutex_);
    void remapEntries(const schedule::Schedule& next, const exciter::SetupFile& nextSetup) REQUIRES(mutex_);
    bool takeFresh() REQUIRES(mutex_);  // the thread's side of a follow(): false when the entry in use went
    void endClientText(const Log& log) EXCLUDES(mutex_);
    bool switchTo(const Asked& a, int entry, const Log& log);
    void notice(const Log& log, const std::string& what, const std::string& told = {});
    bool sleepUntil(UtcTime at, const Log* log = nullptr) EXCLUDES(mutex_);
    bool standBy(const schedule::Decision& d, const Log& log);
    bool keyCharacters(Asked a, const Log& log);
    bool keyFrame(const Asked& a, const schedule::Decision& d, const Log& log);
    bool keyId(const schedule::MorseId& id, double neighbourSeconds, const Log& log);
    double neighbourElement(const Asked& a) const;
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

    // Shared with the dialog side.
    Mutex mutex_;
    std::condition_variable woken_;
    unsigned wakes_ GUARDED_BY(mutex_) = 0;
    unsigned wakesAsked_ GUARDED_BY(mutex_) = 0;  // wakes_ when the thread last asked the planner
    std::optional<schedule::Schedule> schedule_ GUARDED_BY(mutex_);
    exciter::SetupFile setup_ GUARDED_BY(mutex_);
    std::string refusal_ GUARDED_BY(mutex_);  // the schedule refused: the station stands by
    bool fresh_ GUARDED_BY(mutex_) = false;   // followed anew: the entry in use is looked up in `entryMap_`
    // Each entry's index in the schedule followed now, -1 gone or changed.
    std::vector<int> entryMap_ GUARDED_BY(mutex_);
    std::optional<Hold> hold_ GUARDED_BY(mutex_);
    std::string userWhat_ GUARDED_BY(mutex_);
    bool userNew_ GUARDED_BY(mutex_) = false;
    int clientActing_ GUARDED_BY(mutex_) = 0;  // client scopes alive
    // A client's stop ended its text: its pause goes as the scope ends.
    bool resumeAfterScope_ GUARDED_BY(mutex_) = false;

    // The transmit thread's own.
    schedule::StationState state_;
    std::size_t position_ = 0;    // in the source text of state_.entry
    std::string standingBy_;      // the stand-by last logged
    bool keyedSinceOff_ = false;  // a "X" is owed before standing by
    std::optional<Source> sourceBeforeText_;  // the dialog's source, while a client's text is keyed
    struct AfterId {
        double idElement = 0;  // of the ID just keyed
        double waited = 0;     // of its word space after it, already
    };
    std::optional<AfterId> afterId_;  // until the next character or frame
};

}  // namespace pelmar
