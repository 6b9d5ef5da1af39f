// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop and the order of start, reload and end. Everything that
// touches the controller runs on the loop's thread; other threads only queue
// calls (UiCalls) or wake the loop.
#include "pelmard/daemon.h"

#include <signal.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>

#include "common/command_line.h"
#include "common/setup_file.h"
#include "common/station_folder.h"
#include "engine/exciter_link.h"
#include "pelmard/schedule_setup.h"
#include "schedule/utc_text.h"
#include "pelmard/service_notice.h"

namespace pelmard {
namespace {

using pelmar::Control;

std::string signalName(int number) {
    switch (number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(number);
    }
}

// RELOADING=1 carries the monotonic time, as newer service managers ask.
std::string reloadingNotice() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long usec = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return "RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec);
}

// PELMAR_UTC_NOW, for tests, starts the station's UTC at that time.
std::unique_ptr<pelmar::UtcClock> stationClock() {
    const char* fixed = std::getenv(utcNowVariable);
    const std::optional<keying::UtcTime> start = fixed ? schedule::parseUtcText(fixed) : std::nullopt;
    if (start) return std::make_unique<pelmar::SteadyUtcClockFrom>(*start);
    return std::make_unique<pelmar::SystemUtcClock>();
}

}  // namespace

Daemon::Daemon(const DaemonOptions& options, EventLog& log, SignalChannel& signals)
    : options_(options),
      log_(log),
      signals_(signals),
      view_(),
      clockOwned_(stationClock()),
      clock_(*clockOwned_),
      calls_([this] { wake_.wake(); }),
      controller_(view_, clock_, clockSync_, pelmar::makeSerialLinkPort(), controllerOptions()),
      owner_(calls_),
      station_(owner_, controller_, view_, clockSync_,
               pelmar::StationHooks{[this] { reload(); }, [this] { exiting_ = true; }}) {
    controller_.station().setObserver(
        [this](const pelmar::StationEvent& event, const pelmar::StationSnapshot& after) { onStationEvent(event, after); });
}

Daemon::~Daemon() { shutDown(); }

// Why the port cannot be had, or why a device found is not taken, in the log.
pelmar::ControllerOptions Daemon::controllerOptions() {
    pelmar::ControllerOptions options;
    options.portNotice = [this](const std::string& text) { log_.write(Level::warning, text); };
    return options;
}

// Called with the station's lock held, from either thread: lines go to the
// log's queue; a change of the link wakes the loop to look at it, one of the
// status to tell clients waiting for their typed text.
void Daemon::onStationEvent(const pelmar::StationEvent& event, const pelmar::StationSnapshot& after) {
    {
        pelmar::MutexLock lock(linesMutex_);
        for (const LogLine& line : lines_.take(event, after)) log_.write(line);
    }
    if (event.kind == pelmar::EventKind::linkChanged || event.kind == pelmar::EventKind::statusChanged) wake_.wake();
}

// As the window starts, then the preset and message of the command line
// chosen as a client would, the listeners bound, and the sending started:
// with the keyboard as the source nothing is keyed until a client types. A
// listener that cannot be bound ends it before anything is keyed.
bool Daemon::startStation() {
    log_.write(Level::notice, std::string("pelmard ") + exciter::projectVersion() + " in " +
                                  std::filesystem::current_path().string());
    if (std::getenv(utcNowVariable))
        log_.write(Level::warning, std::string(utcNowVariable) + ": UTC starts at " + pelmar::isoUtc(clock_.utcNow()) +
                                       ", for tests only");
    pelmar::WakeUpTuning wakeUps;
    wakeUps.pin = true;
    wakeUps.keyingCpu = options_.keyingCpu;
    const pelmar::WakeUpNotices wakeUpNotices = controller_.startTransmitThread(wakeUps);
    if (!wakeUpNotices.cpuWarning.empty()) log_.write(Level::warning, wakeUpNotices.cpuWarning);
    if (!wakeUpNotices.latency.empty()) log_.write(Level::notice, wakeUpNotices.latency);
    controller_.initialiseDialog();
    if (!controller_.setupLoaded()) sayWhyNoSetup();
    std::string error;
    listeners_ = startListeners(station_, options_.remote, log_, error);
    if (!listeners_) {
        log_.write(Level::warning, error);
        return false;
    }
    followSchedule();  // before the sending starts: a refused one keys nothing of the command line's choice
    if (controller_.setupLoaded()) startSending();
    watchLink();
    return true;
}

