// SPDX-License-Identifier: GPL-3.0-or-later
// The schedule runner's steps: an entry's preset and source taken up between
// frames and after "X", characters and frames keyed when the planner says, the
// Morse ID in ASK on the carrier frequency, stand-by with the carrier off.
// No lock is held across a call into the view or a wait of the gate.
#include "engine/schedule_runner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/exciter_commands.h"
#include "engine/keyed_text.h"
#include "engine/slot_frame_pump.h"
#include "schedule/utc_text.h"

namespace pelmar {
namespace {

using schedule::Decision;
using schedule::UnderWay;

std::string hhmm(int minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 100, minute % 60);
    return text;
}

std::string daysText(std::uint8_t days) {
    if (days == 0x7f) return "daily";
    std::string text;
    for (int d = 0; d < 7; ++d)
        if (days & (1 << d)) text += (text.empty() ? "" : ",") + std::string(schedule::dayShortNames[d]);
    return text;
}

}  // namespace

std::string entryText(const schedule::Entry& e) {
    const int end = (e.fromMinute + e.lengthMinutes) % schedule::minutesPerDay;
    std::string text = daysText(e.days) + " " + hhmm(e.fromMinute) + "-" + hhmm(end == 0 ? 24 * 60 : end) +
                       " preset " + std::to_string(e.preset) + " ";
    text += e.source.message ? "message " + std::to_string(e.source.message) : "\"" + e.source.text + "\"";
    if (e.every) text += " every " + std::to_string(*e.every);
    return text + " (line " + std::to_string(e.line) + ")";
}

ScheduleRunner::ScheduleRunner(TransmitControl& control, SharedState& shared, DialogView& view, UtcClock& clock,
                               double timeScale)
    : control_(control), shared_(shared), view_(view), clock_(clock), timeScale_(timeScale) {}

bool ScheduleRunner::following() {
    MutexLock lock(mutex_);
    return schedule_.has_value();
}

void ScheduleRunner::wake() {
    MutexLock lock(mutex_);
    ++wakes_;
    woken_.notify_all();
}

ScheduleState ScheduleRunner::inForce() {
    MutexLock lock(mutex_);
    ScheduleState in;
    if (!schedule_) return in;
    in.following = true;
    in.refused = refusal_;
    const UtcTime now = clock_.utcNow();
    if (hold_ && !hold_->over && now < hold_->until) in.holdUntil = hold_->until;
    if (const auto w = schedule::windowAt(*schedule_, now)) {
        const schedule::Entry& e = schedule_->entries[w->entry];
        in.entryNow = entryText(e);
        in.entrySource = e.source.message ? "message " + std::to_string(e.source.message) : "\"" + e.source.text + "\"";
    }
    if (const auto w = schedule::nextWindow(*schedule_, now)) {
        in.nextEntry = entryText(schedule_->entries[w->entry]);
        in.nextBegins = w->begin;
    }
    return in;
}

// Under mutex_, on the thread: the entry in use found in the schedule followed now.
bool ScheduleRunner::takeFresh() {
    if (!fresh_) return true;
    fresh_ = false;
    const bool known = state_.entry >= 0 && static_cast<std::size_t>(state_.entry) < entryMap_.size();
    const int now = known ? entryMap_[static_cast<std::size_t>(state_.entry)] : -1;
    if (now >= 0) {
        state_.entry = now;
        return true;
    }
    const bool had = state_.entry >= 0;
    state_.entry = -1;  // taken up afresh, its preset applied again
    state_.lastFrameStart.reset();
    position_ = 0;
    return !had;
}

ScheduleRunner::Asked ScheduleRunner::ask(UtcTime now) {
    MutexLock lock(mutex_);
    Asked a;
    wakesAsked_ = wakes_;
    if (!schedule_) return a;
    takeFresh();
    a.following = true;
    a.schedule = *schedule_;
    a.setup = setup_;
    schedule::StationState st = state_;
    a.userNew = std::exchange(userNew_, false);
    a.userWhat = userWhat_;
    if (hold_ && (now >= hold_->until || hold_->over)) {
        hold_.reset();
        a.heldEnded = true;
    }
    if (hold_) st.userUntil = hold_->until;
    a.quietHold = hold_ && hold_->quiet;
    if (hold_) a.holdEnd = hold_->end;
    a.decision = schedule::plan(a.schedule, a.setup, now, st);
    if (!refusal_.empty() && a.decision.kind == Decision::Kind::standBy)
        a.decision.reason = std::string(schedule::scheduleFileName) + " refused, " + refusal_;
    return a;
}

