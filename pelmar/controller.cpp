// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of the main dialog and its initialisation. All run on the
// dialog thread; what the transmit thread reads is handed over in SharedState
// and TransmitControl.
#include "pelmar/controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/exciter_commands.h"
#include "pelmar/display_text.h"
#include "pelmar/keyed_text.h"
#include "pelmar/start_notices.h"

namespace pelmar {

Controller::Controller(DialogView& view, UtcClock& clock, ClockSyncSource& clockSync, std::unique_ptr<LinkPort> port,
                       ControllerOptions options)
    : view_(view),
      clockSync_(clockSync),
      options_(std::move(options)),
      comms_(view_),
      link_(std::move(port), options_.closeWait),
      control_(clock, [this](std::string_view command) { writeForThread(command); }),
      runner_(control_, shared_, view_, clock, options_.wsprTimeScale),
      thread_(control_, shared_, view_, clock,
              WsprOptions{options_.wsprTimeScale, [this] { showClockState(); }}) {
    control_.setAfterWrite([this] { noteLinkState(); });
    control_.setLinkReady([this] { return link_.ready(); });
    link_.setOnUnstalled([this] { noteLinkState(); });
    thread_.setScheduleRunner(&runner_);
}

void Controller::followSchedule(std::optional<schedule::Schedule> schedule) {
    runner_.follow(std::move(schedule), setup_);
    control_.interruptIdle();  // an idle thread takes the schedule up at once
}

Controller::~Controller() {
    thread_.quitAndJoin();
    link_.stopRetrying();
}

WakeUpNotices Controller::startTransmitThread(WakeUpTuning wakeUps, std::unique_ptr<LatencyRequest> latency) {
    return thread_.start(wakeUps, std::move(latency));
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
    shared_.hzPerStep = hzPerStep_;
    shared_.baudRate = setup_.baudRate;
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

// The old link is closed with the keying held, so nothing of the thread
// reaches it after its carrier-off; the keying goes on on the new one.
void Controller::reloadSetup() {
    readSetup();
    showSetup();
    control_.hold();
    link_.closeLink();
    openAndShowLink();
    control_.release();
    view_.focus(Control::typeAheadBox);
}

void Controller::openAndShowLink() {
    link_.openLink(setup_.portName, setup_.baudRate);
    showLinkState();
    // Without a setup file there is no port to speak of: its notice said it.
    if (setupLoaded_ && !link_.isOpen() && options_.notice)
        options_.notice(portNotice(setup_.portName, link_.lastOpenStatus()));
}

// The thread ended first, so the carrier-off of the close is the last command.
void Controller::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    thread_.quitAndJoin();
    link_.closeLink();
    link_.stopRetrying();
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
    noteLinkState();
}

// In ASK and FSK the plain carrier is the base frequency: a shift another
// mode left in force is taken off first.
void Controller::writeForThread(std::string_view command) {
    const KeyingMode mode = keyingModeFromValue(shared_.keyingMode.load());
    if (command == exciter::carrierOnCommand && (mode == KeyingMode::ask || mode == KeyingMode::fsk))
        link_.sendAtBase(command);
    else
        link_.sendCommand(command);
}

// The adapter went away, the line stalled or took bytes again: the label
// says so instead of still claiming a connection, and the keying holds or goes on.
void Controller::noteLinkState() {
    if (link_.takeStateNotice()) showLinkState();
}

void Controller::showLinkState() {
    link_.takeStateNotice();
    control_.linkChanged();
    comms_.updateLink([this] { return link_.statusText(); });
}

// WSPR and FST4W need UTC within about two seconds: while one is in force, a
// clock the kernel does not keep that closely is reported where the link's state shows.
void Controller::showClockState() {
    const bool slot = slotBeaconMode(keyingModeFromValue(shared_.keyingMode.load()));
    comms_.showClockWarning(slot ? clockWarning(clockSync_.read()) : "");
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
    const std::string refusal = presetRefusal(k, setup_.presets[k]);
    if (!refusal.empty()) {  // what is in force stays so
        view_.messageBox(refusal, dialogCaption);
        return;
    }
    runner_.userAction("preset " + std::to_string(k + 1) + " chosen");
    applyPreset(setup_.presets[k]);
}

void Controller::applyPreset(const exciter::ModePreset& preset) {
    presetInForce_ = preset;
    double steps = exciter::roundHalfEven(preset.shift);
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    auto shift = static_cast<std::int32_t>(std::isnan(steps) ? 0 : std::clamp(steps, lowest, highest));
    shared_.keyingMode = preset.mode;
    shared_.shiftSteps = shift;
    shared_.shiftHex.set(exciter::hexField(shift, 2));
    const KeyingMode mode = keyingModeFromValue(preset.mode);
    const bool morse = mode == KeyingMode::ask || mode == KeyingMode::fsk || mode == KeyingMode::dfsk;
    shared_.elementSeconds = morse && morseElementOverride_ ? *morseElementOverride_ : preset.elementSeconds;
    showClockState();
}

// The preset in force is applied again as it was chosen, not as the file
// reads now; before any preset the start values, which key as ASK, take it.
void Controller::overrideMorseElement(std::optional<double> seconds) {
    morseElementOverride_ = seconds;
    if (presetInForce_)
        applyPreset(*presetInForce_);
    else
        shared_.elementSeconds = seconds.value_or(startElementSeconds);
}

void Controller::onResetMode() {
    view_.focus(Control::typeAheadBox);
    control_.resetWait();
}

void Controller::onSelectMessage() {
    runner_.userAction("a message selected");
    view_.focus(Control::typeAheadBox);
    shared_.pendingMessage.set(view_.selectedText(Control::messageCombo));
    shared_.messageSource = 1;
    shared_.carrierIndicator = 1;
    view_.showCarrierIndicator(true);
}

void Controller::onSelectKeyboard() {
    runner_.userAction("the keyboard selected");
    view_.focus(Control::typeAheadBox);
    view_.setCaret(Control::typeAheadBox, characterCount(shared_.typeAheadText.get()));
    shared_.messageSource = 0;
    shared_.carrierIndicator = 0;
    view_.showCarrierIndicator(false);
}

void Controller::onCarrierOn() {
    runner_.userAction("carrier on");
    view_.setText(Control::statusLabel, "TRANSMIT");
    link_.sendAtBase(exciter::carrierOnCommand);  // by hand the carrier is the base frequency
    noteLinkState();
    shared_.carrierIndicator = 1;
    view_.showCarrierIndicator(true);
}

void Controller::onCarrierOff() {
    runner_.userAction("carrier off");
    view_.setText(Control::statusLabel, "STANDBY");
    sendCommand("X");
    shared_.carrierIndicator = 0;
    view_.showCarrierIndicator(false);
}

void Controller::onSendData() {
    runner_.userAction("SEND DATA");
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
        showLinkState();  // the keying held meanwhile goes on from where its source stands
    else
        view_.messageBox(reconnectFailureText, dialogCaption);
}

bool Controller::reconnect() {
    if (link_.reconnect(setup_.portName, setup_.baudRate)) showLinkState();
    return link_.isOpen();
}

bool Controller::linkOpen() const { return link_.isOpen(); }

ModeParametersTexts Controller::modeParameters() {
    KeyingParameters p = shared_.keyingParameters();
    const KeyingMode mode = keyingModeFromValue(p.keyingMode);
    const int duty = shared_.wsprDutyCycle.load();
    return {modeParametersCaption(view_.selectedText(Control::modePresetCombo)), modeLine(p.keyingMode),
            modeValueLine(p.keyingMode), mode == KeyingMode::fst4w ? fst4wShiftLine() : shiftLine(p.shiftHex),
            mode == KeyingMode::wspr    ? wsprSpeedLine(duty)
            : mode == KeyingMode::fst4w ? fst4wSpeedLine(p.elementSeconds, duty)
                                        : speedLine(p.elementSeconds)};
}

}  // namespace pelmar
