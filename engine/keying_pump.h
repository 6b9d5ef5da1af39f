// SPDX-License-Identifier: GPL-3.0-or-later
// Keys one character on the transmit thread: pumps the keying schedule,
// writing each command through the pause gate and sleeping each wait for its
// units times the element length in force when the wait begins.
#pragma once

#include "engine/keying_names.h"
#include "engine/shared_state.h"
#include "engine/transmit_control.h"

namespace pelmar {

// Returns false when the end was requested before the character was done.
bool keyCharacter(CharacterKeyer& keyer, TransmitControl& control, SharedState& shared, int code);

}  // namespace pelmar
