// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's station behind either window: the controller and its transmit
// thread, the remote faces, the schedule, the start notices and the order of
// shutdown. No toolkit here; the window gives its view, its call queue and
// how File > Exit is asked for, and runs everything here on its own thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/station_folder.h"
#include "engine/clock_sync.h"
#include "engine/controller.h"
#include "engine/station_face.h"
#include "engine/ui_calls.h"
#include "engine/utc_clock.h"
#include "pelmar/command_line.h"
#include "remote/listener.h"

namespace pelmar {

struct SessionOptions {
    RemoteFaces faces;
    bool schedule = false;          // SCHEDULE.TXT in the station folder is followed
    std::optional<int> keyingCpu;   // --keying-cpu
};

// The help beside the station's JUV.SET, else the one installed with the
// program; when neither is there, its name (the viewer says it is missing).
std::string helpFilePath();

class PelmarSession {
public:
    // `requestExit` ends the window's loop (File > Exit, a client's exit).
    PelmarSession(DialogView& view, UiCalls& calls, const exciter::StationFolder& station, SessionOptions options,
                  std::function<void()> requestExit);
    PelmarSession(const PelmarSession&) = delete;
    PelmarSession& operator=(const PelmarSession&) = delete;

    Controller& controller() { return controller_; }

    // Before the window is shown: the transmit thread started, what the start
    // found said, the dialog initialised, the schedule followed, the faces
    // opened. False when a face cannot be bound: the session is shut down then.
    bool start();
    // Why start() failed: the face that could not be bound, and why.
    const std::string& startError() const { return startError_; }
    // After the setup editor closed: the file read again, the schedule with it.
    void reloadSetup();
    // The clients waiting for their typed text looked at (once a step is over).
    void checkTypedWatchers();
    bool listening() const { return listener_ != nullptr; }

    // On stderr, and on a line of its own in the log box, where the operator looks.
    void notice(const std::string& text);

    // The clients let go first, then the transmit thread joined, the carrier
    // switched off and the link closed after its grace. Once; later calls
    // return what the first found. False: the carrier-off did not reach the exciter.
    bool shutDown();
    // The program's status: a carrier that may still be on outweighs how it was ended.
    int exitStatus(int endSignal) const;

private:
    bool startListener();
    void followSchedule();

    DialogView& view_;
    UiCalls& calls_;
    SystemUtcClock clock_;
    KernelClockSync clockSync_;
    Controller controller_;
    UiCallsOwner owner_;
    StationFace station_;
    SessionOptions options_;
    std::function<void()> requestExit_;
    std::unique_ptr<remote::Listener> listener_;
    std::vector<std::string> startNotes_;
    std::string startError_;
    bool shutDown_ = false;
    bool carrierOffDelivered_ = true;
};

}  // namespace pelmar
