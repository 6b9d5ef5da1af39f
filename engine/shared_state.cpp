// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a preset is put in force.
#include "engine/shared_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/exciter_commands.h"

namespace pelmar {

// Records the preset under its mutex, then derives the separately stored mode, shift and element
// length; reapplying runs the recorded copy through the same path, so a changed
// morseElementOverride takes effect.
void applyPreset(SharedState& shared, const exciter::ModePreset& preset) {
    {
        MutexLock lock(shared.presetMutex);
        shared.presetInForce = preset;
    }
    const double steps = exciter::roundHalfEven(preset.shift);
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // NaN would pass through the clamp, and casting it or an out-of-range double is undefined: NaN
    // gives 0, 3e9 gives 2147483647.
    const auto shift = static_cast<std::int32_t>(std::isnan(steps) ? 0 : std::clamp(steps, lowest, highest));
    shared.keyingMode = preset.mode;
    shared.shiftSteps = shift;
    shared.shiftHex.set(exciter::hexField(shift, 2));
    const KeyingMode mode = keyingModeFromValue(preset.mode);
    const bool morse = mode == KeyingMode::ask || mode == KeyingMode::fsk || mode == KeyingMode::dfsk;
    const double element = shared.morseElementOverride.load();
    // With an override of 0.5, an fsk preset of 3 gets 0.5, while fst4w keeps its 120, which is a
    // period there.
    shared.elementSeconds = morse && element > 0 ? element : preset.elementSeconds;
}

bool reapplyPreset(SharedState& shared) {
    std::optional<exciter::ModePreset> preset;
    {
        MutexLock lock(shared.presetMutex);
        preset = shared.presetInForce;
    }
    // Works on the copy with the lock released, because applyPreset takes presetMutex itself.
    if (preset) applyPreset(shared, *preset);
    return preset.has_value();
}

}  // namespace pelmar
