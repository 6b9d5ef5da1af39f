// The handlers of the main dialog and its initialisation. All run on the
// dialog thread; what the transmit thread reads is handed over in SharedState
// and TransmitControl.
#include "pelmar/controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/exciter_commands.h"
#include "pelmar/display_text.h"
#include "pelmar/start_notices.h"

namespace pelmar {

Controller::Controller(DialogView& view, UtcClock& clock, ClockSyncSource& clockSync, std::unique_ptr<LinkPort> port,
                       ControllerOptions options)
    : view_(view),
      clockSync_(clockSync),
      options_(std::move(options)),
      comms_(view_),
      link_(std::move(port), options_.closeWait),
      control_(clock, [this](std::string_view command) { link_.sendCommand(command); }),
      thread_(control_, shared_, view_, clock,
              WsprOptions{options_.wsprTimeScale, [this] { showClockState(); }}) {
    control_.setAfterWrite([this] { noteLinkLoss(); });
}

Controller::~Controller() { thread_.quitAndJoin(); }

void Controller::startTransmitThread(WakeUpTuning wakeUps, std::unique_ptr<LatencyRequest> latency) {
    thread_.start(wakeUps, std::move(latency));
}

void Controller::readSetup() {
    const exciter::LoadedSetupFile loaded = exciter::loadSetupFile(options_.setupPath);
    setup_ = exciter::parseSetupFile(loaded.bytes.value_or(std::string()));
    setupLoaded_ = loaded.bytes.has_value();
    if (!setupLoaded_ && options_.notice) options_.notice(setupNotice(options_.setupFolder, loaded));
    frequencyHz_ = setup_.startFrequencyHz;
    hzPerStep_ = exciter::win::hzPerStep(setup_.clockHz);
    maxFrequencyHz_ = exciter::win::maxFrequencyHz(setup_.clockHz);
    shared_.lettersFiguresReset = true;  // the next MFSK character carries a case symbol
    shared_.wsprDutyCycle = setup_.wsprDutyCycle;
}

void Controller::showSetup() {
    // Shown as read; only the word is limited.
    view_.setText(Control::frequencyBox, frequencyText(frequencyHz_));
    limitAndPublish();
    view_.setText(Control::hexWordLabel, hexWordText(frequencyWordHex_));
    view_.setText(Control::rangeLabel, rangeText(maxFrequencyHz_));
    std::vector<std::string> presets;
    for (int k = 0; k < exciter::presetCount; ++k) presets.push_back(presetEntry(k, setup_.presets[k].name));
    view_.setEntries(Control::modePresetCombo, presets);
    view_.selectEntry(Control::modePresetCombo, 0);
    view_.setEntries(Control::messageCombo, {setup_.messages.begin(), setup_.messages.end()});
    view_.selectEntry(Control::messageCombo, 1);
}

void Controller::initialiseDialog() {
    view_.focus(Control::typeAheadBox);
    shared_.keyingMode = 0;
    shared_.elementSeconds = startElementSeconds;
    shared_.shiftSteps = 32;
    shared_.shiftHex.set("0");
    control_.setSendState(-1);
    shared_.carrierIndicator = 0;
    readSetup();
    openAndShowLink();
    showSetup();
}

void Controller::reloadSetup() {
    readSetup();
    showSetup();
    link_.closeLink();
    openAndShowLink();
    view_.focus(Control::typeAheadBox);
}

void Controller::openAndShowLink() {
    comms_.showLink(link_.openLink(setup_.portName, setup_.baudRate));
    // Without a setup file there is no port to speak of: its notice said it.
    if (setupLoaded_ && !link_.isOpen() && options_.notice) options_.notice(portNotice(setup_.portName, link_.lastOpenStatus()));
}

void Controller::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    thread_.quitAndJoin();
    link_.closeLink();
}

void Controller::limitAndPublish() {
    if (frequencyHz_ > maxFrequencyHz_) frequencyHz_ = maxFrequencyHz_;
    if (frequencyHz_ < 0) frequencyHz_ = 0;
    frequencyWordHex_ = exciter::win::frequencyWordHex(frequencyHz_, hzPerStep_);
}

void Controller::showFrequency() {
    view_.setText(Control::frequencyBox, frequencyText(frequencyHz_));
    view_.setText(Control::hexWordLabel, hexWordText(frequencyWordHex_));
}

void Controller::sendCommand(std::string_view text) {
    link_.sendCommand(text);
    noteLinkLoss();
}

