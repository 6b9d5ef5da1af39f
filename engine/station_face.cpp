// SPDX-License-Identifier: GPL-3.0-or-later
// Each remote call as the handler of its control, run on the owner's thread;
// what a client reads is taken from the dialog there in one go, so it is
// never half of one state and half of the next.
#include "engine/station_face.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "common/exciter_commands.h"

namespace pelmar {

StationFace::StationFace(OwnerThread& owner, Controller& controller, DialogView& view, ClockSyncSource& clockSync,
                         StationHooks hooks)
    : owner_(owner), controller_(controller), view_(view), clockSync_(clockSync), hooks_(std::move(hooks)) {}

namespace {

remote::BeaconStatus beaconStatus(StatusKind kind) {
    switch (kind) {
        case StatusKind::standby: return remote::BeaconStatus::standby;
        case StatusKind::transmit: return remote::BeaconStatus::transmit;
        case StatusKind::wait: return remote::BeaconStatus::wait;
        case StatusKind::refused: return remote::BeaconStatus::refused;
    }
    return remote::BeaconStatus::standby;
}

// What the schedule does: the entry in force, a hold, a refusal or standing by.
std::string scheduleText(const ScheduleState& in) {
    if (!in.refused.empty()) return "refused: " + in.refused;
    if (in.holdUntil) return "held by the user until " + isoUtc(*in.holdUntil);
    return in.entryNow.empty() ? "stand by" : in.entryNow;
}

}  // namespace

remote::BeaconState StationFace::beaconNow() {
    const StationSnapshot now = controller_.snapshot();
    const ScheduleState in = controller_.scheduleState();
    remote::BeaconState s;
    s.status = beaconStatus(now.status.kind);
    if (now.status.kind == StatusKind::wait && now.status.until) s.waitUntil = isoUtc(*now.status.until);
    if (now.preset) {
        s.preset = *now.preset + 1;
        s.presetName = controller_.setup().presets[static_cast<std::size_t>(*now.preset)].name;
    }
    const double mode = controller_.keyingParameters().keyingMode;
    s.mode = std::isfinite(mode) && std::abs(mode) < 1e6 ? static_cast<int>(mode) : 0;
    if (in.following && in.refused.empty() && !in.holdUntil && !in.entryNow.empty()) {
        s.source = remote::BeaconSource::schedule;  // the schedule keys, whatever the dialog has chosen
        s.scheduleSource = in.entrySource;
    } else if (now.source == Source::storedMessage && now.message) {
        s.source = remote::BeaconSource::message;
        s.message = *now.message + 1;
    }
    s.frequencyHz = std::round(now.frequencyHz * 100) / 100;  // to the hundredth, as the dialog shows it
    s.carrier = now.carrierOn;
    s.sending = now.send == SendState::sending;
    s.comms = now.link.reason;
    const std::string warning = clockWarning(clockSync_.read());
    s.clock = warning.empty() ? "synchronised" : warning;
    if (slotBeaconMode(keyingModeFromValue(mode)) && now.status.kind == StatusKind::wait && now.status.until)
        s.nextSlot = isoUtc(*now.status.until);
    if (in.following || !in.refused.empty()) {
        s.schedule = scheduleText(in);
        s.nextEntry = in.nextBegins ? isoUtc(*in.nextBegins) + " " + in.nextEntry : "none";
    }
    return s;
}

remote::BeaconState StationFace::beacon() {
    remote::BeaconState s;
    onOwner([&] { s = beaconNow(); });
    return s;
}

// Typed into the frequency box and "Set manual freq" clicked: the handler
// rounds it to the step and holds it to the range. Not a number: nothing.
void StationFace::setFrequency(double hz) {
    if (!std::isfinite(hz)) return;
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", hz);
    onOwner([&] {
        view_.setText(Control::frequencyBox, text);
        controller_.onSetFrequency();
    });
}

double StationFace::lowestHz() { return 0; }

double StationFace::highestHz() {
    double hz = 0;
    onOwner([&] { hz = exciter::win::maxFrequencyHz(controller_.setup().clockHz); });
    return hz;
}

void StationFace::carrierOn() {
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::carrierOn, "a client's carrier on");
        controller_.onCarrierOn();
    });
}

