// SPDX-License-Identifier: GPL-3.0-or-later
// The keying schedule of one character: the exact command stream and the
// waits between the commands, in each of the five keying modes. Pure logic:
// the caller pumps the steps, writing each command and sleeping each wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace keying {

// The controller's own mode numbers, held in the presets (never sent). WSPR
// and FST4W send whole frames on the UTC slot (the transmit thread's slot
// step), not characters: a character that meets them anyway keys as ASK, as
// every other value does.
enum class KeyingMode : int { ask = 0, fsk = 1, dfsk = 2, hell = 3, mfsk = 4, wspr = 10, fst4w = 11 };
KeyingMode keyingModeFromValue(double value);

// The values in force, read afresh at each point of use, so a preset chosen
// during a character takes effect piecemeal.
struct KeyingParameters {
    double keyingMode = 0;
    double elementSeconds = 0.1;
    std::int32_t shiftSteps = 32;
    std::string shiftHex = "0";
};

struct KeyingStep {
    enum class Kind { command, wait, done };
    Kind kind = Kind::done;
    std::string command;   // for Kind::command: the bytes of one write
    double units = 0;      // for Kind::wait: the wait in elements (1, 3 or 0.5)
};

// MFSK's last case sent: letters, figures, or none yet.
enum class LettersFigures : int { letters = 0, figures = 1, none = 3 };

// Keys one character at a time. The mode is taken when a character starts;
// shiftHex and shiftSteps at each command that uses them; the wait length is
// units * elementSeconds at the moment the wait begins (the caller's part).
class CharacterKeyer {
public:
    void start(int code, const KeyingParameters& params);
    KeyingStep next(const KeyingParameters& params);
    bool active() const;

    LettersFigures lettersFigures() const { return lettersFigures_; }
    void resetLettersFigures() { lettersFigures_ = LettersFigures::none; }

private:
    // One step of a character's plan. Commands that carry a shift are kept
    // symbolic and spelled out only when they are reached.
    enum class Op : std::uint8_t {
        carrierOn,         // "T"
        carrierOff,        // "X"
        shiftUp,           // "A" + shiftHex
        shiftOff,          // "A00"
        carrierOnShifted,  // "TA" + shiftHex
        carrierOnUnshifted, // "TA00"
        addRowShift,       // Hell: the tone offset grows by shiftSteps, nothing written
        carrierOnAtOffset, // Hell: "TA" + the low 8 bits of the tone offset
        carrierOnAtSlot,   // MFSK: "TA" + the low 8 bits of slot * shiftSteps
        resetOffset,       // Hell: a new column starts at offset 0, nothing written
        wait,
    };
    struct PlannedStep {
        Op op;
        double value = 0;  // wait: units; carrierOnAtSlot: the slot's multiple
    };

    void planMorse(KeyingMode mode, int code);
    void planHell(int code);
    void planMfsk(int code);
    void planSymbol(int symbol);
    void add(Op op, double value = 0) { plan_.push_back({op, value}); }

    std::vector<PlannedStep> plan_;
    std::size_t position_ = 0;
    std::int64_t toneOffset_ = 0;
    LettersFigures lettersFigures_ = LettersFigures::none;
};

// Convenience for tests and the virtual exciter: every step of a character
// with the parameters held fixed.
std::vector<KeyingStep> scheduleCharacter(CharacterKeyer& keyer, int code, const KeyingParameters& params);

}  // namespace keying