ScheduleStep ScheduleRunner::step(const Log& log) {
    const auto going = [](bool on) { return on ? ScheduleStep::stepped : ScheduleStep::quit; };
    if (following() && !userHolding()) {
        if (!shared_.typeAhead.keysNothing()) userAction("text typed");
    }
    endClientText(log);
    Asked a = ask(clock_.utcNow());
    if (!a.following) {
        if (sourceBeforeText_) shared_.messageSource = *std::exchange(sourceBeforeText_, std::nullopt);
        return ScheduleStep::notDriving;
    }
    if (a.userNew) {
        notice(log, a.userWhat + ", " + holdText(a.holdEnd, a.decision.at),
               a.userWhat + ", " + holdText(a.holdEnd, a.decision.at, isoUtc));
        standingBy_.clear();
        state_.entry = -1;  // taken up afresh when the schedule is followed again
        state_.underWay = UnderWay::idle;
        if (a.holdEnd == HoldEnd::textKeyed) {  // a client's text is keyed from the box, whatever the source
            if (!sourceBeforeText_) sourceBeforeText_ = shared_.messageSource.load();
            shared_.messageSource = Source::keyboard;
        }
    }
    if (a.heldEnded) {
        notice(log, "followed again");
        if (sourceBeforeText_) shared_.messageSource = *std::exchange(sourceBeforeText_, std::nullopt);
        if (!control_.sending()) control_.resume();  // a pause of the user's ends with the hold
    }
    const Decision& d = a.decision;
    switch (d.kind) {
        case Decision::Kind::userHolds:
            if (a.quietHold) return going(sleepUntil(d.at, &log));  // a client's carrier, as the client left it
            if (control_.sending()) return ScheduleStep::notDriving;  // the user's source keys meanwhile
            return going(sleepUntil(d.at, &log));
        case Decision::Kind::standBy:
            return going(standBy(d, log));
        case Decision::Kind::beginFrame:
            if (!switchTo(a, d.entry, log)) return ScheduleStep::quit;
            return going(keyFrame(a, d, log));
        case Decision::Kind::keyCharacter:
            if (!switchTo(a, d.entry, log)) return ScheduleStep::quit;
            return going(keyCharacters(std::move(a), log));
        case Decision::Kind::keyId:
            return going(keyId(*d.id, neighbourElement(a), log));
        case Decision::Kind::stopAfterCharacter:
        case Decision::Kind::carryOn:
            state_.underWay = UnderWay::idle;  // nothing is under way when the thread asks idle
            return going(!control_.quitRequested());
    }
    return ScheduleStep::stepped;
}

// Said in the log box and told the faces as what it is.
// The log box keeps its own time form; the faces are given ISO 8601 (`told`).
void ScheduleRunner::notice(const Log& log, const std::string& what, const std::string& told) {
    log("[schedule: " + what + "] ");
    shared_.station.publish({EventKind::scheduleNotice, asUtf8(told.empty() ? what : told)});
}

bool ScheduleRunner::userHolding() {
    MutexLock lock(mutex_);
    return hold_.has_value() && !hold_->over;
}

// What a change of entry owes first: the carrier off, when something was keyed since.
bool ScheduleRunner::switchTo(const Asked& a, int entry, const Log& log) {
    standingBy_.clear();
    if (state_.entry == entry) return true;
    if (keyedSinceOff_ && !carrierOff()) return false;
    const schedule::Entry& e = a.schedule.entries[static_cast<std::size_t>(entry)];
    applyPreset(shared_, a.setup.presets[static_cast<std::size_t>(e.preset - 1)]);
    state_.entry = entry;
    state_.lastFrameStart.reset();
    position_ = 0;
    view_.selectEntry(Control::modePresetCombo, e.preset - 1);
    notice(log, entryText(e) + " in force");
    return true;
}

