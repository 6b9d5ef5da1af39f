// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter's beacon keyer; see beacon_keyer.h. Morse modes use the usual
// 1/3/7 unit spacing; HELL and MFSK characters are keyed by the Windows
// controller's schedule, so both put the same thing on air.
#include "exciter-sim/beacon_keyer.h"

#include <array>
#include <optional>

#include "common/code_tables.h"
#include "common/exciter_commands.h"

namespace sim {

// Turns the beacon memory into timed keying actions, one for each call of step(), so the owner
// sets the pace. A call first serves the queue of Morse steps, then the Hell or MFSK keyer, and
// reads a new memory byte when neither has anything left. Waits move nextAt_ on and the other
// actions take no time, so several can share one moment. Markers write into the caller's
// parameters, which is how a message changes its own frequency, shift, speed or mode. Nothing is
// keyed until start() has rewound the memory and set the clock.
double dotSeconds(const ExciterParameters& p) { return (p.dotWord < 1 ? 1 : p.dotWord) / 64.0; }

namespace {

std::array<char, 256> buildMorseCharacters() {
    std::array<char, 256> characters{};
    std::array<bool, 256> taken{};
    for (int code = 32; code <= 95; ++code) {
        std::uint8_t value = exciter::morseCode(code);
        // Codes run upwards, so when two share a Morse value the lower code keeps it.
        if (taken[value]) continue;
        taken[value] = true;
        characters[value] = static_cast<char>(code);
    }
    for (int v = 0; v < 256; ++v)
        if (!taken[v]) characters[v] = ' ';
    return characters;
}

const std::array<char, 256>& morseCharacters() {
    static const std::array<char, 256> table = buildMorseCharacters();
    return table;
}

// Reads up to count hex digits in either case, stopping early at the end of the text; "2F" gives 2
// * 16 + 15 = 47.
int hexValue(const std::string& text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count && i < text.size(); ++i) {
        char c = text[i];
        int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

char characterForMorseValue(std::uint8_t value) { return morseCharacters()[value]; }

BeaconKeyer::BeaconKeyer() = default;

void BeaconKeyer::start(double at) {
    position_ = 0;
    steps_.clear();
    pelmarActive_ = false;
    pelmarKeyer_.resetLettersFigures();
    carrierOn_ = false;
    toneOffset_ = 0;
    nextAt_ = at;
    running_ = true;
}

BeaconAction BeaconKeyer::step(ExciterParameters& params) {
    BeaconAction action;
    // Taken before a wait moves nextAt_, so an action carries the time it falls due.
    action.at = nextAt_;
    if (!running_) return action;
    // The queue goes first so that a key-up queued ahead of a Hell or MFSK character is out before
    // that character's own steps.
    if (!steps_.empty()) {
        Step s = steps_.front();
        steps_.pop_front();
        switch (s.kind) {
        case Step::Kind::down:
            carrierOn_ = true;
            toneOffset_ = s.shifted ? params.shiftSteps : s.offset;
            action.kind = BeaconAction::Kind::keyDown;
            action.offsetSteps = toneOffset_;
            break;
        case Step::Kind::up:
            carrierOn_ = false;
            action.kind = BeaconAction::Kind::keyUp;
            break;
        case Step::Kind::wait:
            // The dot length is read when the wait is reached, so a change in mid-character
            // stretches the waits still queued: 3 units last 3 s at word 64 and 6 s at word 128.
            nextAt_ += s.units * dotSeconds(params);
            break;
        }
        return action;
    }
    if (pelmarActive_) {
        // Speed and shift are passed afresh at each step, but the mode stays the one the character
        // was started in.
        keying::KeyingStep next = pelmarKeyer_.next(pelmarParameters(params, characterMode_));
        if (next.kind != keying::KeyingStep::Kind::done) return fromPelmarStep(next, params);
        // A finished character falls through to the next byte in the same call, so no empty action
        // is returned between characters.
        pelmarActive_ = false;
    }
    return nextByte(params);
}

BeaconAction BeaconKeyer::nextByte(ExciterParameters& params) {
    BeaconAction action;
    action.at = nextAt_;
    // Rewinds and queues the gap. Since that gap is at least 4/64 s, even an empty memory or one
    // holding just markers moves time on with every pass, and a caller looping up to a given time
    // gets there.
    auto endOfMessage = [&] {
        position_ = 0;
        steps_.push_back({Step::Kind::wait, 0, messageEndGapUnits});
        action.kind = BeaconAction::Kind::messageEnd;
        return action;
    };
    if (position_ >= memory_.size()) return endOfMessage();
    std::uint8_t byte = memory_[position_++];
    // FF ends the message when read here, but inside a marker's argument it is plain data.
    if (byte == 0xFF) return endOfMessage();

    // Reads the argument high byte first: 0F B9 8C gives 1030540. If the memory ends too soon it
    // yields nothing and moves to the end, so the parameter keeps its value and the next byte read
    // ends the message.
    auto argument = [&](std::size_t count) -> std::optional<unsigned> {
        if (position_ + count > memory_.size()) {
            position_ = memory_.size();
            return std::nullopt;
        }
        unsigned value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value * 256 + memory_[position_++];
        return value;
    };
    action.kind = BeaconAction::Kind::marker;
    action.byte = byte;
    if (byte >= 0xF0 && byte <= 0xF9) {
        int mode = byte - 0xF0;
        if (mode == 0) {
            params.mode = 0;
            // The keyer queues no key-up here; whoever receives "stopped" has to take the carrier
            // off.
            running_ = false;
            carrierOn_ = false;
            action.kind = BeaconAction::Kind::stopped;
            action.text = "mode 0: beacon off";
        } else if (mode <= 5) {
            params.mode = mode;
            action.text = "mode " + std::to_string(mode);
        } else {
            action.text = "unknown mode " + std::to_string(mode) + " ignored";
        }
        return action;
    }
    if (byte == 0xFC || byte == 0xFD || byte == 0xFE) {
        std::size_t count = byte == 0xFC ? 3 : byte == 0xFD ? 1 : 2;
        auto value = argument(count);
        if (!value) {
            action.text = "marker cut short by the end of memory";
        } else if (byte == 0xFC) {
            params.frequencyWord = *value;
            action.text = "frequency word " + exciter::hexField(*value, 6);
        } else if (byte == 0xFD) {
            params.shiftSteps = static_cast<int>(*value);
            action.text = "shift " + std::to_string(*value) + " steps";
        } else {
            params.dotWord = static_cast<int>(*value);
            action.text = "dot length word " + exciter::hexField(*value, 4);
        }
        return action;
    }
    // What is left at this point is FA and FB.
    if (byte >= 0xF0) {
        action.text = "unknown marker ignored";
        return action;
    }

    // Fixed for the whole character, so a mode command arriving in the middle takes effect with
    // the next one.
    characterMode_ = params.mode;
    action.kind = BeaconAction::Kind::character;
    // Hell and MFSK key this character, while the Morse modes key the byte's own elements. A value
    // without a character is therefore a space in the first two.
    action.character = characterForMorseValue(byte);
    // Only FSK holds the carrier between characters; a mode after it starts from key-up.
    if (carrierOn_ && characterMode_ != 2) steps_.push_back({Step::Kind::up, 0, 0});
    if (characterMode_ == 4 || characterMode_ == 5) {
        pelmarKeyer_.start(static_cast<unsigned char>(action.character), pelmarParameters(params, characterMode_));
        pelmarActive_ = true;
    } else {
        morseSteps(byte);
    }
    return action;
}

// Queues the whole character at once, including the 3 units that separate it from the next.
// characterMode_ must be set before the call.
void BeaconKeyer::morseSteps(std::uint8_t value) {
    auto elements = exciter::morseElements(value);
    auto wait = [&](double units) { steps_.push_back({Step::Kind::wait, 0, units}); };
    auto down = [&](int offset) { steps_.push_back({Step::Kind::down, offset, 0}); };
    // A shift command during a character moves its next shifted element.
    auto downShifted = [&] { steps_.push_back({Step::Kind::down, 0, 0, true}); };
    auto up = [&] { steps_.push_back({Step::Kind::up, 0, 0}); };
    if (elements.empty()) {
        wait(4);  // after the 3 units that closed the last character: a word space
        return;
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        bool dash = elements[i] == exciter::MorseElement::dash;
        bool last = i + 1 == elements.size();
        switch (characterMode_) {
        case 2:  // FSK: the carrier stays on, key-down shifted up
            if (i == 0 && !carrierOn_) down(0);
            downShifted();
            wait(dash ? 3 : 1);
            // Back to the unshifted tone instead of key-up. A dot then a dash runs shifted 1,
            // plain 1, shifted 3, plain 3: 8 units with the carrier on throughout.
            down(0);
            wait(last ? 3 : 1);
            break;
        case 3:  // DFSK: every element one unit, the dash shifted up
            if (dash)
                downShifted();
            else
                down(0);
            wait(1);
            if (last) {
                up();
                wait(3);
            } else if (elements[i + 1] == elements[i]) {
                // Two equal elements share a tone and would run together, so a one-unit gap parts
                // them; a dot next to a dash is told apart by the tone change alone.
                up();
                wait(1);
            }
            break;
        default:  // ASK
            down(0);
            wait(dash ? 3 : 1);
            up();
            wait(last ? 3 : 1);
            break;
        }
    }
}

// Translates the schedule's text commands: "T" keys down at the last tone, "TA1F" sets tone 31 and
// keys down, "A1F" sets the tone, "X" keys up.
BeaconAction BeaconKeyer::fromPelmarStep(const keying::KeyingStep& step, const ExciterParameters& params) {
    BeaconAction action;
    action.at = nextAt_;
    if (step.kind == keying::KeyingStep::Kind::wait) {
        nextAt_ += step.units * dotSeconds(params);
        return action;
    }
    const std::string& c = step.command;
    if (c == "X") {
        carrierOn_ = false;
        action.kind = BeaconAction::Kind::keyUp;
        return action;
    }
    bool keyDown = !c.empty() && c[0] == 'T';
    std::size_t a = keyDown ? 1 : 0;
    if (c.size() == a + 3 && c[a] == 'A') toneOffset_ = hexValue(c, a + 1, 2);
    if (keyDown) carrierOn_ = true;
    // An "A" while the carrier is off just stores the tone for a later "T" and reports nothing.
    if (carrierOn_ && (keyDown || c.size() == 3)) {
        action.kind = BeaconAction::Kind::keyDown;
        action.offsetSteps = toneOffset_;
    }
    return action;
}

keying::KeyingParameters BeaconKeyer::pelmarParameters(const ExciterParameters& params, int mode) {
    keying::KeyingParameters k;
    k.keyingMode = mode == 5 ? static_cast<double>(keying::KeyingMode::hell) : static_cast<double>(keying::KeyingMode::mfsk);
    k.elementSeconds = dotSeconds(params);
    k.shiftSteps = params.shiftSteps;
    k.shiftHex = exciter::hexField(params.shiftSteps, 2);
    return k;
}

}  // namespace sim