void Controller::noteLinkLoss() {
    // The adapter went away: say so instead of still claiming a connection.
    if (link_.takeLossNotice()) comms_.showLink(commsFailureText);
}

// WSPR needs UTC within about two seconds: while it is in force, a clock the
// kernel does not keep that closely is reported where the link's state shows.
void Controller::showClockState() {
    const bool wspr = keyingModeFromValue(shared_.keyingMode.load()) == KeyingMode::wspr;
    comms_.showClockWarning(wspr ? clockWarning(clockSync_.read()) : "");
}

void Controller::onSetFrequency() {
    view_.focus(Control::typeAheadBox);
    frequencyHz_ = parseFrequencyEntry(view_.text(Control::frequencyBox));
    limitAndPublish();
    showFrequency();
    sendCommand(hexWordText(frequencyWordHex_));
}

void Controller::onFrequencySpin(int delta) {
    frequencyHz_ += delta * spinStepHz;
    limitAndPublish();
    sendCommand(hexWordText(frequencyWordHex_));
    showFrequency();
    view_.focus(Control::typeAheadBox);
}

void Controller::onModePreset() {
    std::string entry = view_.selectedText(Control::modePresetCombo);
    int k = static_cast<int>(exciter::parseDecimalPrefix(entry.substr(0, 1)));
    if (k < 0 || k >= exciter::presetCount) k = 0;
    const exciter::ModePreset& preset = setup_.presets[k];
    double steps = exciter::roundHalfEven(preset.shift);
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    auto shift = static_cast<std::int32_t>(std::isnan(steps) ? 0 : std::clamp(steps, lowest, highest));
    shared_.keyingMode = preset.mode;
    shared_.shiftSteps = shift;
    shared_.shiftHex.set(exciter::hexField(shift, 2));
    shared_.elementSeconds = preset.elementSeconds;
    showClockState();
}

void Controller::onResetMode() {
    view_.focus(Control::typeAheadBox);
    control_.resetWait();
}

void Controller::onSelectMessage() {
    view_.focus(Control::typeAheadBox);
    shared_.pendingMessage.set(view_.selectedText(Control::messageCombo));
    shared_.messageSource = 1;
    shared_.carrierIndicator = 1;
    view_.showCarrierIndicator(true);
}

void Controller::onSelectKeyboard() {
    view_.focus(Control::typeAheadBox);
    view_.setCaret(Control::typeAheadBox, shared_.typeAheadText.get().size());
    shared_.messageSource = 0;
    shared_.carrierIndicator = 0;
    view_.showCarrierIndicator(false);
}

void Controller::onCarrierOn() {
    view_.setText(Control::statusLabel, "TRANSMIT");
    sendCommand("T");
    shared_.carrierIndicator = 1;
    view_.showCarrierIndicator(true);
}

void Controller::onCarrierOff() {
    view_.setText(Control::statusLabel, "STANDBY");
    sendCommand("X");
    shared_.carrierIndicator = 0;
    view_.showCarrierIndicator(false);
}

void Controller::onSendData() {
    view_.focus(Control::typeAheadBox);
    if (control_.sendState() == 1) {
        control_.pause();  // from here on nothing of the thread reaches the line
        view_.setText(Control::sendButton, "Paused data");
        view_.setText(Control::statusLabel, "STANDBY");
        sendCommand("X");
        shared_.carrierIndicator = 0;
        view_.showCarrierIndicator(false);
        control_.setSendState(-1);
    } else {
        control_.resume();
        view_.setText(Control::sendButton, "Sending data");
        view_.setText(Control::statusLabel, "TRANSMIT");
        shared_.carrierIndicator = 1;
        view_.showCarrierIndicator(true);
        control_.setSendState(1);
    }
}

void Controller::onCommsLabel() {
    if (link_.reconnect(setup_.portName, setup_.baudRate))
        comms_.showLink(connectedText(setup_.portName));
    else
        view_.messageBox(reconnectFailureText, dialogCaption);
}

ModeParametersTexts Controller::modeParameters() {
    KeyingParameters p = shared_.keyingParameters();
    const bool wspr = keyingModeFromValue(p.keyingMode) == KeyingMode::wspr;
    return {modeParametersCaption(view_.selectedText(Control::modePresetCombo)), modeLine(p.keyingMode),
            modeValueLine(p.keyingMode), shiftLine(p.shiftHex),
            wspr ? wsprSpeedLine(shared_.wsprDutyCycle.load()) : speedLine(p.elementSeconds)};
}

}  // namespace pelmar