// The preset and message of the command line, then SEND DATA. Without a
// station there is nothing to pick or send: this waits for the first SIGHUP
// that finds a setup file.
void Daemon::startSending() {
    sendingStarted_ = true;
    // The program's own choices: no client's, so they hold no schedule.
    const auto setUp = controller_.clientAction(pelmar::ClientAction::setUp, "");
    view_.selectEntry(Control::modePresetCombo, options_.preset - 1);
    controller_.onModePreset();
    if (options_.message) {
        view_.selectEntry(Control::messageCombo, *options_.message - 1);
        controller_.onSelectMessage();
    }
    controller_.onSendData();
}

// As the window says it, with what to do here.
void Daemon::sayWhyNoSetup() {
    const exciter::LoadedSetupFile loaded = exciter::loadSetupFile(exciter::setupFileName);
    if (loaded.bytes) return;  // there now: the next SIGHUP takes it
    log_.write(Level::warning, exciter::setupFileProblem(std::filesystem::current_path().string(), loaded.error,
                                                         loaded.detail) +
                                   ": put the station's setup there and send SIGHUP");
}

int Daemon::run() {
    if (!startStation()) {
        shutDown();
        return carrierOffDelivered_ ? 1 : pelmar::carrierOffNotDeliveredStatus;
    }
    notifyServiceManager("READY=1");
    const int fds[3] = {signals_.fd(), wake_.fd(), retry_.fd()};
    while (!exiting_) {
        bool ready[3] = {};
        if (!waitForAny(fds, ready)) continue;
        if (ready[0])
            while (auto number = signals_.take()) onSignal(*number);
        if (ready[1]) {
            wake_.clear();
            calls_.runPending();
            station_.checkTypedWatchers();
            if (reloadHeld_.exchange(false)) applyReload();  // the unit under way at the reload has ended
            watchLink();
        }
        if (ready[2] && retry_.expired()) {
            ++tries_;
            tryLinkAgain();
            watchLink();
        }
    }
    shutDown();
    return carrierOffDelivered_ ? 0 : pelmar::carrierOffNotDeliveredStatus;
}

void Daemon::onSignal(int number) {
    if (number == SIGHUP) {
        reload();
        return;
    }
    if (endSignal_ == 0) endSignal_ = number;
    exiting_ = true;
}

// As after the setup editor, between two characters, frames or IDs so that
// nothing is cut (a unit under way defers it to its end, when the thread
// wakes the loop). The port is opened afresh only when the file names another;
// the preset and message chosen before are chosen again only when the file
// changed them, and only while no schedule drives the keying: the schedule
// takes its own changes up between units. A reload is no user's action.
void Daemon::reload() {
    notifyServiceManager(reloadingNotice());
    log_.write(Level::notice, std::string("re-reading ") + exciter::setupFileName);
    if (!controller_.holdBetweenUnits([this] {
            reloadHeld_ = true;
            wake_.wake();
        })) {
        log_.write(Level::notice, "the reload takes effect after the character or frame under way");
        return;
    }
    applyReload();
}

// With the keying held between units; READY=1 once it has taken effect.
void Daemon::applyReload() {
    const pelmar::StationSnapshot now = controller_.snapshot();
    const exciter::SetupFile before = controller_.setup();
    controller_.reloadSetup(pelmar::Controller::Reopen::whenChanged);
    const bool firstSetup = controller_.setupLoaded() && !sendingStarted_;
    if (controller_.setupLoaded() && sendingStarted_) keepChoices(now, before);
    controller_.releaseBetweenUnits();
    followSchedule();
    if (!controller_.setupLoaded())
        sayWhyNoSetup();
    else if (firstSetup)
        startSending();  // the first setup file found, after its schedule
    watchLink();
    notifyServiceManager("READY=1");
}

