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
#include "pelmar/exciter_link.h"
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
      view_([this](const pelmar::ViewEvent& event) { onViewEvent(event); }),
      clockOwned_(stationClock()),
      clock_(*clockOwned_),
      calls_([this] { wake_.wake(); }),
      controller_(view_, clock_, clockSync_),
      owner_(calls_),
      station_(owner_, controller_, view_, clockSync_, clock_,
               pelmar::StationHooks{[this] { reload(); }, [this] { exiting_ = true; }}) {}

Daemon::~Daemon() { shutDown(); }

// Called with the view's lock held, from either thread: lines go to the log's
// queue; a change of the comms label wakes the loop to look at the link, one
// of the status label to tell clients waiting for their typed text.
void Daemon::onViewEvent(const pelmar::ViewEvent& event) {
    {
        std::lock_guard lock(linesMutex_);
        for (const LogLine& line : lines_.take(event)) log_.write(line);
    }
    if (event.kind == pelmar::ViewEvent::Kind::text &&
        (event.control == Control::commsLabel || event.control == Control::statusLabel))
        wake_.wake();
}

// As the window starts, then the preset and message of the command line
// chosen as a client would, the listeners bound, and the sending started:
// with the keyboard as the source nothing is keyed until a client types. A
// listener that cannot be bound ends it before anything is keyed.
bool Daemon::startStation() {
    log_.write(Level::notice, std::string("pelmard ") + exciter::projectVersion() + " in " +
                                  std::filesystem::current_path().string());
    if (std::getenv(utcNowVariable))
        log_.write(Level::warning, std::string(utcNowVariable) + ": UTC starts at " + schedule::utcText(clock_.utcNow()) +
                                       ", for tests only");
    if (!std::filesystem::exists(exciter::setupFileName))
        log_.write(Level::warning, std::string("no ") + exciter::setupFileName +
                                       " here: put the station's setup there and send SIGHUP");
    pelmar::WakeUpTuning wakeUps;
    wakeUps.keyingCpu = options_.keyingCpu;
    const pelmar::WakeUpNotices wakeUpNotices = controller_.startTransmitThread(wakeUps);
    if (!wakeUpNotices.cpuWarning.empty()) log_.write(Level::warning, wakeUpNotices.cpuWarning);
    if (!wakeUpNotices.latency.empty()) log_.write(Level::notice, wakeUpNotices.latency);
    controller_.initialiseDialog();
    station_.setPreset(options_.preset);
    if (options_.message) station_.selectMessage(*options_.message);
    std::string error;
    listeners_ = startListeners(station_, options_.remote, log_, error);
    if (!listeners_) {
        log_.write(Level::warning, error);
        return false;
    }
    controller_.onSendData();
    followSchedule();
    watchLink();
    return true;
}

int Daemon::run() {
    if (!startStation()) {
        shutDown();
        return 1;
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
            watchLink();
        }
        if (ready[2] && retry_.expired()) {
            ++tries_;
            tryLinkAgain();
            watchLink();
        }
    }
    shutDown();
    return 0;
}

void Daemon::onSignal(int number) {
    if (number == SIGHUP) {
        reload();
        return;
    }
    if (endSignal_ == 0) endSignal_ = number;
    exiting_ = true;
}

// As after the setup editor, and then what the window's operator would do
// by hand: the preset and the message chosen before are chosen again, so a
// changed file takes effect at once; a stored message restarts from its top.
void Daemon::reload() {
    notifyServiceManager(reloadingNotice());
    log_.write(Level::notice, std::string("re-reading ") + exciter::setupFileName);
    const int preset = station_.presetEntryNow();
    const int message = station_.messageNow();
    const bool stored = controller_.messageSource() == 1;
    controller_.reloadSetup();
    if (preset > 0) {
        view_.selectEntry(Control::modePresetCombo, preset - 1);
        controller_.onModePreset();
    }
    if (message > 0) view_.selectEntry(Control::messageCombo, message - 1);
    if (stored) controller_.onSelectMessage();
    followSchedule();
    watchLink();
    notifyServiceManager("READY=1");
}

// A refused file leaves the station with no schedule at all, and says so:
// half a schedule, or the one read before, would be a guess.
void Daemon::followSchedule() {
    if (options_.noSchedule) return;
    const LoadedSchedule loaded = loadSchedule(controller_.setup());
    if (!loaded.present) {
        if (following_) log_.write(Level::notice, std::string("no ") + schedule::scheduleFileName + ": no schedule followed");
    } else if (!loaded.schedule) {
        for (const std::string& e : loaded.errors)
            log_.write(Level::warning, std::string(schedule::scheduleFileName) + " " + e);
        log_.write(Level::warning, std::string(schedule::scheduleFileName) + " refused: the station runs no schedule");
    } else {
        log_.write(Level::notice, "following " + std::string(schedule::scheduleFileName) + ", " +
                                      std::to_string(loaded.schedule->entries.size()) + " entries");
    }
    following_ = loaded.schedule.has_value();
    controller_.followSchedule(loaded.schedule);
}

// The re-connect is the comms label's click without its message box; the
// keying holds meanwhile and goes on from where its source stands.
bool Daemon::linkDown() { return !controller_.linkOpen(); }

bool Daemon::tryLinkAgain() { return controller_.reconnect(); }

// The first failure starts the timer and the recovery stops it; the tries
// between them are not logged one by one.
void Daemon::watchLink() {
    const std::string comms = view_.text(Control::commsLabel);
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
    controller_.shutdown();  // the thread joined, then "X" (and "A00" after a shift) before the close
    std::lock_guard lock(linesMutex_);
    for (const LogLine& line : lines_.flush()) log_.write(line);
    log_.write(Level::notice, "ended");
}

}  // namespace pelmard
