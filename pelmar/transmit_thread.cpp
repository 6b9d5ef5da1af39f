// The transmit thread's loop and its two sources. Every view update and
// every command passes the pause gate first; no lock is held across a call
// into the view.
#include "pelmar/transmit_thread.h"

#include "pelmar/keying_pump.h"

namespace pelmar {

TransmitThread::TransmitThread(TransmitControl& control, SharedState& shared, DialogView& view)
    : control_(control), shared_(shared), view_(view) {}

TransmitThread::~TransmitThread() { quitAndJoin(); }

void TransmitThread::start(WakeUpTuning wakeUps) {
    if (!thread_.joinable()) thread_ = std::thread([this, wakeUps] {
        tuneWakeUps(wakeUps);
        run();
    });
}

void TransmitThread::quitAndJoin() {
    control_.requestQuit();
    if (thread_.joinable()) thread_.join();
}

void TransmitThread::run() {
    for (;;) {
        if (control_.quitRequested()) return;
        if (control_.sendState() != 1) {
            if (!control_.waitUntilSending()) return;
            continue;
        }
        bool going = shared_.messageSource.load() == 1 ? messageStep() : typedStep();
        if (!going) return;
    }
}

// "TRANSMIT" and its colour, then "T" with the carrier indicator set in the
// same gated step. The view calls cannot hold the gate (they may wait for the
// window's thread, which takes the gate to pause), so a pause that came while
// they ran gets its "STANDBY" shown again and the announcement is made afresh.
bool TransmitThread::announce() {
    for (;;) {
        unsigned pausesSeen = 0;
        if (!control_.passGate(&pausesSeen)) return false;
        view_.setText(Control::statusLabel, "TRANSMIT");
        view_.showCarrierIndicator(true);
        switch (control_.sendUnlessPausedSince(pausesSeen, "T", [this] { shared_.carrierIndicator = 1; })) {
            case TransmitControl::Sent::written:
                return true;
            case TransmitControl::Sent::quit:
                return false;
            case TransmitControl::Sent::paused:
                view_.setText(Control::statusLabel, "STANDBY");
                view_.showCarrierIndicator(false);
                break;
        }
    }
}

bool TransmitThread::typedStep() {
    std::string text = view_.text(Control::typeAheadBox);
    shared_.typeAheadText.set(text);
    if (!text.empty()) {
        if (!control_.passGate()) return false;
        // Take the first character and write the rest back in one step, so
        // nothing typed in the meantime is lost. It is taken before the "T":
        // a box emptied since the read must not leave the carrier on.
        int code = -1;
        view_.editTypeAhead([&](std::string& box) {
            if (box.empty()) return false;
            code = static_cast<unsigned char>(box.front());
            box.erase(0, 1);
            if (box == typeAheadPlaceholder) box.clear();
            return true;
        });
        if (code >= 0) {
            if (!announce()) return false;
            shared_.typeAheadText.set(view_.text(Control::typeAheadBox));
            if (!logAndKey(code)) return false;
        } else {
            shared_.typeAheadText.set({});  // emptied by the operator in between
        }
    }
    if (shared_.typeAheadText.get().empty()) {
        if (!control_.sleepFor(typedSourceIdle)) return false;
        if (!control_.passGate()) return false;
        // The indicator first, so whoever sees "STANDBY" also sees its colour.
        shared_.carrierIndicator = 0;
        view_.setText(Control::statusLabel, "STANDBY");
        view_.showCarrierIndicator(false);
        control_.unlinkChain();  // the next character is timed afresh
    }
    return true;
}

bool TransmitThread::messageStep() {
    if (!announce()) return false;
    std::string selected;
    if (shared_.pendingMessage.get().empty()) selected = view_.selectedText(Control::messageCombo);
    int code = shared_.pendingMessage.update([&](std::string& pending) {
        if (pending.empty()) pending = selected;  // unless the dialog loaded it meanwhile
        if (pending.empty()) return 32;
        int first = static_cast<unsigned char>(pending.front());
        pending.erase(0, 1);
        return first;
    });
    return logAndKey(code);
}

bool TransmitThread::logAndKey(int code) {
    if (code < 32) code = 32;  // Enter, tab and the other controls key as a space
    if (!control_.passGate()) return false;
    // A carrier indicator cleared by the dialog since the "T" keeps the character out of the log.
    if (shared_.carrierIndicator.load() == 1) {
        TransmissionLog::Update update = log_.append(static_cast<char>(code));
        view_.updateLog(update.dropFront, update.append);
    }
    return keyCharacter(keyer_, control_, shared_, code);
}

}  // namespace pelmar
