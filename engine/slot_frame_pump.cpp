// SPDX-License-Identifier: GPL-3.0-or-later
// The pump over a slot frame's keyer: the keyer decides what is due and when, the
// control waits and gates, the thread shows and announces; this only moves
// steps from one to the other.
#include "engine/slot_frame_pump.h"

namespace pelmar {

FrameEnd keySlotFrame(SlotFrameKeyer& keyer, KeyingMode mode, Clock& clock, TransmitControl& control,
                      SharedState& shared, unsigned pausesSeen, const FrameHooks& hooks) {
    bool begun = false;
    auto abandon = [&keyer] {
        keyer.stop();
        return FrameEnd::abandoned;
    };
    for (;;) {
        if (!begun && keyingModeFromValue(shared.keyingMode.load()) != mode) return abandon();
        SlotStep step = keyer.next(clock.now(), shared.shiftSteps.load());
        switch (step.kind) {
            case SlotStep::Kind::done:
                return begun ? FrameEnd::keyed : FrameEnd::abandoned;
            case SlotStep::Kind::status:
                if (!hooks.status(step.text)) return abandon();
                break;
            case SlotStep::Kind::frameStart:
                switch (hooks.begin(keyer)) {
                    case FrameBegun::keying: begun = true; break;
                    case FrameBegun::givenUp: return abandon();
                    case FrameBegun::quit: return FrameEnd::quit;
                }
                break;
            case SlotStep::Kind::command:
                switch (control.sendUnlessPausedSince(pausesSeen, step.text)) {
                    case TransmitControl::Sent::written: break;
                    case TransmitControl::Sent::paused: return abandon();
                    case TransmitControl::Sent::quit: return FrameEnd::quit;
                }
                break;
            case SlotStep::Kind::waitUntil:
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
