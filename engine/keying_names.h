// SPDX-License-Identifier: GPL-3.0-or-later
// The keying schedules' names as Pelmar's own: the schedules live in the pure
// keying library beside the shared definitions; the dialog logic, the thread
// and its pumps speak of them as pelmar:: names.
#pragma once

#include "keying/character_schedule.h"
#include "keying/fst4w_schedule.h"
#include "keying/slot_frame.h"
#include "keying/wspr_schedule.h"

namespace pelmar {

using keying::CharacterKeyer;
using keying::KeyingMode;
using keying::KeyingParameters;
using keying::KeyingStep;
using keying::LettersFigures;
using keying::keyingModeFromValue;
using keying::scheduleCharacter;

using keying::nextSlotStart;
using keying::SlotFrameKeyer;
using keying::SlotStep;
using keying::slotWaitText;

using keying::Fst4wKeyer;
using keying::Fst4wLine;
using keying::Fst4wPlan;
using keying::Fst4wSubmode;
using keying::fst4wPeriodRefusal;
using keying::fst4wStartOffset;
using keying::fst4wSubmode;
using keying::planFst4wFrame;

using keying::nextWsprStart;
using keying::onKeyingClock;
using keying::WsprKeyer;
using keying::WsprStep;
using keying::WsprSymbolLength;
using keying::wsprSlotLength;
using keying::wsprStartOffset;
using keying::wsprSymbolOffset;
using keying::wsprWaitText;

}  // namespace pelmar
