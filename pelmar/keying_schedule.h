// The keying schedule of one character: the exact command stream and the
// waits between the commands, in each of the five keying modes. Pure logic:
// the caller pumps the steps, writing each command and sleeping each wait.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmar {

// The controller's own mode numbers, held in the presets (never sent).
enum class KeyingMode : int { ask = 0, fsk = 1, dfsk = 2, hell = 3, mfsk = 4 };
KeyingMode keyingModeFromValue(double value);  // any other value keys as ASK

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
    // (implementation state: free to change, the public API above is fixed)
    LettersFigures lettersFigures_ = LettersFigures::none;
};

// Convenience for tests and the virtual exciter: every step of a character
// with the parameters held fixed.
std::vector<KeyingStep> scheduleCharacter(CharacterKeyer& keyer, int code, const KeyingParameters& params);

}  // namespace pelmar
