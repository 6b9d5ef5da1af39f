// The pump over the WSPR keyer: the keyer decides what is due and when, the
// control waits and gates, the thread shows and announces; this only moves
// steps from one to the other.
#include "pelmar/wspr_pump.h"

namespace pelmar {

// Loops over the keyer's steps until one ends the frame. The one pausesSeen goes unchanged into
// each send and wait, so a pause that falls between two steps still ends the frame at the next of
// them.
FrameEnd keyWsprFrame(WsprKeyer& keyer, Clock& clock, TransmitControl& control, SharedState& shared,
                      unsigned pausesSeen, const FrameHooks& hooks) {
    bool begun = false;
    auto abandon = [&keyer] {
        keyer.stop();
        return FrameEnd::abandoned;
    };
    for (;;) {
        // Looked at before each step, but only until the frame has begun; after that a change of
        // mode does not end it here.
        if (!begun && keyingModeFromValue(shared.keyingMode.load()) != KeyingMode::wspr) return abandon();
        // Time and shift are read anew for each step, so a shift changed during the frame reaches
        // the keyer with its next step.
        WsprStep step = keyer.next(clock.now(), shared.shiftSteps.load());
        switch (step.kind) {
            case WsprStep::Kind::done:
                // A keyer that is done before its frame began has keyed nothing, so that counts as
                // abandoned.
                return begun ? FrameEnd::keyed : FrameEnd::abandoned;
            case WsprStep::Kind::status:
                if (!hooks.status(step.text)) return abandon();
                break;
            case WsprStep::Kind::frameStart:
                switch (hooks.begin(keyer)) {
                    case FrameBegun::keying: begun = true; break;
                    case FrameBegun::givenUp: return abandon();
                    case FrameBegun::quit: return FrameEnd::quit;
                }
                break;
            case WsprStep::Kind::command:
                switch (control.sendUnlessPausedSince(pausesSeen, step.text)) {
                    case TransmitControl::Sent::written: break;
                    case TransmitControl::Sent::paused: return abandon();
                    case TransmitControl::Sent::quit: return FrameEnd::quit;
                }
                break;
            case WsprStep::Kind::waitUntil:
                switch (control.waitUntil(step.deadline, pausesSeen)) {
                    case UntilEnd::reached: break;
                    case UntilEnd::paused: return abandon();
                    case UntilEnd::quit: return FrameEnd::quit;
                }
                break;
        }
    }
}

}  // namespace pelmar
