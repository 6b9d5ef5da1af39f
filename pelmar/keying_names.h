// The keying schedules' names as Pelmar's own: the schedules live in the pure
// keying library beside the shared definitions; the dialog logic, the thread
// and its pumps speak of them as pelmar:: names.
#pragma once

#include "keying/character_schedule.h"
#include "keying/wspr_schedule.h"

namespace pelmar {

using keying::CharacterKeyer;
using keying::KeyingMode;
using keying::KeyingParameters;
using keying::KeyingStep;
using keying::LettersFigures;
using keying::keyingModeFromValue;
using keying::scheduleCharacter;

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
