// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit thread's loop and its two sources, by character or, in the
// slot beacons (WSPR, FST4W), by frame. Every view update and every command passes the pause gate first;
// no lock is held across a call into the view.
#include "engine/transmit_thread.h"

#include "engine/keyed_text.h"
#include "engine/keying_pump.h"

namespace pelmar {

TransmitThread::TransmitThread(TransmitControl& control, SharedState& shared, DialogView& view, UtcClock& clock,
                               SlotFrameOptions slotOptions)
    : control_(control), shared_(shared), view_(view), clock_(clock), slotOptions_(std::move(slotOptions)) {
    control_.setBeforeWait([this](std::optional<Clock::time_point> until) { beforeWait(until); });
}

TransmitThread::~TransmitThread() { quitAndJoin(); }

WakeUpNotices TransmitThread::start(WakeUpTuning wakeUps, std::unique_ptr<LatencyRequest> latency) {
    if (thread_.joinable()) return {};
    WakeUpStart chosen = prepareWakeUps(wakeUps, std::move(latency));
    latency_ = std::make_unique<WakeUpLatency>(std::move(chosen.request), wakeUps.latency);
    control_.setWakeUpLatency(*latency_);
    thread_ = std::thread([this, wakeUps, cpu = chosen.cpu] {
        tuneWakeUps(wakeUps, cpu);
        run();
    });
    return chosen.notices;
}

void TransmitThread::quitAndJoin() {
    control_.requestQuit();
    if (runner_) runner_->wake();
    if (thread_.joinable()) thread_.join();
    if (latency_) latency_->idle();  // the thread may have ended inside a wait
}

void TransmitThread::run() {
    struct LastLog {
        TransmitThread& thread;
        ~LastLog() { thread.showLog(); }
    } last{*this};
    for (;;) {
        if (control_.quitRequested()) return;
        if (runner_) {  // the schedule's step, unless it leaves this one to the dialog's source
            const ScheduleStep step = runner_->step({[this](std::string_view text) { log(text); }, [this] { showLog(); }});
            if (step == ScheduleStep::quit) return;
            if (step == ScheduleStep::stepped) continue;
        }
        if (!control_.sending()) {
            if (!control_.waitUntilSending()) return;
            continue;
        }
        SlotBeacon* beacon = slotBeacons_.forMode(keyingModeFromValue(shared_.keyingMode.load()));
        bool going = beacon                               ? slotStep(*beacon)
                     : shared_.messageSource.load() == Source::storedMessage ? messageStep()
                                                         : typedStep();
        if (!going) return;
    }
}

// "TRANSMIT" and its colour, then "T" with the carrier indicator set in the
// same gated step. The view calls cannot hold the gate (they may wait for the
// window's thread, which takes the gate to pause), so a pause that came while
// they ran gets its "STANDBY" shown again and the announcement is made afresh.
bool TransmitThread::announce() {
    for (;;) {
        unsigned pausesSeen = 0;
        if (!control_.passGate(&pausesSeen)) return false;
        switch (announceSince(pausesSeen)) {
            case TransmitControl::Sent::written: return true;
            case TransmitControl::Sent::quit: return false;
            case TransmitControl::Sent::paused: break;
        }
    }
}

TransmitControl::Sent TransmitThread::announceSince(unsigned pausesSeen, std::string_view command) {
    shared_.station.setStatus({StatusKind::transmit});
    shared_.station.setIndicator(true);
    const TransmitControl::Sent sent =
        control_.sendUnlessPausedSince(pausesSeen, command, [this] { shared_.carrierIndicator = true; });
    if (sent == TransmitControl::Sent::paused) {
        shared_.station.setStatus({StatusKind::standby});
        shared_.station.setIndicator(false);
    }
    return sent;
}

// The first character of the type-ahead is taken in one step against the
// operator's typing, so nothing typed meanwhile is lost. It is taken before
// the "T": a box emptied since it was looked at must not leave the carrier
// on. A run of characters that key as nothing goes in one step, with no "T"
// and no time, into the log as not keyed.
bool TransmitThread::typedStep() {
    if (!shared_.typeAhead.empty()) {
        if (!control_.passGate()) return false;
        const TypeAhead::TakenCharacter taken = shared_.typeAhead.takeFirst();
        if (!taken.skipped.empty()) logNotKeyed(taken.skipped);
        for (char c : taken.keyed) {  // one character, or the few of a fold ("..." for an ellipsis)
            if (!control_.beginUnit()) return false;
            const bool going = announce() && logAndKey(static_cast<unsigned char>(c));
            control_.endUnit();  // a reload waits for the character's end
            if (!going) return false;
        }
        if (!taken.any()) return standBy();  // emptied by the operator in between
    }
    return shared_.typeAhead.empty() ? standBy() : true;
}

// The box found empty: a short sleep, then "STANDBY". No command is written.
bool TransmitThread::standBy() {
    if (!control_.sleepFor(typedSourceIdle)) return false;
    if (!control_.passGate()) return false;
    showLog();  // all that was keyed is in the log by the time it says so
    // The indicator first, so whoever sees "STANDBY" also sees its colour.
    shared_.carrierIndicator = false;
    shared_.station.setStatus({StatusKind::standby});
    shared_.station.setIndicator(false);
    control_.unlinkChain();  // the next character is timed afresh
    return true;
}

// A character taken from the stored message, or a run that keys as nothing:
// that costs the idle pause, so a message of nothing but such characters
// repeats at a bounded rate instead of spinning.
bool TransmitThread::messageStep() {
    if (!control_.passGate()) return false;
    std::string selected;
    if (shared_.pendingMessage.get().empty()) selected = shared_.messages.selected();
    std::string keyed, skipped;
    shared_.pendingMessage.update([&](std::string& pending) {
        if (pending.empty()) pending = selected;  // unless the dialog loaded it meanwhile
        if (pending.empty()) {
            keyed.assign(1, ' ');  // an empty message keys as a space
            return;
        }
        const TextCharacter first = firstCharacter(pending);
        keyed = keyedForm(first.codePoint);
        pending.erase(0, keyed.empty() ? unkeyableRun(pending, skipped) : first.bytes);
    });
    if (!skipped.empty()) {
        logNotKeyed(skipped);
        return control_.sleepFor(typedSourceIdle);
    }
    for (char c : keyed) {
        if (!control_.beginUnit()) return false;
        const bool going = announce() && logAndKey(static_cast<unsigned char>(c));
        control_.endUnit();  // a reload waits for the character's end
        if (!going) return false;
    }
    return true;
}

bool TransmitThread::logAndKey(int code) {
    if (code < 32) code = 32;  // Enter, tab and the other controls key as a space
    if (!control_.passGate()) return false;
    // A carrier indicator cleared by the dialog since the "T" keeps the character out of the log.
    if (shared_.carrierIndicator.load()) {
        const std::string character(1, static_cast<char>(code));
        log(character);
        shared_.station.publish({EventKind::characterKeyed, asUtf8(character)});
    }
    return keyCharacter(keyer_, control_, shared_, code);
}

void TransmitThread::logNotKeyed(const std::string& skipped) {
    log("[not keyed: " + skipped + "]");
    shared_.station.publish({EventKind::notKeyed, asUtf8(skipped)});
}

// The log box is updated at most once a log interval: what comes meanwhile
// waits, and goes out before a wait that outlasts the interval, before the
// thread is held and before "STANDBY", so the box never lags far behind.
void TransmitThread::log(std::string_view text) {
    logPending_ += asUtf8(text);
    if (clock_.now() - logShownAt_ >= logInterval) showLog();
}

void TransmitThread::showLog() {
    if (logPending_.empty()) return;
    TransmissionLog::Update update = log_.append(logPending_);
    logPending_.clear();
    logShownAt_ = clock_.now();
    view_.updateLog(update.dropFront, update.append);
}

void TransmitThread::beforeWait(std::optional<Clock::time_point> until) {
    if (!logPending_.empty() && (!until || *until >= logShownAt_ + logInterval)) showLog();
}

// One slot beacon's frame: a message known to be complete (a stored one, a typed line
// ended by Enter) is checked at once, one still being typed when its frame
// begins; a refused one is shown, keys nothing and stands until it changes.
// The slot is chosen under the duty cycle after the last frame that began.
bool TransmitThread::slotStep(SlotBeacon& beacon) {
    const bool stored = shared_.messageSource.load() == Source::storedMessage;
    std::string message;
    bool complete = true;
    if (stored) {
        message = shared_.pendingMessage.get();
        if (message.empty()) message = shared_.messages.selected();
    } else {
        const FirstLine line = shared_.typeAhead.firstLine();
        if (line.taken == 0) {
            refused_.reset();
            return standBy();
        }
        message = line.text;
        complete = line.ended();
        if (blankLine(message)) {  // Enter pressed once too often: nothing to send
            shared_.typeAhead.dropBlankLine();
            return true;
        }
    }
    // Until it is mended, another chosen, or (FST4W) the preset or setup changed.
    // The key is read before the check: a preset mended between the two then
    // leaves a refusal under the old key, which the next step sees is stale;
    // read after, it would file the refusal under the mended preset for good.
    const std::string key = beacon.refusalKey(message, shared_);
    if (refused_ == key) return control_.sleepFor(typedSourceIdle);
    if (complete) {
        const SlotMessage checked = beacon.check(message, shared_);
        if (!checked.ok) {
            reportRefusal(key, checked.error);
            return control_.sleepFor(typedSourceIdle);
        }
    }
    refused_.reset();

    unsigned pausesSeen = 0;
    if (!control_.passGate(&pausesSeen)) return false;
    const UtcTime utcNow = clock_.utcNow();
    const Clock::time_point keyingNow = clock_.now();
    const UtcTime start =
        nextSlotStart(utcNow, beacon.period(shared_), beacon.offset(), shared_.wsprDutyCycle.load(), lastSlotFrameStart_);
    if (slotOptions_.checkClock) slotOptions_.checkClock();
    // The frame comes with the message, taken as it begins.
    beacon.start(onKeyingClock(start, utcNow, keyingNow), slotOptions_.timeScale, shared_);
    FrameHooks hooks;
    hooks.status = [&](const std::string& text) {
        // Another source, or a box emptied meanwhile: the countdown is for nothing, the next step plans afresh.
        if (shared_.messageSource.load() != (stored ? Source::storedMessage : Source::keyboard)) return false;
        if (!stored && shared_.typeAhead.empty()) return false;
        shared_.carrierIndicator = false;  // waiting for the slot is standing by
        return showStatusSince(pausesSeen, {StatusKind::wait, start, text});
    };
    bool keying = false;
    bool inUnit = false;  // from the frame's first command to its end
    hooks.begin = [&](SlotFrameKeyer&) {
        if (!control_.beginUnit()) return FrameBegun::quit;
        inUnit = true;
        const FrameBegun begun = beginFrame(beacon, stored, pausesSeen, start);
        keying = begun == FrameBegun::keying;
        if (keying) lastSlotFrameStart_ = start;
        return begun;
    };
    const FrameEnd end = keySlotFrame(beacon.keyer(), beacon.mode(), clock_, control_, shared_, pausesSeen, hooks);
    if (inUnit) control_.endUnit();
    control_.unlinkChain();  // what follows is timed afresh
    if (keying) shared_.station.publish({EventKind::frameEnded, {}, start, end != FrameEnd::keyed});
    return end != FrameEnd::quit;
}

// The status is shown outside the gate (the view may wait for the window's
// thread, which takes the gate to pause): a pause that came meanwhile gets its
// "STANDBY" back, and the frame is given up.
bool TransmitThread::showStatusSince(unsigned pausesSeen, StationStatus status) {
    shared_.station.setStatus(std::move(status));
    shared_.station.setIndicator(false);
    if (!control_.pausedSince(pausesSeen)) return true;
    shared_.station.setStatus({StatusKind::standby});
    return false;
}

void TransmitThread::reportRefusal(const std::string& key, const std::string& reason) {
    if (refused_ == key) return;  // said once
    refused_ = key;
    unsigned pausesSeen = 0;
    if (!control_.passGate(&pausesSeen)) return;
    shared_.carrierIndicator = false;
    showStatusSince(pausesSeen, {StatusKind::refused});
    shared_.station.publish({EventKind::refused, reason});
    log("[not sent: " + reason + "] ");
    showLog();
}

// The message is taken as the frame begins, so what the box or the list holds
// then is what goes out; a refused typed line stays in the box to be mended,
// and one taken for a frame that a pause stops before its "T" goes back. A
// line typed into while it is encoded is encoded again as it then reads.
FrameBegun TransmitThread::beginFrame(SlotBeacon& beacon, bool stored, unsigned pausesSeen, UtcTime slot) {
    std::string message, key;
    std::optional<std::string> removed;
    SlotMessage loaded;
    if (stored) {
        const std::string selected = shared_.messages.selected();
        message = shared_.pendingMessage.update([&](std::string& pending) {
            std::string taken = pending.empty() ? selected : pending;
            pending.clear();
            return taken;
        });
        key = beacon.refusalKey(message, shared_);  // before the load, as in slotStep()
        loaded = beacon.load(message, shared_);
    } else {
        do {
            message = shared_.typeAhead.firstLine().text;
            if (blankLine(message)) return FrameBegun::givenUp;  // emptied meanwhile
            key = beacon.refusalKey(message, shared_);  // before the load, as in slotStep()
            loaded = beacon.load(message, shared_);
        } while (loaded.ok && !(removed = shared_.typeAhead.takeLineIf(message)));
    }
    if (!loaded.ok) {
        reportRefusal(key, loaded.error);
        return FrameBegun::givenUp;
    }
    // One command opens the frame: the carrier at its first tone.
    switch (announceSince(pausesSeen, beacon.keyer().openingCommand(shared_.shiftSteps.load()))) {
        case TransmitControl::Sent::written: break;
        case TransmitControl::Sent::quit: return FrameBegun::quit;
        case TransmitControl::Sent::paused:
            if (removed) shared_.typeAhead.putBack(*removed);
            return FrameBegun::givenUp;
    }
    if (shared_.carrierIndicator.load()) log(loaded.logged + " ");
    shared_.station.publish({EventKind::frameBegun, asUtf8(loaded.logged), slot});
    return FrameBegun::keying;
}

}  // namespace pelmar
