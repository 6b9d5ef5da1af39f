// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard as a program: Pelmar's controller and transmit thread over the
// dialog kept in memory, owned by one event loop thread that takes the
// signals, the remote clients' calls and the re-connect timer, and logs the
// station's events.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "engine/clock_sync.h"
#include "engine/controller.h"
#include "engine/thread_annotations.h"
#include "pelmard/memory_view.h"
#include "engine/station_face.h"
#include "engine/ui_calls.h"
#include "engine/utc_clock.h"
#include "pelmard/event_lines.h"
#include "pelmard/event_log.h"
#include "pelmard/event_sources.h"
#include "pelmard/listeners.h"
#include "pelmard/options.h"

namespace pelmard {

inline constexpr std::chrono::milliseconds reconnectPeriod{5000};

class Daemon {
public:
    // Made on the thread that then calls run(): it owns the controller.
    Daemon(const DaemonOptions& options, EventLog& log, SignalChannel& signals);
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Until SIGTERM, SIGINT or a client's exit request: 0; 1 when a listener
    // cannot be bound (before READY=1); 3 when the carrier-off at the end did
    // not reach the exciter.
    int run();

private:
    void onStationEvent(const pelmar::StationEvent& event, const pelmar::StationSnapshot& after);
    bool startStation();
    void startSending();
    void applyReload();
    void keepChoices(const pelmar::StationSnapshot& now, const exciter::SetupFile& before);
    void sayWhyNoSetup();
    void onSignal(int number);
    void reload();
    void followSchedule();   // SCHEDULE.TXT, unless --no-schedule
    void watchLink();
    bool tryLinkAgain();
    bool linkDown();
    void shutDown();
    pelmar::ControllerOptions controllerOptions();

    DaemonOptions options_;
    EventLog& log_;
    SignalChannel& signals_;
    WakeUp wake_;
    RepeatTimer retry_;
    pelmar::Mutex linesMutex_;  // the station's observer and the end both log its lines
    EventLines lines_ GUARDED_BY(linesMutex_);
    pelmar::MemoryView view_;
    std::unique_ptr<pelmar::UtcClock> clockOwned_;  // the system's, or one from PELMAR_UTC_NOW
    pelmar::UtcClock& clock_;
    pelmar::KernelClockSync clockSync_;
    pelmar::UiCalls calls_;
    pelmar::Controller controller_;
    pelmar::UiCallsOwner owner_;
    pelmar::StationFace station_;
    std::unique_ptr<Listeners> listeners_;
    bool exiting_ = false;
    bool following_ = false;  // a schedule is followed
    bool sendingStarted_ = false;  // the command line's preset and message taken up, SEND DATA pressed
    std::atomic<bool> reloadHeld_{false};  // a reload that waited for a unit of keying may go on
    bool shutDown_ = false;
    bool carrierOffDelivered_ = true;
    int endSignal_ = 0;
    bool retrying_ = false;
    int tries_ = 0;
    std::string shownStatus_;  // the last STATUS= told
};

}  // namespace pelmard
