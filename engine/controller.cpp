// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of the main dialog and its initialisation. All run on the
// dialog thread; what the transmit thread reads is handed over in SharedState
// and TransmitControl.
#include "engine/controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/exciter_commands.h"
#include "engine/display_text.h"
#include "engine/keyed_text.h"
#include "engine/start_notices.h"

namespace pelmar {

Controller::Controller(DialogView& view, UtcClock& clock, ClockSyncSource& clockSync, std::unique_ptr<LinkPort> port,
                       ControllerOptions options)
    : view_(view),
      clockSync_(clockSync),
      options_(std::move(options)),
      comms_(view_),
      link_(std::move(port), options_.closeWait),
      control_(clock, [this](std::string_view command) { writeForThread(command); }),
      runner_(control_, shared_, view_, clock, options_.slotTimeScale),
      thread_(control_, shared_, view_, clock,
              SlotFrameOptions{options_.slotTimeScale, [this] { showClockState(); }}) {
    shared_.station.setDrawing(view_.stationDrawing());
    shared_.typeAhead.setOnChange([this] { shared_.station.publish({EventKind::typeAheadChanged}); });
    view_.connectTypeAhead(shared_.typeAhead);
    control_.setAfterWrite([this] { noteLinkState(); });
    control_.setLinkReady([this] { return link_.ready(); });
    link_.setOnUnstalled([this] { noteLinkState(); });
    thread_.setScheduleRunner(&runner_);
}

void Controller::followSchedule(std::optional<schedule::Schedule> schedule, std::string refusal) {
    runner_.follow(std::move(schedule), setup_, std::move(refusal));
    shared_.station.setSchedule(scheduleState());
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
    shared_.messages.set(setup_.messages);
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
    shared_.station.setPreset(0);  // what the lists show chosen
    shared_.messages.select(1);
    shared_.station.setMessage(1);
}

void Controller::initialiseDialog() {
    view_.focus(Control::typeAheadBox);
    shared_.keyingMode = 0;
    shared_.elementSeconds = startElementSeconds;
    shared_.shiftSteps = 32;
    shared_.shiftHex.set("0");
    control_.setSendState(SendState::paused);
    shared_.carrierIndicator = false;
    readSetup();
    openAndShowLink();
    showSetup();
}

// The old link is closed with the keying held, so nothing of the thread
// reaches it after its carrier-off; the keying goes on on the new one.
void Controller::reloadSetup(Reopen reopen) {
    const std::string port = setup_.portName;
    const std::int32_t speed = setup_.baudRate;
    readSetup();
    showSetup();
    if (reopen == Reopen::whenChanged && link_.isOpen() && port == setup_.portName && speed == setup_.baudRate) {
        view_.focus(Control::typeAheadBox);
        return;  // the line as it is: nothing of the keying is held or cut
    }
    control_.hold();
    closeLink();
    openAndShowLink();
    control_.release();
    view_.focus(Control::typeAheadBox);
}

// The close tells the exciter the carrier is off (and unshifted) if it can;
// false when that did not reach it.
bool Controller::closeLink() {
    const bool open = link_.isOpen();
    const bool delivered = link_.closeLink();
    if (open && delivered) {
        shared_.station.told(exciter::carrierOffCommand);
        shared_.station.told(exciter::unshiftedCommand);
    }
    return delivered;
}

void Controller::openAndShowLink() {
    link_.openLink(setup_.portName, setup_.baudRate);
    noteOpened();
    showLinkState();
    // Without a setup file there is no port to speak of: its notice said it.
    const auto& say = options_.portNotice ? options_.portNotice : options_.notice;
    if (setupLoaded_ && !link_.isOpen() && say) say(portNotice(setup_.portName, link_.lastOpenStatus()));
}

// Every open writes "X" and "A00" first: the exciter's state is known from there.
void Controller::noteOpened() {
    if (!link_.isOpen()) return;
    shared_.station.told(exciter::carrierOffCommand);
    shared_.station.told(exciter::unshiftedCommand);
}

// The thread ended first, so the carrier-off of the close is the last command.
bool Controller::shutdown() {
    if (shutDown_) return carrierOffDelivered_;
    shutDown_ = true;
    thread_.quitAndJoin();
    carrierOffDelivered_ = closeLink();
    link_.stopRetrying();
    return carrierOffDelivered_;
}

void Controller::limitAndPublish() {
    if (frequencyHz_ > maxFrequencyHz_) frequencyHz_ = maxFrequencyHz_;
    if (frequencyHz_ < 0) frequencyHz_ = 0;
    frequencyWordHex_ = exciter::win::frequencyWordHex(frequencyHz_, hzPerStep_);
    // What the exciter holds is the word: the frequency it gives back.
    const double word = static_cast<double>(std::stoull(frequencyWordHex_, nullptr, 16));
    shared_.station.setFrequency(word * hzPerStep_, frequencyWordHex_);
}

void Controller::showFrequency() {
    view_.setText(Control::frequencyBox, frequencyText(frequencyHz_));
    view_.setText(Control::hexWordLabel, hexWordText(frequencyWordHex_));
}

void Controller::sendCommand(std::string_view text) {
    link_.sendCommand(text);
    shared_.station.told(text);
    noteLinkState();
}

// "X", and "A00" when a shift may be in force.
void Controller::sendCarrierOff() {
    link_.sendCarrierOff();
    shared_.station.told(exciter::carrierOffCommand);
    shared_.station.told(exciter::unshiftedCommand);
    noteLinkState();
}

// The link takes a shift off before the carrier goes on.
void Controller::sendAtBase(std::string_view text, ExciterLink::Wait wait) {
    link_.sendAtBase(text, wait);
    shared_.station.told(text == exciter::carrierOnCommand ? exciter::carrierOnUnshiftedCommand : text);
}

// In ASK and FSK the plain carrier is the base frequency: a shift another
// mode left in force is taken off first.
void Controller::writeForThread(std::string_view command) {
    const KeyingMode mode = keyingModeFromValue(shared_.keyingMode.load());
    if (command == exciter::carrierOnCommand && (mode == KeyingMode::ask || mode == KeyingMode::fsk)) {
        sendAtBase(command, ExciterLink::Wait::forOwnWrite);
    } else {
        link_.sendCommand(command, ExciterLink::Wait::forOwnWrite);
        shared_.station.told(command);
    }
}

// The adapter went away, the line stalled or took bytes again: the label
// says so instead of still claiming a connection, and the keying holds or goes on.
void Controller::noteLinkState() {
    if (link_.takeStateNotice()) showLinkState();
}

void Controller::showLinkState() {
    link_.takeStateNotice();
    control_.linkChanged();
    comms_.updateLink([this] {
        const LinkKind kind = !link_.isOpen() ? LinkKind::failed : link_.ready() ? LinkKind::open : LinkKind::stalled;
        LinkState state{kind, link_.statusText()};
        shared_.station.setLink(state);
        return state;
    });
}

// WSPR and FST4W need UTC within about two seconds: while one is in force, a
// clock the kernel does not keep that closely is reported where the link's state shows.
void Controller::showClockState() {
    const bool slot = slotBeaconMode(keyingModeFromValue(shared_.keyingMode.load()));
    const std::string warning = slot ? clockWarning(clockSync_.read()) : "";
    if (comms_.showClockWarning(warning)) shared_.station.publish({EventKind::clockChanged, warning});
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
    int k = view_.selectedIndex(Control::modePresetCombo);
    if (k < 0 || k >= exciter::presetCount) k = 0;
    const std::string refusal = presetRefusal(k, setup_.presets[k]);
    if (!refusal.empty()) {  // what is in force stays so
        shared_.station.publish({EventKind::refused, refusal});
        view_.messageBox(refusal, dialogCaption);
        return;
    }
    runner_.userAction("preset " + std::to_string(k + 1) + " chosen");
    shared_.elementWritten.set(setup_.elementFields[k].value_or(""));
    applyPreset(setup_.presets[k]);
    shared_.station.setPreset(k);
}

void Controller::applyPreset(const exciter::ModePreset& preset) {
    pelmar::applyPreset(shared_, preset);
    showClockState();
}

// The preset in force (the Mode list's or the schedule's) is applied again as
// it was chosen, not as the file reads now; before any preset the start
// values, which key as ASK, take it.
void Controller::overrideMorseElement(std::optional<double> seconds) {
    shared_.morseElementOverride = seconds.value_or(0);
    if (!reapplyPreset(shared_)) shared_.elementSeconds = seconds.value_or(startElementSeconds);
}

void Controller::onResetMode() {
    view_.focus(Control::typeAheadBox);
    control_.resetWait();
}

void Controller::onSelectMessage() {
    runner_.userAction("a message selected");
    view_.focus(Control::typeAheadBox);
    const int message = view_.selectedIndex(Control::messageCombo);
    shared_.messages.select(message);
    shared_.pendingMessage.set(shared_.messages.selected());
    shared_.messageSource = Source::storedMessage;
    shared_.carrierIndicator = true;
    if (message >= 0) shared_.station.setMessage(message);
    shared_.station.setSource(Source::storedMessage);
    shared_.station.setIndicator(true);
}

// A new selection in the Messages list: what the message source starts again
// from. The list's index is the operator's input; the text is the setup file's.
void Controller::onMessageList() {
    const int message = view_.selectedIndex(Control::messageCombo);
    if (message == shared_.messages.selectedIndex()) return;
    shared_.messages.select(message);
    if (message >= 0) shared_.station.setMessage(message);
}

void Controller::onSelectKeyboard() {
    runner_.userAction("the keyboard selected");
    view_.focus(Control::typeAheadBox);
    view_.setCaret(Control::typeAheadBox, shared_.typeAhead.characters());
    shared_.messageSource = Source::keyboard;
    shared_.carrierIndicator = false;
    shared_.station.setSource(Source::keyboard);
    shared_.station.setIndicator(false);
}

void Controller::onCarrierOn() {
    runner_.userAction("carrier on");
    shared_.station.setStatus({StatusKind::transmit});
    sendAtBase(exciter::carrierOnCommand);  // by hand the carrier is the base frequency
    noteLinkState();
    shared_.carrierIndicator = true;
    shared_.station.setIndicator(true);
}

void Controller::onCarrierOff() {
    runner_.userAction("carrier off");
    shared_.station.setStatus({StatusKind::standby});
    sendCarrierOff();  // "A00" too after a shift: what is keyed next starts unshifted
    shared_.carrierIndicator = false;
    shared_.station.setIndicator(false);
}

void Controller::onSendData() {
    runner_.userAction("SEND DATA");
    view_.focus(Control::typeAheadBox);
    if (control_.sending()) {
        control_.pause();  // from here on nothing of the thread reaches the line
        shared_.station.setSend(SendState::paused);
        shared_.station.setStatus({StatusKind::standby});
        sendCarrierOff();  // a frame paused mid-way leaves no shift behind
        shared_.carrierIndicator = false;
        shared_.station.setIndicator(false);
        control_.setSendState(SendState::paused);
    } else {
        control_.resume();
        shared_.station.setSend(SendState::sending);
        shared_.station.setStatus({StatusKind::transmit});
        shared_.carrierIndicator = true;
        shared_.station.setIndicator(true);
        control_.setSendState(SendState::sending);
    }
}

void Controller::onCommsLabel() {
    const bool wasOpen = link_.isOpen();
    if (link_.reconnect(setup_.portName, setup_.baudRate)) {
        if (!wasOpen) noteOpened();
        showLinkState();  // the keying held meanwhile goes on from where its source stands
    } else
        view_.messageBox(reconnectFailureText, dialogCaption);
    sayOtherDevice();
}

bool Controller::reconnect() {
    const bool wasOpen = link_.isOpen();
    if (link_.reconnect(setup_.portName, setup_.baudRate)) {
        if (!wasOpen) noteOpened();
        showLinkState();
    }
    sayOtherDevice();
    return link_.isOpen();
}

void Controller::sayOtherDevice() {
    const auto& say = options_.portNotice ? options_.portNotice : options_.notice;
    if (auto text = link_.takeOtherDeviceNotice(); text && say) say(*text);
}

bool Controller::linkOpen() const { return link_.isOpen(); }

// The preset whose values are in force, whoever chose it; before any, the
// one the Mode list starts with.
std::string Controller::presetInForceName() {
    {
        MutexLock lock(shared_.presetMutex);
        if (shared_.presetInForce) return shared_.presetInForce->name;
    }
    const int k = shared_.station.snapshot().preset.value_or(0);
    return k >= 0 && k < exciter::presetCount ? setup_.presets[k].name : std::string();
}

ModeParametersTexts Controller::modeParameters() {
    KeyingParameters p = shared_.keyingParameters();
    const KeyingMode mode = keyingModeFromValue(p.keyingMode);
    const int duty = shared_.wsprDutyCycle.load();
    return {modeParametersCaption(presetEntry(0, presetInForceName())), modeLine(p.keyingMode),
            modeValueLine(p.keyingMode), mode == KeyingMode::fst4w ? fst4wShiftLine() : shiftLine(p.shiftHex),
            mode == KeyingMode::wspr    ? wsprSpeedLine(duty)
            : mode == KeyingMode::fst4w ? fst4wSpeedLine(p.elementSeconds, duty)
                                        : speedLine(p.elementSeconds)};
}

}  // namespace pelmar
