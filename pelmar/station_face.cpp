// SPDX-License-Identifier: GPL-3.0-or-later
// Each remote call as the handler of its control, run on the owner's thread;
// what a client reads is taken from the dialog there in one go, so it is
// never half of one state and half of the next.
#include "pelmar/station_face.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "common/exciter_commands.h"

namespace pelmar {

StationFace::StationFace(OwnerThread& owner, Controller& controller, DialogView& view, ClockSyncSource& clockSync,
                         UtcClock& clock, StationHooks hooks)
    : owner_(owner), controller_(controller), view_(view), clockSync_(clockSync), clock_(clock),
      hooks_(std::move(hooks)) {}

int StationFace::presetEntryNow() {
    const std::string entry = view_.selectedText(Control::modePresetCombo);
    if (entry.empty() || entry[0] < '0' || entry[0] > '9') return 0;
    return entry[0] - '0' + 1;
}

int StationFace::messageNow() {
    const std::string selected = view_.selectedText(Control::messageCombo);
    const auto& messages = controller_.setup().messages;
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i] == selected) return static_cast<int>(i) + 1;
    return 0;
}

remote::BeaconState StationFace::beaconNow() {
    remote::BeaconState s;
    s.status = view_.text(Control::statusLabel);
    s.preset = presetEntryNow();
    if (s.preset > 0) s.presetName = controller_.setup().presets[s.preset - 1].name;
    const double mode = controller_.keyingParameters().keyingMode;
    s.mode = std::isfinite(mode) && std::abs(mode) < 1e6 ? static_cast<int>(mode) : 0;
    s.message = controller_.messageSource() == 1 ? messageNow() : 0;
    s.frequencyHz = controller_.frequencyHz();
    s.carrier = controller_.carrierIndicator() == 1;
    s.sending = controller_.sendState() == 1;
    s.comms = view_.text(Control::commsLabel);
    const std::string warning = clockWarning(clockSync_.read());
    s.clock = warning.empty() ? "synchronised" : warning;
    if (keyingModeFromValue(mode) == KeyingMode::wspr) s.nextSlot = slotOfCountdown(s.status, clock_.utcNow());
    const ScheduleInForce in = controller_.scheduleInForce();
    if (in.following) {
        s.schedule = !in.refused.empty()   ? "refused: " + in.refused
                     : !in.userUntil.empty() ? "held by the user until " + in.userUntil
                     : in.now.empty()        ? "stand by"
                                             : in.now;
        s.nextEntry = in.next.empty() ? "none" : in.next;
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
void StationFace::typeText(std::string_view text) {
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::text, "a client's text");
        view_.editTypeAhead([&](std::string& box) {
            if (box.size() >= remoteTypeAheadLimit || text.empty()) return false;
            box.append(text.substr(0, remoteTypeAheadLimit - box.size()));
            return true;
        });
        if (!text.empty() && controller_.sendState() != 1) controller_.onSendData();
    });
}

// The box is empty once its last character was taken; that character is
// still being keyed until the typed source stands by again.
bool StationFace::typedPendingNow() {
    return controller_.sendState() == 1 &&
           (!view_.text(Control::typeAheadBox).empty() ||
            (controller_.messageSource() == 0 && view_.text(Control::statusLabel) == "TRANSMIT"));
}

bool StationFace::typedTextPending() {
    bool pending = false;
    onOwner([&] { pending = typedPendingNow(); });
    return pending;
}

// Registered first and checked after, so a stand-by between the two is not missed.
void StationFace::whenTypedTextKeyed(std::function<void()> keyed) {
    {
        std::lock_guard lock(watchersMutex_);
        watchers_.push_back(std::move(keyed));
    }
    if (!owner_.run([this] { checkTypedWatchers(); })) {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(watchersMutex_);
            due.swap(watchers_);
        }
        for (auto& w : due) w();  // the owner has gone: nothing is keyed any more
    }
}

void StationFace::checkTypedWatchers() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(watchersMutex_);
        if (watchers_.empty()) return;
    }
    if (typedPendingNow()) return;
    {
        std::lock_guard lock(watchersMutex_);
        due.swap(watchers_);
    }
    for (auto& w : due) w();
}

// The pause of SEND DATA ("X" at once), and what was typed ahead goes: a
// client that stops the sending means the rest too.
void StationFace::stopSending() {
    onOwner([&] {
        const auto acting = controller_.clientAction(ClientAction::stop, "a client's stop");
        if (controller_.sendState() == 1) controller_.onSendData();
        view_.editTypeAhead([](std::string& box) {
            if (box.empty()) return false;
            box.clear();
            return true;
        });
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

std::string slotOfCountdown(const std::string& status, UtcTime now) {
    unsigned mm = 0, ss = 0;
    char more = 0;
    if (std::sscanf(status.c_str(), "WAIT %2u:%2u%c", &mm, &ss, &more) != 2) return {};
    using std::chrono::milliseconds;
    // The start lies less than a second before now + the time shown; slots
    // begin one second after each even minute, so the nearest one is it.
    const auto shownEnd = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()) +
                          std::chrono::minutes(mm) + std::chrono::seconds(ss);
    constexpr long long slotMs = 120'000;
    const long long sinceEven = (shownEnd - std::chrono::seconds(1)).count();
    const long long even = (sinceEven + slotMs / 2) / slotMs * slotMs;
    const auto start = static_cast<std::time_t>(even / 1000 + 1);
    std::tm utc{};
    ::gmtime_r(&start, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace pelmar
