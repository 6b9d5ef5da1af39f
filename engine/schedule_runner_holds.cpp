// SPDX-License-Identifier: GPL-3.0-or-later
// The schedule runner's dialog side: a schedule followed (anew on a reload,
// what it leaves as it was going on as it stood), and the holds of users and
// remote clients with what ends each. Under the runner's mutex; the thread's
// side of a hold's end, a client's text leaving the box, is here too.
#include "engine/schedule_runner.h"

#include "schedule/utc_text.h"

namespace pelmar {
std::string holdText(HoldEnd end, UtcTime until, std::string (*timeText)(UtcTime)) {
    const std::string at = until == UtcTime::max() ? std::string("further notice") : timeText(until);
    switch (end) {
        case HoldEnd::nextEntry: return "the user holds until " + at;
        case HoldEnd::carrierOff: return "a client holds until its carrier is off, at most until " + at;
        case HoldEnd::textKeyed: return "a client holds until its text is keyed, at most until " + at;
        case HoldEnd::entryEnd: return "a client holds until " + at;
    }
    return {};
}

// An unchanged entry (its days, window, preset and source, and what they key)
// keeps its place in the message, its frame count and its ID owed; the
// entries are matched by content, so a line added above moves nothing.
void ScheduleRunner::follow(std::optional<schedule::Schedule> schedule, const exciter::SetupFile& setup,
                            std::string refusal) {
    MutexLock lock(mutex_);
    if (!schedule && !refusal.empty()) schedule = schedule::Schedule{};  // no entry: the station stands by
    if (schedule) remapEntries(*schedule, setup);
    const bool was = schedule_.has_value();
    schedule_ = std::move(schedule);
    setup_ = setup;
    refusal_ = std::move(refusal);
    fresh_ = true;
    if (!schedule_ || !was) {
        hold_.reset();
    } else if (hold_) {  // a reload is no user's action: a hold stands, to the new schedule's bound
        const UtcTime now = clock_.utcNow();
        hold_->until = hold_->end == HoldEnd::nextEntry ? schedule::userHoldsUntil(*schedule_, now)
                                                        : schedule::clientHoldsUntil(*schedule_, now);
    }
    ++wakes_;
    woken_.notify_all();
}

void ScheduleRunner::remapEntries(const schedule::Schedule& next, const exciter::SetupFile& nextSetup) {
    entryMap_.clear();
    if (!schedule_) return;
    for (const schedule::Entry& old : schedule_->entries) {
        int found = -1;
        for (std::size_t i = 0; i < next.entries.size() && found < 0; ++i) {
            const schedule::Entry& e = next.entries[i];
            const exciter::ModePreset& p = setup_.presets[static_cast<std::size_t>(old.preset - 1)];
            const exciter::ModePreset& q = nextSetup.presets[static_cast<std::size_t>(e.preset - 1)];
            if (e.days == old.days && e.fromMinute == old.fromMinute && e.lengthMinutes == old.lengthMinutes &&
                e.preset == old.preset && e.source == old.source && p.mode == q.mode && p.shift == q.shift &&
                p.elementSeconds == q.elementSeconds &&
                schedule::sourceText(e.source, nextSetup) == schedule::sourceText(old.source, setup_))
                found = static_cast<int>(i);
        }
        entryMap_.push_back(found);
    }
}

void ScheduleRunner::hold(UtcTime until, HoldEnd end, bool quiet, std::string_view what) {
    hold_ = Hold{until, end, quiet, false};
    userWhat_ = what;
    userNew_ = true;
    ++wakes_;
    woken_.notify_all();
}

void ScheduleRunner::userAction(std::string_view what) {
    MutexLock lock(mutex_);
    if (!schedule_ || clientActing_ > 0) return;  // a client's handlers: its own hold says
    hold(schedule::userHoldsUntil(*schedule_, clock_.utcNow()), HoldEnd::nextEntry, false, what);
}

// An operator's hold at the window stands over a client's: it is the longer.
ScheduleRunner::ClientScope ScheduleRunner::clientAction(ClientAction kind, std::string_view what) {
    MutexLock lock(mutex_);
    ++clientActing_;
    ClientScope scope(*this);
    if (!schedule_ || (hold_ && hold_->end == HoldEnd::nextEntry)) return scope;
    const UtcTime until = schedule::clientHoldsUntil(*schedule_, clock_.utcNow());
    switch (kind) {
        case ClientAction::carrierOn: hold(until, HoldEnd::carrierOff, true, what); break;
        case ClientAction::carrierOff:
        case ClientAction::stop:
            if (hold_ && (hold_->end == HoldEnd::carrierOff ||
                          (kind == ClientAction::stop && hold_->end == HoldEnd::textKeyed))) {
                // The stop's pause would hold the thread in the client's text; the schedule needs it.
                resumeAfterScope_ = hold_->end == HoldEnd::textKeyed;
                hold_->over = true;
                ++wakes_;
                woken_.notify_all();
            } else if (!hold_) {
                hold(until, HoldEnd::entryEnd, true, what);
            }
            break;
        case ClientAction::text:
            if (!hold_ || hold_->end != HoldEnd::textKeyed) hold(until, HoldEnd::textKeyed, false, what);
            break;
        case ClientAction::other: hold(until, HoldEnd::entryEnd, false, what); break;
        case ClientAction::setUp: break;
    }
    return scope;
}

ScheduleRunner::ClientScope::~ClientScope() {
    if (!runner_) return;
    bool resume = false;
    {
        MutexLock lock(runner_->mutex_);
        --runner_->clientActing_;
        resume = std::exchange(runner_->resumeAfterScope_, false);
        ++runner_->wakes_;
        runner_->woken_.notify_all();
    }
    if (resume) runner_->control_.resume();
}

// A client's text is over once it has left the box: keyed (the thread comes
// back here only between characters and frames), or, in a slot mode, refused
// as a frame's message, which keys nothing of it and goes.
void ScheduleRunner::endClientText(const Log& log) {
    {
        MutexLock lock(mutex_);
        if (!hold_ || hold_->end != HoldEnd::textKeyed || hold_->over || clientActing_ > 0) return;
    }
    TypeAhead& typed = shared_.typeAhead;
    SlotBeacon* beacon = beacons_.forMode(keyingModeFromValue(shared_.keyingMode.load()));
    if (beacon && !typed.keysNothing()) {
        const std::string line = typed.firstLine().text;
        const SlotMessage checked = beacon->check(line, shared_);
        if (!checked.ok) {
            notice(log, "a client's text not sent: " + checked.error);
            typed.takeLineIf(line);
        }
    }
    if (!typed.keysNothing() && control_.sending()) return;
    MutexLock lock(mutex_);
    if (hold_ && hold_->end == HoldEnd::textKeyed) hold_->over = true;
}

}  // namespace pelmar
