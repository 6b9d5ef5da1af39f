// SPDX-License-Identifier: GPL-3.0-or-later
// The pump over the keying schedule: all timing decisions are the schedule's
// and the control's; this only moves steps from one to the other.
#include "engine/keying_pump.h"

namespace pelmar {

bool keyCharacter(CharacterKeyer& keyer, TransmitControl& control, SharedState& shared, int code) {
    if (shared.lettersFiguresReset.exchange(false)) keyer.resetLettersFigures();
    keyer.start(code, shared.keyingParameters());
    for (;;) {
        // Read afresh at every step: a preset chosen now applies to what follows.
        const KeyingParameters params = shared.keyingParameters();
        KeyingStep step = keyer.next(params);
        switch (step.kind) {
            case KeyingStep::Kind::done:
                return true;
            case KeyingStep::Kind::command:
                if (!control.send(step.command)) return false;
                break;
            case KeyingStep::Kind::wait:
                if (control.keyingWait(step.units * params.elementSeconds) == WaitEnd::quit) return false;
                break;
        }
    }
}

}  // namespace pelmar
