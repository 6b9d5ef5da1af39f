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
#include "pelmar/clock_sync.h"
#include "pelmar/comms_line.h"
#include "pelmar/dialog_view.h"
#include "pelmar/exciter_link.h"
#include "pelmar/shared_state.h"
#include "pelmar/transmit_control.h"
#include "pelmar/transmit_thread.h"
#include "pelmar/utc_clock.h"

namespace pelmar {

inline constexpr const char* dialogCaption = "Pelmar,a DDS LF Exciter";
inline constexpr double spinStepHz = static_cast<double>(0.05f);

struct ControllerOptions {
    std::string setupPath = exciter::setupFileName;
    std::chrono::milliseconds closeWait = ExciterLink::defaultCloseWait;
    double wsprTimeScale = 1;  // WSPR frames keyed this many times faster: for tools, never on air
    std::string setupFolder{};   // where the setup file is, as its notices name it
    // Told why the setup file or the port cannot be had (the window: stderr and the log box).
    std::function<void(const std::string&)> notice{};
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
    void reloadSetup();           // after the setup file was edited
    void shutdown();              // ends and joins the thread, then closes the link

    void onSetFrequency();
    void onFrequencySpin(int delta);   // the spin control's proposed change of position
    void onModePreset();
    void onResetMode();
    void onSelectMessage();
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
    // read last; none: the dialog alone says what is keyed.
    void followSchedule(std::optional<schedule::Schedule> schedule);
    ScheduleInForce scheduleInForce() { return runner_.inForce(); }
    int carrierIndicator() const { return shared_.carrierIndicator.load(); }
    int sendState() const { return control_.sendState(); }
    double frequencyHz() const { return frequencyHz_; }
    const std::string& frequencyWordHex() const { return frequencyWordHex_; }
    KeyingParameters keyingParameters() const { return shared_.keyingParameters(); }
    int messageSource() const { return shared_.messageSource.load(); }
    const exciter::SetupFile& setup() const { return setup_; }

private:
    void readSetup();
    void showSetup();
    void limitAndPublish();
    void showFrequency();
    void sendCommand(std::string_view text);
    void writeForThread(std::string_view command);
    void noteLinkState();
    void showLinkState();
    void openAndShowLink();
    void showClockState();  // of the mode in force
    void applyPreset(const exciter::ModePreset& preset);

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
    std::optional<exciter::ModePreset> presetInForce_;  // as it was read when chosen
    std::optional<double> morseElementOverride_;
    SharedState shared_;
    ExciterLink link_;
    TransmitControl control_;
    ScheduleRunner runner_;
    TransmitThread thread_;
    bool shutDown_ = false;
};

}  // namespace pelmar
