// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit thread: takes characters one at a time from the type-ahead
// box or the stored message, announces each in the status label and the log,
// writes "T" and keys it; in WSPR and FST4W it takes a whole message and keys
// it as a frame on the next UTC slot. It waits and writes only through TransmitControl.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/wspr_encoder.h"
#include "engine/dialog_view.h"
#include "engine/keying_names.h"
#include "engine/shared_state.h"
#include "engine/transmission_log.h"
#include "engine/transmit_control.h"
#include "engine/utc_clock.h"
#include "engine/wake_up_tuning.h"
#include "engine/slot_beacon.h"
#include "engine/slot_frame_pump.h"
#include "engine/schedule_runner.h"

namespace pelmar {

inline constexpr std::chrono::milliseconds typedSourceIdle{100};
inline constexpr std::chrono::milliseconds logInterval{100};  // the log box is updated at most this often

// How the slot beacons (WSPR, FST4W) key their frames.
struct SlotFrameOptions {
    double timeScale = 1;              // frames keyed this many times faster (tools that record them so)
    std::function<void()> checkClock;  // shows the clock's state as each frame is planned
};

class TransmitThread {
public:
    // `clock` is the one `control` waits on; its UTC places the slot frames.
    TransmitThread(TransmitControl& control, SharedState& shared, DialogView& view, UtcClock& clock,
                   SlotFrameOptions slotOptions = {});
    ~TransmitThread();
    TransmitThread(const TransmitThread&) = delete;
    TransmitThread& operator=(const TransmitThread&) = delete;

    // A station schedule that drives the keying while it is followed; before start().
    void setScheduleRunner(ScheduleRunner* runner) { runner_ = runner; }
    // `latency`: the request the thread holds while keying short waits (none given: the keying
    // CPU's, else the whole machine's); says which, and where the thread keys.
    WakeUpNotices start(WakeUpTuning wakeUps = {}, std::unique_ptr<LatencyRequest> latency = nullptr);
    // Requests the end and waits for it; the thread sees it in every state.
    void quitAndJoin();

private:
    void run();
    bool typedStep();
    bool messageStep();
    bool standBy();
    bool announce();
    // `command` keys the carrier: "T", or a frame's opening command.
    TransmitControl::Sent announceSince(unsigned pausesSeen, std::string_view command = "T");
    bool logAndKey(int code);
    void logNotKeyed(const std::string& skipped);
    void log(std::string_view text);
    void showLog();
    void beforeWait(std::optional<Clock::time_point> until);

    // A slot beacon: one frame of the message from the chosen source.
    bool slotStep(SlotBeacon& beacon);
    bool showStatusSince(unsigned pausesSeen, StationStatus status);
    void reportRefusal(const std::string& key, const std::string& reason);
    FrameBegun beginFrame(SlotBeacon& beacon, bool stored, unsigned pausesSeen, UtcTime slot);

    TransmitControl& control_;
    SharedState& shared_;
    DialogView& view_;
    UtcClock& clock_;
    SlotFrameOptions slotOptions_;
    CharacterKeyer keyer_;
    SlotBeacons slotBeacons_;
    std::optional<UtcTime> lastSlotFrameStart_;  // of the last frame that began
    std::optional<std::string> refused_;    // the message last refused (its refusal key), so it is reported once
    ScheduleRunner* runner_ = nullptr;
    TransmissionLog log_;
    std::string logPending_;          // logged, not yet in the box
    Clock::time_point logShownAt_{};
    std::unique_ptr<WakeUpLatency> latency_;
    std::thread thread_;
};

}  // namespace pelmar
