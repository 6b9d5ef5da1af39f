// SPDX-License-Identifier: GPL-3.0-or-later
// Keys one slot beacon's frame (WSPR, FST4W) on the transmit thread: pumps
// its keyer, showing the countdown through the thread, letting the thread
// announce the frame at its start, writing each command through the pause
// gate and sleeping until each deadline. A pause abandons the frame; the
// dialog's "X" ends it.
#pragma once

#include <functional>
#include <string>

#include "engine/shared_state.h"
#include "engine/transmit_control.h"
#include "engine/keying_names.h"

namespace pelmar {

enum class FrameEnd {
    keyed,      // through to its "X"
    abandoned,  // paused, given up by the thread, or its slot went by: the next frame takes a slot afresh
    quit,
};

enum class FrameBegun { keying, givenUp, quit };

struct FrameHooks {
    // Shows the countdown; false gives the frame up (a pause came, or what it
    // was to send went away).
    std::function<bool(const std::string& text)> status;
    // At the frame's start, before its first symbol: takes the message,
    // gives the keyer its frame and writes the "T".
    std::function<FrameBegun(SlotFrameKeyer& keyer)> begin;
};

// `pausesSeen` is what passGate() gave before the frame was planned: a pause
// since then abandons it, as does a mode other than `mode` chosen before the
// frame begins (once begun, a frame runs to its end, as a character does).
FrameEnd keySlotFrame(SlotFrameKeyer& keyer, KeyingMode mode, Clock& clock, TransmitControl& control,
                      SharedState& shared, unsigned pausesSeen, const FrameHooks& hooks);

}  // namespace pelmar