// The preset and message chosen before a reload, chosen again only where the
// file changed them and no schedule keys: an unchanged file changes nothing.
void Daemon::keepChoices(const pelmar::StationSnapshot& now, const exciter::SetupFile& before) {
    const exciter::SetupFile& after = controller_.setup();
    const bool scheduled = controller_.scheduleState().following;
    if (now.preset) {
        const auto k = static_cast<std::size_t>(*now.preset);
        view_.selectEntry(Control::modePresetCombo, *now.preset);
        const exciter::ModePreset& p = before.presets[k];
        const exciter::ModePreset& q = after.presets[k];
        const bool same = p.mode == q.mode && p.shift == q.shift && p.elementSeconds == q.elementSeconds;
        if (!scheduled && !same) controller_.onModePreset();
    }
    if (now.message) view_.selectEntry(Control::messageCombo, *now.message);
    if (now.source == pelmar::Source::storedMessage && !scheduled &&
        (!now.message || before.messages[static_cast<std::size_t>(*now.message)] !=
                             after.messages[static_cast<std::size_t>(*now.message)]))
        controller_.onSelectMessage();
}

// A refused file leaves the station standing by, and says why: the one read
// before, half of this one, or the dialog's own source would be a guess.
void Daemon::followSchedule() {
    if (options_.noSchedule) return;
    const LoadedSchedule loaded = loadSchedule(controller_.setup());
    if (!loaded.present) {
        if (following_) log_.write(Level::notice, std::string("no ") + schedule::scheduleFileName + ": no schedule followed");
    } else if (!loaded.schedule) {
        for (const std::string& e : loaded.errors)
            log_.write(Level::warning, std::string(schedule::scheduleFileName) + " " + e);
        log_.write(Level::warning, std::string(schedule::scheduleFileName) +
                                       " refused: the station stands by until it is mended and SIGHUP sent");
    } else {
        log_.write(Level::notice, "following " + std::string(schedule::scheduleFileName) + ", " +
                                      std::to_string(loaded.schedule->entries.size()) + " entries");
    }
    following_ = loaded.schedule.has_value();
    std::string refusal;
    if (loaded.present && !loaded.schedule)
        refusal = loaded.errors.empty() ? std::string("it cannot be read") : loaded.errors.front();
    controller_.followSchedule(loaded.schedule, refusal);
}

// The re-connect is the comms label's click without its message box; the
// keying holds meanwhile and goes on from where its source stands.
bool Daemon::linkDown() { return !controller_.linkOpen(); }

bool Daemon::tryLinkAgain() { return controller_.reconnect(); }

// The first failure starts the timer and the recovery stops it; the tries
// between them are not logged one by one.
void Daemon::watchLink() {
    const std::string comms = controller_.snapshot().link.reason;
    if (comms != shownStatus_) {
        shownStatus_ = comms;
        notifyServiceManager("STATUS=" + comms);  // what `systemctl status` shows
    }
    const bool down = linkDown();
    if (down && !retrying_) {
        retrying_ = true;
        tries_ = 0;
        retry_.start(reconnectPeriod);
        log_.write(Level::warning, "the port will be tried again every " +
                                       std::to_string(reconnectPeriod.count() / 1000) + " s");
    } else if (!down && retrying_) {
        retrying_ = false;
        retry_.stop();
        log_.write(Level::notice, "the port is open again, after " + std::to_string(tries_) +
                                      (tries_ == 1 ? " try" : " tries"));
    }
}

// Clients let go first (their waiting calls dropped), then the transmit
// thread joined and the carrier switched off as an unattended station must
// leave it, and the link closed after its grace.
void Daemon::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    notifyServiceManager("STOPPING=1");
    log_.write(Level::notice, endSignal_ ? "ending on " + signalName(endSignal_) : std::string("ending"));
    calls_.close();
    listeners_.reset();
    // The thread joined, then "X" (and "A00" after a shift) before the close.
    carrierOffDelivered_ = controller_.shutdown();
    pelmar::MutexLock lock(linesMutex_);
    for (const LogLine& line : lines_.flush()) log_.write(line);
    if (!carrierOffDelivered_) log_.write(Level::warning, pelmar::carrierOffNotDeliveredText);
    log_.write(Level::notice, "ended");
}

}  // namespace pelmard