// One that comes after the owner stopped taking calls (a listener letting go
// at the end) is dropped: the controller's shutdown switches the carrier off.
void StationFace::carrierOff() {
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::carrierOff, "a client's carrier off");
        controller_.onCarrierOff();
    });
}

// A client cannot click SEND DATA: its text starts the sending (or resumes it
// after a stop), as the operator's click would after typing.
std::size_t StationFace::typeText(std::string_view text) {
    std::size_t taken = 0;
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::text, "a client's text");
        taken = controller_.typeAhead().append(text, remoteTypeAheadLimit);
        if (!text.empty() && controller_.sendState() != SendState::sending) controller_.onSendData();
    });
    return taken;
}

// The type-ahead is empty once its last character was taken; that character
// is still being keyed until the typed source stands by again.
bool StationFace::typedPendingNow() {
    const StationSnapshot now = controller_.snapshot();
    return now.send == SendState::sending &&
           (!controller_.typeAhead().empty() ||
            (now.source == Source::keyboard && now.status.kind == StatusKind::transmit));
}

bool StationFace::typedTextPending() {
    bool pending = false;
    onOwner([&] { pending = typedPendingNow(); });
    return pending;
}

// Registered first and checked after, so a stand-by between the two is not missed.
void StationFace::whenTypedTextKeyed(std::function<void()> keyed) {
    {
        MutexLock lock(watchersMutex_);
        watchers_.push_back(std::move(keyed));
    }
    if (!owner_.run([this] { checkTypedWatchers(); })) {
        std::vector<std::function<void()>> due;
        {
            MutexLock lock(watchersMutex_);
            due.swap(watchers_);
        }
        for (auto& w : due) w();  // the owner has gone: nothing is keyed any more
    }
}

void StationFace::checkTypedWatchers() {
    std::vector<std::function<void()>> due;
    {
        MutexLock lock(watchersMutex_);
        if (watchers_.empty()) return;
    }
    if (typedPendingNow()) return;
    {
        MutexLock lock(watchersMutex_);
        due.swap(watchers_);
    }
    for (auto& w : due) w();
}

// The pause of SEND DATA ("X" at once), and what was typed ahead goes: a
// client that stops the sending means the rest too.
void StationFace::stopSending() {
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::stop, "a client's stop");
        if (controller_.sendState() == SendState::sending) controller_.onSendData();
        controller_.typeAhead().clear();
    });
}

void StationFace::sendData() {
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::other, "a client's SEND DATA");
        controller_.onSendData();
    });
}

bool StationFace::setPreset(int entry) {
    if (entry < 1 || entry > exciter::presetCount) return false;
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::other, "a client's preset");
        view_.selectEntry(Control::modePresetCombo, entry - 1);
        controller_.onModePreset();
    });
    return true;
}

bool StationFace::selectMessage(int message) {
    if (message < 1 || message > exciter::storedMessageCount) return false;
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::other, "a client's message");
        view_.selectEntry(Control::messageCombo, message - 1);
        controller_.onSelectMessage();
    });
    return true;
}

void StationFace::selectKeyboard() {
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::other, "a client's keyboard");
        controller_.onSelectKeyboard();
    });
}

void StationFace::resetMode() {
    onOwner([&] { controller_.onResetMode(); });
}

void StationFace::reload() {
    onOwner([&] {
        if (hooks_.reload)
            hooks_.reload();
        else
            controller_.reloadSetup();
    });
}

void StationFace::overrideMorseElement(std::optional<double> seconds) {
    if (seconds && !(std::isfinite(*seconds) && *seconds > 0)) return;
    onOwner([&] { controller_.overrideMorseElement(seconds); });
}

void StationFace::requestExit() {
    onOwner([&] {
        if (hooks_.exit) hooks_.exit();
    });
}

}  // namespace pelmar
