// SPDX-License-Identifier: GPL-3.0-or-later
// What differs between the slot beacons the transmit thread keys (WSPR,
// FST4W): the slot's period, how a message is checked and encoded, and the
// keyer that carries its frame. The thread's one slot step does the rest.
#pragma once

#include <chrono>
#include <string>

#include "engine/keying_names.h"
#include "engine/shared_state.h"

namespace pelmar {

struct SlotMessage {
    bool ok = false;
    std::string logged;  // the message as it goes out: "K1ABC FN42 37"
    std::string error;   // why it cannot go out, when it cannot
};

class SlotBeacon {
public:
    virtual ~SlotBeacon() = default;
    virtual KeyingMode mode() const = 0;
    // The slot under the preset in force: frames start `offset` past multiples of `period`.
    virtual std::chrono::seconds period(const SharedState& shared) const = 0;
    virtual std::chrono::seconds offset() const = 0;
    // Whether `text` can go out under the preset in force, without keying anything.
    virtual SlotMessage check(const std::string& text, const SharedState& shared) const = 0;
    // What a refusal of `text` stands for: it is said once, until this changes.
    virtual std::string refusalKey(const std::string& text, const SharedState& shared) const;

    // Readies the keyer for a frame at `frameStart`, its message taken by load() as it begins.
    virtual void start(keying::KeyingTime frameStart, double timeScale, const SharedState& shared) = 0;
    // Encodes `text` and gives the keyer its frame; refused, the keyer is left as it was.
    virtual SlotMessage load(const std::string& text, const SharedState& shared) = 0;
    virtual SlotFrameKeyer& keyer() = 0;
};

class WsprBeacon : public SlotBeacon {
public:
    KeyingMode mode() const override { return KeyingMode::wspr; }
    std::chrono::seconds period(const SharedState&) const override { return wsprSlotLength; }
    std::chrono::seconds offset() const override { return wsprStartOffset; }
    SlotMessage check(const std::string& text, const SharedState& shared) const override;
    void start(keying::KeyingTime frameStart, double timeScale, const SharedState& shared) override;
    SlotMessage load(const std::string& text, const SharedState& shared) override;
    SlotFrameKeyer& keyer() override { return keyer_; }

private:
    WsprKeyer keyer_;
};

// FST4W: the preset's element length is the period in seconds; its shift is not used.
class Fst4wBeacon : public SlotBeacon {
public:
    KeyingMode mode() const override { return KeyingMode::fst4w; }
    std::chrono::seconds period(const SharedState& shared) const override;
    std::chrono::seconds offset() const override { return fst4wStartOffset; }
    SlotMessage check(const std::string& text, const SharedState& shared) const override;
    std::string refusalKey(const std::string& text, const SharedState& shared) const override;
    void start(keying::KeyingTime frameStart, double timeScale, const SharedState& shared) override;
    SlotMessage load(const std::string& text, const SharedState& shared) override;
    SlotFrameKeyer& keyer() override { return keyer_; }

private:
    // The frame's commands for `text` in `submode` on the exciter and line in force.
    SlotMessage plan(const std::string& text, const SharedState& shared, std::vector<keying::TimedCommand>* commands,
                     const Fst4wSubmode* submode) const;

    Fst4wKeyer keyer_;
    Fst4wSubmode submode_{};  // of the frame under way
};

inline bool slotBeaconMode(KeyingMode mode) { return mode == KeyingMode::wspr || mode == KeyingMode::fst4w; }

// The slot beacon a mode is, or none for the character modes.
class SlotBeacons {
public:
    SlotBeacon* forMode(KeyingMode mode);

private:
    WsprBeacon wspr_;
    Fst4wBeacon fst4w_;
};

}  // namespace pelmar
