// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's dialog logic without a window: the dialog state, its
// initialisation and re-read of the setup file, and one handler per control,
// over a DialogView. It owns the serial link and the transmit thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/setup_file.h"
#include "engine/clock_sync.h"
#include "engine/comms_line.h"
#include "engine/dialog_view.h"
#include "engine/exciter_link.h"
#include "engine/shared_state.h"
#include "engine/transmit_control.h"
#include "engine/transmit_thread.h"
#include "engine/utc_clock.h"

namespace pelmar {

inline constexpr const char* dialogCaption = "Pelmar,a DDS LF Exciter";
inline constexpr double spinStepHz = static_cast<double>(0.05f);

struct ControllerOptions {
    std::string setupPath = exciter::setupFileName;
    std::chrono::milliseconds closeWait = ExciterLink::defaultCloseWait;
    double slotTimeScale = 1;  // slot frames (WSPR, FST4W) keyed this many times faster: for tools, never on air
    std::string setupFolder{};   // where the setup file is, as its notices name it
    // Told why the setup file or the port cannot be had (the window: stderr and the log box).
    std::function<void(const std::string&)> notice{};
    // Told why the port cannot be had or is refused, where set; else `notice` is.
    std::function<void(const std::string&)> portNotice{};
};

struct ModeParametersTexts {
    std::string caption, modeLine, modeValueLine, shiftLine, speedLine;
};

class Controller {
public:
    // The keying runs on `clock`, WSPR frames on its UTC; `clockSync` says how well UTC is kept.
    Controller(DialogView& view, UtcClock& clock, ClockSyncSource& clockSync,
               std::unique_ptr<LinkPort> port = makeSerialLinkPort(), ControllerOptions options = {});
    ~Controller();  // ends the transmit thread if shutdown() has not run
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Before initialiseDialog; the thread idles. `latency`: see TransmitThread::start.
    WakeUpNotices startTransmitThread(WakeUpTuning wakeUps = {}, std::unique_ptr<LatencyRequest> latency = nullptr);
    void initialiseDialog();
    // After the setup file was edited; `whenChanged` (a reload of pelmard's)
    // opens the port afresh only when the file names another port or speed.
    enum class Reopen { always, whenChanged };
    void reloadSetup(Reopen reopen = Reopen::always);
    // Ends and joins the thread, then closes the link; false when the
    // carrier-off did not reach the line (the exciter may still be keyed).
    bool shutdown();

    void onSetFrequency();
    void onFrequencySpin(int delta);   // the spin control's proposed change of position
    void onModePreset();
    void onResetMode();
    void onSelectMessage();
    void onMessageList();
    void onSelectKeyboard();
    void onCarrierOn();
    void onCarrierOff();
    void onSendData();
    void onCommsLabel();          // a click on the comms label: re-connect
    // The same re-connect without a message box: true when the link is open
    // afterwards (it was already, or has just been opened).
    bool reconnect();
    bool linkOpen() const;

    // A client's element length for the three Morse modes, over the preset in
    // force and those chosen after it; nullopt gives the presets' own back.
    void overrideMorseElement(std::optional<double> seconds);

    ModeParametersTexts modeParameters();

    // The station schedule, with the presets and messages of the setup file
    // read last; none: the dialog alone says what is keyed. With `refusal`,
    // why the station's schedule file cannot be followed ("line N: reason"):
    // it stands by.
    void followSchedule(std::optional<schedule::Schedule> schedule, std::string refusal = {});
    ScheduleState scheduleState() { return runner_.inForce(); }
    // A remote client's action, around the handlers it calls: it holds the schedule as its kind says.
    [[nodiscard]] ScheduleRunner::ClientScope clientAction(ClientAction kind, std::string_view what) {
        return runner_.clientAction(kind, what);
    }
    // The keying held between two characters, frames or IDs (see TransmitControl::holdBetweenUnits).
    bool holdBetweenUnits(std::function<void()> whenBetween) {
        return control_.holdBetweenUnits(std::move(whenBetween));
    }
    void releaseBetweenUnits() { control_.releaseBetweenUnits(); }
    // The typed state the faces read, and its events.
    StationState& station() { return shared_.station; }
    StationSnapshot snapshot() const { return shared_.station.snapshot(); }
    // What the keyboard source keys: the box's edits and a client's text go here.
    TypeAhead& typeAhead() { return shared_.typeAhead; }
    bool carrierIndicator() const { return shared_.carrierIndicator.load(); }
    // The transmit thread waits at its gate: nothing is taken or keyed until it opens.
    bool waitUntilKeyingHeld(std::chrono::milliseconds patience) { return control_.waitUntilThreadHeld(patience); }
    SendState sendState() const { return control_.sendState(); }
    double frequencyHz() const { return frequencyHz_; }
    const std::string& frequencyWordHex() const { return frequencyWordHex_; }
    KeyingParameters keyingParameters() const { return shared_.keyingParameters(); }
    Source messageSource() const { return shared_.messageSource.load(); }
    const exciter::SetupFile& setup() const { return setup_; }
    bool setupLoaded() const { return setupLoaded_; }  // the setup file was read, not taken as empty

private:
    std::string presetInForceName();
    void readSetup();
    void showSetup();
    void limitAndPublish();
    void showFrequency();
    void sendCommand(std::string_view text);
    void sendAtBase(std::string_view text, ExciterLink::Wait wait = ExciterLink::Wait::queueAndGo);
    void sendCarrierOff();
    void writeForThread(std::string_view command);
    void noteLinkState();
    void showLinkState();
    void openAndShowLink();
    bool closeLink();
    void noteOpened();  // after an open: the exciter was told "X" and "A00"
    void showClockState();  // of the mode in force
    void applyPreset(const exciter::ModePreset& preset);
    void sayOtherDevice();  // a re-connect found another device: said once for each

    DialogView& view_;
    ClockSyncSource& clockSync_;
    ControllerOptions options_;
    CommsLine comms_;
    exciter::SetupFile setup_;
    bool setupLoaded_ = false;
    double frequencyHz_ = 0;
    double hzPerStep_ = 0;
    double maxFrequencyHz_ = 0;
    std::string frequencyWordHex_ = "000000";
    SharedState shared_;
    ExciterLink link_;
    TransmitControl control_;
    ScheduleRunner runner_;
    TransmitThread thread_;
    bool shutDown_ = false;
    bool carrierOffDelivered_ = true;
};

}  // namespace pelmar
