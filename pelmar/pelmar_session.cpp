// SPDX-License-Identifier: GPL-3.0-or-later
// The station's start, the schedule it follows, its remote faces and its end,
// as both windows run them on their own thread.
#include "pelmar/pelmar_session.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "common/setup_file.h"
#include "engine/schedule_load.h"
#include "schedule/utc_text.h"

namespace pelmar {
namespace {

ControllerOptions controllerOptions(const exciter::StationFolder& station, std::function<void(const std::string&)> notice) {
    ControllerOptions options;
    options.setupFolder = station.folder;
    options.notice = std::move(notice);
    return options;
}

}  // namespace

std::string helpFilePath() {
    std::error_code ec;
    if (std::filesystem::exists(exciter::helpFileName, ec)) return exciter::helpFileName;
    const std::string installed = exciter::findDataFile(exciter::helpFileName);
    return installed.empty() ? exciter::helpFileName : installed;
}

// The remote clients' station: each request runs on the window's thread as
// its control's handler would; a reload is the editor's, an exit File > Exit.
PelmarSession::PelmarSession(DialogView& view, UiCalls& calls, const exciter::StationFolder& station,
                             SessionOptions options, std::function<void()> requestExit)
    : view_(view),
      calls_(calls),
      controller_(view, clock_, clockSync_, makeSerialLinkPort(),
                  controllerOptions(station, [this](const std::string& text) { notice(text); })),
      owner_(calls),
      station_(owner_, controller_, view, clockSync_,
               StationHooks{[this] { reloadSetup(); }, [this] { requestExit_(); }}),
      options_(std::move(options)),
      requestExit_(std::move(requestExit)),
      startNotes_(station.notes) {
    if (!station.whyNotThere.empty())
        startNotes_.push_back("no " + std::string(exciter::setupFileName) + " here, " + station.whyNotThere);
}

bool PelmarSession::start() {
    WakeUpTuning wakeUps;
    wakeUps.pin = true;
    wakeUps.keyingCpu = options_.keyingCpu;
    const WakeUpNotices wakeUpNotices = controller_.startTransmitThread(wakeUps);
    for (const std::string& note : startNotes_) notice(note);
    for (const std::string& note : {wakeUpNotices.cpuWarning, wakeUpNotices.latency})
        if (!note.empty()) notice(note);
    controller_.initialiseDialog();
    if (options_.schedule) followSchedule();
    if (startListener()) return true;
    shutDown();
    return false;
}

void PelmarSession::reloadSetup() {
    controller_.reloadSetup();
    if (options_.schedule) followSchedule();  // its presets and messages may be others now
}

void PelmarSession::checkTypedWatchers() {
    if (!shutDown_) station_.checkTypedWatchers();
}

// The listeners' events go to stderr only: clients come and go with every
// request, and the log box is the operator's record of what was sent.
bool PelmarSession::startListener() {
    const RemoteFaces& faces = options_.faces;
    if (!faces.any()) return true;
    remote::ListenerOptions options;
    options.rigctld = faces.rigctld;
    options.cwdaemon = faces.cwdaemon;
    options.tuneLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(faces.tuneLimitSeconds));
    options.log = [](const std::string& event) { std::fprintf(stderr, "pelmar: %s\n", event.c_str()); };
    std::string error;
    listener_ = remote::Listener::start(station_, std::move(options), error);
    if (!listener_) {
        startError_ = error;
        std::fprintf(stderr, "pelmar: %s\n", error.c_str());
    }
    return listener_ != nullptr;
}

// Said in the log box, where each entry taken up and each user's hold is said
// too: the dialog keeps its layout, and the operator reads what changed when.
// A refused file is followed not at all, its lines named, and the station
// stands by until the operator acts or the file is mended.
void PelmarSession::followSchedule() {
    const LoadedSchedule loaded = loadSchedule(controller_.setup());
    if (!loaded.present) {
        notice(std::string("no ") + schedule::scheduleFileName + " here: no schedule followed");
        controller_.followSchedule(std::nullopt);
    } else if (!loaded.schedule) {
        for (const std::string& e : loaded.errors) notice(std::string(schedule::scheduleFileName) + " " + e);
        notice(std::string(schedule::scheduleFileName) + " refused: the station stands by");
        controller_.followSchedule(std::nullopt, loaded.errors.empty() ? std::string("it cannot be read")
                                                                       : loaded.errors.front());
    } else {
        controller_.followSchedule(loaded.schedule);
        const ScheduleState in = controller_.scheduleState();
        notice("following " + std::string(schedule::scheduleFileName) + ": " +
               (in.entryNow.empty() ? std::string("nothing in force") : "in force " + in.entryNow) +
               (in.nextBegins ? "; next " + schedule::utcText(*in.nextBegins) + " " + in.nextEntry : std::string()));
    }
}

void PelmarSession::notice(const std::string& text) {
    std::fprintf(stderr, "pelmar: %s\n", text.c_str());
    view_.updateLog(0, "\n" + text);
}

// However the program ends (File > Exit, a signal, the session's end, the
// display gone), the transmitter is not left keyed mid-character, nor by a client.
bool PelmarSession::shutDown() {
    if (std::exchange(shutDown_, true)) return carrierOffDelivered_;
    calls_.close();  // from here the transmit thread's window updates and the clients' calls are dropped
    listener_.reset();
    carrierOffDelivered_ = controller_.shutdown();
    if (!carrierOffDelivered_) std::fprintf(stderr, "pelmar: %s\n", carrierOffNotDeliveredText);
    return carrierOffDelivered_;
}

int PelmarSession::exitStatus(int endSignal) const {
    if (!carrierOffDelivered_) return carrierOffNotDeliveredStatus;
    return endSignal != 0 ? 128 + endSignal : 0;
}

}  // namespace pelmar
