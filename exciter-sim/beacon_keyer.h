// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter's own keyer: it keys the beacon memory (Morse values and the
// markers F0+mode, FC freq, FD shift, FE dot length, FF end) over and over in
// the selected mode. Pure: the owner asks for the next action at its time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "keying/character_schedule.h"

namespace sim {

// The parameters the exciter keys with; "S" saves a copy.
struct ExciterParameters {
    std::uint32_t frequencyWord = 0;  // 24 bits
    int shiftSteps = 0;               // 0..255
    int dotWord = 64;                 // 1/64 s units, 0..65535
    int mode = 0;                     // ExciterMode digit 0..5
};

// The keyer cannot go faster than one unit: a dot-length word of 0 keys as 1.
double dotSeconds(const ExciterParameters& p);

inline constexpr int messageEndGapUnits = 4;  // after the last character, before the repeat

// The character a Morse value stands for: the first in code order (space for
// 1, "#" for 0); a value no character has gives space.
char characterForMorseValue(std::uint8_t value);

struct BeaconAction {
    enum class Kind {
        none,        // time passed, nothing to report
        keyDown,     // carrier on at offsetSteps (also a tone change while on)
        keyUp,
        character,   // a memory byte starts keying: byte, character
        marker,      // a marker was applied to the parameters: text says which
        messageEnd,  // end of message, the repeat follows the gap
        stopped,     // an F0 marker switched the beacon off
    };
    Kind kind = Kind::none;
    double at = 0;
    int offsetSteps = 0;
    std::uint8_t byte = 0;
    char character = ' ';
    std::string text;
};

class BeaconKeyer {
public:
    BeaconKeyer();

    void setMemory(std::vector<std::uint8_t> memory) { memory_ = std::move(memory); }
    const std::vector<std::uint8_t>& memory() const { return memory_; }

    // Starts keying from the top of the memory at `at` (the mode comes from the parameters).
    void start(double at);
    void stop() { running_ = false; }
    bool running() const { return running_; }
    double nextAt() const { return nextAt_; }

    // Carries out the step due at nextAt(); markers change `params`.
    BeaconAction step(ExciterParameters& params);

    std::size_t heldSteps() const { return steps_.size(); }

private:
    struct Step {
        enum class Kind { down, up, wait } kind;
        int offset = 0;       // down: the tone
        double units = 0;     // wait
        bool shifted = false; // down: at the shift in force when the step is reached
    };
    BeaconAction nextByte(ExciterParameters& params);
    void morseSteps(std::uint8_t value);
    BeaconAction fromPelmarStep(const keying::KeyingStep& step, const ExciterParameters& params);
    static keying::KeyingParameters pelmarParameters(const ExciterParameters& params, int mode);

    std::vector<std::uint8_t> memory_;
    std::size_t position_ = 0;
    bool running_ = false;
    double nextAt_ = 0;
    std::deque<Step> steps_;        // the rest of a Morse character
    bool pelmarActive_ = false;     // a Hell or MFSK character is being keyed
    int characterMode_ = 0;         // the mode the current character was started in
    keying::CharacterKeyer pelmarKeyer_;
    int toneOffset_ = 0;            // for a "T" from the schedule
    bool carrierOn_ = false;
};

}  // namespace sim