double ScheduleRunner::neighbourElement(const Asked& a) const {
    if (state_.entry < 0 || static_cast<std::size_t>(state_.entry) >= a.schedule.entries.size()) return 0;
    const exciter::ModePreset& preset =
        a.setup.presets[static_cast<std::size_t>(a.schedule.entries[static_cast<std::size_t>(state_.entry)].preset - 1)];
    return schedule::slotModeOf(preset).mode ? 0 : preset.elementSeconds;
}

bool ScheduleRunner::sleepUntil(UtcTime at, const Log* log) {
    if (log) log->show();
    const UtcTime now = clock_.utcNow();
    const auto far = std::chrono::hours(24 * 366);
    const auto left = at - now > far ? far : std::chrono::duration_cast<Clock::duration>(at - now);
    const Clock::time_point deadline = clock_.now() + left;
    MutexLock lock(mutex_);
    const unsigned seen = wakesAsked_;  // a wake since the question is not missed
    while (!control_.quitRequested() && wakes_ == seen && clock_.now() < deadline)
        clock_.sleepUntil(lock.unique(), woken_, deadline);
    return !control_.quitRequested();
}

bool ScheduleRunner::standBy(const Decision& d, const Log& log) {
    if (keyedSinceOff_ && !carrierOff()) return false;
    const std::string said = d.reason + (d.at == UtcTime::max() ? "" : " until " + schedule::utcText(d.at));
    if (said != standingBy_) {
        standingBy_ = said;
        shared_.carrierIndicator = false;
        shared_.station.setStatus({StatusKind::standby});
        shared_.station.setIndicator(false);
        notice(log, "stand by, " + said, "stand by, " + d.reason + (d.at == UtcTime::max() ? "" : " until " + isoUtc(d.at)));
    }
    return sleepUntil(d.at, &log);
}

bool ScheduleRunner::carrierOff() {
    keyedSinceOff_ = false;
    const KeyingMode mode = keyingModeFromValue(shared_.keyingMode.load());
    if (!control_.send("X")) return false;
    if (mode != KeyingMode::ask && !control_.send("A00")) return false;
    control_.unlinkChain();
    return true;
}

bool ScheduleRunner::announce(unsigned pausesSeen, bool& paused, std::string_view command) {
    shared_.station.setStatus({StatusKind::transmit});
    shared_.station.setIndicator(true);
    const TransmitControl::Sent sent =
        control_.sendUnlessPausedSince(pausesSeen, command, [this] { shared_.carrierIndicator = true; });
    paused = sent == TransmitControl::Sent::paused;
    keyedSinceOff_ = true;
    return sent != TransmitControl::Sent::quit;
}

ScheduleRunner::Keyed ScheduleRunner::keyWith(int code, const KeyingParameters& params, unsigned pausesSeen) {
    bool paused = false;
    if (!announce(pausesSeen, paused)) return Keyed::quit;
    if (paused) return Keyed::paused;
    keyer_.start(code, params);
    for (;;) {
        const KeyingStep step = keyer_.next(params);
        switch (step.kind) {
            case KeyingStep::Kind::done: return Keyed::done;
            case KeyingStep::Kind::command:
                switch (control_.sendUnlessPausedSince(pausesSeen, step.command)) {
                    case TransmitControl::Sent::written: break;
                    case TransmitControl::Sent::paused: return Keyed::paused;
                    case TransmitControl::Sent::quit: return Keyed::quit;
                }
                break;
            case KeyingStep::Kind::wait:
                if (control_.keyingWait(step.units * params.elementSeconds) == WaitEnd::quit) return Keyed::quit;
                break;
        }
    }
}

