// SPDX-License-Identifier: GPL-3.0-or-later
// The values the dialog thread and the transmit thread share. Each is handed
// over whole: numbers as atomics, texts behind a mutex of their own, so neither
// thread ever sees half of what the other wrote.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/setup_file.h"
#include "engine/keying_names.h"
#include "engine/station_state.h"
#include "engine/thread_annotations.h"
#include "engine/type_ahead.h"

namespace pelmar {

class SharedText {
public:
    explicit SharedText(std::string text = {}) : text_(std::move(text)) {}
    std::string get() const {
        MutexLock lock(mutex_);
        return text_;
    }
    void set(std::string text) {
        MutexLock lock(mutex_);
        text_ = std::move(text);
    }
    // Runs `edit` on the text as one step; nothing else may be called inside it.
    template <typename Edit>
    auto update(Edit&& edit) {
        MutexLock lock(mutex_);
        return edit(text_);
    }

private:
    mutable Mutex mutex_;
    std::string text_ GUARDED_BY(mutex_);
};

// The stored messages of the setup file read last, and which of them the
// Messages list has selected: the message source starts again from that one
// each time the one it keys is used up.
class StoredMessages {
public:
    using Texts = std::array<std::string, exciter::storedMessageCount>;
    void set(Texts texts) {
        MutexLock lock(mutex_);
        texts_ = std::move(texts);
    }
    void select(int index) { selected_ = index; }
    int selectedIndex() const { return selected_.load(); }
    // Empty when none is selected, as an empty message.
    std::string selected() const {
        const int i = selected_.load();
        MutexLock lock(mutex_);
        return i >= 0 && i < static_cast<int>(texts_.size()) ? texts_[i] : std::string();
    }

private:
    mutable Mutex mutex_;
    Texts texts_ GUARDED_BY(mutex_);
    std::atomic<int> selected_{-1};
};

// The start values are those in force until the first preset is applied.
inline constexpr double startElementSeconds = static_cast<double>(0.1f);

struct SharedState {
    StationState station;                   // what the faces are told and read
    std::atomic<Source> messageSource{Source::keyboard};  // the dialog's: typed text or a stored message
    std::atomic<bool> carrierIndicator{false};           // the status shows transmitting (red)
    std::atomic<double> keyingMode{0};
    std::atomic<double> elementSeconds{startElementSeconds};
    // The chosen preset's element-length field as JUV.SET has it: a refused
    // FST4W period is quoted as written ("abc"), not as the 0 it reads as.
    SharedText elementWritten;
    std::atomic<std::int32_t> shiftSteps{32};
    SharedText shiftHex{"0"};
    StoredMessages messages;
    SharedText pendingMessage;
    TypeAhead typeAhead;  // what the keyboard source keys, as typed into the box or sent by a client
    std::atomic<bool> lettersFiguresReset{false};  // set by a re-read of the setup file
    std::atomic<int> wsprDutyCycle{exciter::defaultWsprDutyCycle};  // from the setup file
    std::atomic<double> hzPerStep{0};  // the exciter's frequency step, from the setup file's clock
    std::atomic<int> baudRate{9600};   // the line's, from the setup file: FST4W plans its commands to fit
    std::atomic<double> morseElementOverride{0};  // a client's element length for the Morse modes; 0: none
    // The preset put in force last (by the Mode list or the schedule), as it was read then.
    Mutex presetMutex;
    std::optional<exciter::ModePreset> presetInForce GUARDED_BY(presetMutex);

    KeyingParameters keyingParameters() const {
        KeyingParameters p;
        p.keyingMode = keyingMode.load();
        p.elementSeconds = elementSeconds.load();
        p.shiftSteps = shiftSteps.load();
        p.shiftHex = shiftHex.get();
        return p;
    }
};

// Puts a preset in force for the keying, whoever chose it (the Mode list, the
// schedule): its mode, its shift as whole steps, its element length, or a
// client's in the three Morse modes while one is set.
void applyPreset(SharedState& shared, const exciter::ModePreset& preset);
// The preset in force applied again (after a client's speed is set or
// cleared); false when none has been applied yet.
bool reapplyPreset(SharedState& shared);

}  // namespace pelmar