// Characters of the source from where it stands, each a unit never cut and
// followed by the planner's word on the next: another, the last ("X"), or
// the ID first. A schedule followed anew is taken up here, between two
// characters: an unchanged entry goes on as it stood.
bool ScheduleRunner::keyCharacters(Asked a, const Log& log) {
    std::string passed, passedTold;  // a client's hold that came and went, as the log box and the faces say it
    for (;;) {
        const schedule::Entry& e = a.schedule.entries[static_cast<std::size_t>(state_.entry)];
        const exciter::ModePreset& preset = a.setup.presets[static_cast<std::size_t>(e.preset - 1)];
        const std::string text = schedule::sourceText(e.source, a.setup);
        if (text.empty()) return sleepUntil(clock_.utcNow() + std::chrono::seconds(1));
        if (!control_.beginUnit()) return false;
        unsigned pausesSeen = 0;
        if (!control_.passGate(&pausesSeen)) return false;
        if (afterId_) {  // the ID's word space, of this message's timing where it is the slower
            const double needed = schedule::idSpaceUnits * std::max(afterId_->idElement, preset.elementSeconds);
            const double more = needed - std::exchange(afterId_, std::nullopt)->waited;
            if (more > 0 && control_.keyingWait(more) == WaitEnd::quit) return false;
        }
        if (position_ >= text.size()) position_ = 0;
        const TextCharacter first = firstCharacter(std::string_view(text).substr(position_));
        const std::string keyed = keyedForm(first.codePoint);
        position_ += std::max<std::size_t>(first.bytes, 1);
        const UtcTime began = clock_.utcNow();
        Keyed end = Keyed::done;
        for (char c : keyed) {
            const int code = std::max(32, static_cast<int>(static_cast<unsigned char>(c)));
            log(std::string(1, static_cast<char>(code)));
            shared_.station.publish({EventKind::characterKeyed, asUtf8(std::string(1, static_cast<char>(code)))});
            end = keyWith(code, shared_.keyingParameters(), pausesSeen);
            if (end != Keyed::done) break;
        }
        control_.endUnit();
        if (end == Keyed::paused) return true;  // the pause's "X" is out; the user holds
        if (end == Keyed::quit) return false;
        if (!keyed.empty() && !state_.keyingSinceId) state_.keyingSinceId = began;
        schedule::StationState st = state_;
        st.underWay = UnderWay::character;
        st.endOfMessage = position_ >= text.size();
        const std::size_t next = st.endOfMessage ? 0 : position_;
        st.nextCharacter = schedule::characterLength(
            static_cast<int>(firstCharacter(std::string_view(text).substr(next)).codePoint), preset);
        {
            MutexLock lock(mutex_);
            if (fresh_) {
                const bool kept = takeFresh() && state_.entry >= 0;
                if (!kept) return carrierOff();  // the entry changed: taken up afresh, after "X"
                a.schedule = *schedule_;
                a.setup = setup_;
                st.entry = state_.entry;
            }
            if (userNew_ && hold_ && hold_->over) {  // a client's action came and went within the character
                userNew_ = false;
                passed = userWhat_ + ", " + holdText(hold_->end, hold_->until);
                passedTold = userWhat_ + ", " + holdText(hold_->end, hold_->until, isoUtc);
                hold_.reset();
            }
            if (hold_ && !hold_->over) st.userUntil = hold_->until;
        }
        if (!passed.empty()) {
            notice(log, std::exchange(passed, std::string()), std::exchange(passedTold, std::string()));
            notice(log, "followed again");
        }
        const Decision d = schedule::plan(a.schedule, a.setup, clock_.utcNow(), st);
        switch (d.kind) {
            case Decision::Kind::keyCharacter: continue;
            case Decision::Kind::keyId:
                if (!carrierOff()) return false;
                return keyId(*d.id, preset.elementSeconds, log);
            case Decision::Kind::stopAfterCharacter:
                if (!carrierOff()) return false;
                notice(log, "line " + std::to_string(e.line) + " ends, " + d.reason);
                return true;
            default:
                return carrierOff();  // a user's action: the carrier off, the user's source next
        }
    }
}

// One unit with its word space before and after, so that it reads apart
// from the message or frame beside it.
bool ScheduleRunner::keyId(const schedule::MorseId& id, double neighbourSeconds, const Log& log) {
    state_.underWay = UnderWay::id;
    log("[schedule: ID \"" + id.text + "\"] ");
    shared_.station.publish({EventKind::idKeyed, asUtf8(id.text)});
    KeyingParameters params;
    params.keyingMode = 0;
    params.elementSeconds = id.elementSeconds;
    params.shiftSteps = 0;
    params.shiftHex = "0";
    const double space = schedule::toSeconds(schedule::idSpace(id, neighbourSeconds));
    if (!control_.beginUnit()) return false;
    struct Unit {
        TransmitControl& control;
        ~Unit() { control.endUnit(); }
    } unit{control_};
    unsigned pausesSeen = 0;
    if (!control_.passGate(&pausesSeen)) return false;
    control_.unlinkChain();  // the space counts from here, whatever came before
    if (control_.keyingWait(space) == WaitEnd::quit) return false;
    std::size_t at = 0;
    while (at < id.text.size()) {
        const TextCharacter first = firstCharacter(std::string_view(id.text).substr(at));
        at += std::max<std::size_t>(first.bytes, 1);
        for (char c : keyedForm(first.codePoint)) {
            switch (keyWith(std::max(32, static_cast<int>(static_cast<unsigned char>(c))), params, pausesSeen)) {
                case Keyed::done: break;
                case Keyed::paused: state_.underWay = UnderWay::idle; return true;
                case Keyed::quit: return false;
            }
        }
    }
    state_.keyingSinceId.reset();
    if (!control_.send("X")) return false;
    keyedSinceOff_ = false;
    if (control_.keyingWait(space) == WaitEnd::quit) return false;
    afterId_ = AfterId{id.elementSeconds, space};
    state_.underWay = UnderWay::idle;
    control_.unlinkChain();
    return true;
}

// One frame on the slot the planner chose; the countdown gives it up when a
// user's action comes meanwhile.
bool ScheduleRunner::keyFrame(const Asked& a, const Decision& d, const Log& log) {
    SlotBeacon* beacon = beacons_.forMode(keyingModeFromValue(shared_.keyingMode.load()));
    if (!beacon) return sleepUntil(clock_.utcNow() + std::chrono::seconds(1));
    const schedule::Entry& e = a.schedule.entries[static_cast<std::size_t>(state_.entry)];
    const std::string message = schedule::sourceText(e.source, a.setup);
    unsigned pausesSeen = 0;
    if (!control_.passGate(&pausesSeen)) return false;
    beacon->start(onKeyingClock(d.at, clock_.utcNow(), clock_.now()), timeScale_, shared_);
    FrameHooks hooks;
    hooks.status = [&](const std::string& text) {
        if (userHolding()) return false;
        shared_.carrierIndicator = false;
        shared_.station.setStatus({StatusKind::wait, d.at, text});
        shared_.station.setIndicator(false);
        return !control_.pausedSince(pausesSeen);
    };
    bool inUnit = false;  // from the frame's first command to its end
    hooks.begin = [&](SlotFrameKeyer&) {
        if (!control_.beginUnit()) return FrameBegun::quit;
        inUnit = true;
        afterId_.reset();  // a frame is not read as Morse: the ID's own space served
        const SlotMessage loaded = beacon->load(message, shared_);
        if (!loaded.ok) {
            log("[schedule: frame not sent: " + loaded.error + "] ");
            shared_.station.publish({EventKind::refused, loaded.error});
            return FrameBegun::givenUp;
        }
        bool paused = false;
        // One command opens the frame: the carrier at its first tone.
        if (!announce(pausesSeen, paused, beacon->keyer().openingCommand(shared_.shiftSteps.load())))
            return FrameBegun::quit;
        if (paused) return FrameBegun::givenUp;
        state_.underWay = UnderWay::frame;
        log("[schedule: frame " + loaded.logged + "] ");
        shared_.station.publish({EventKind::frameBegun, asUtf8(loaded.logged), d.at});
        return FrameBegun::keying;
    };
    const FrameEnd end = keySlotFrame(beacon->keyer(), beacon->mode(), clock_, control_, shared_, pausesSeen, hooks);
    if (inUnit) control_.endUnit();
    control_.unlinkChain();
    const bool keyed = state_.underWay == UnderWay::frame;
    state_.underWay = UnderWay::idle;
    keyedSinceOff_ = false;  // the frame ends with its own "X"
    if (keyed) {
        state_.lastFrameStart = d.at;
        if (!state_.keyingSinceId) state_.keyingSinceId = d.at;
        log(end == FrameEnd::keyed ? "[schedule: frame ended] " : "[schedule: frame stopped] ");
        shared_.station.publish({EventKind::frameEnded, {}, d.at, end != FrameEnd::keyed});
    }
    return end != FrameEnd::quit;
}

}  // namespace pelmar
