// SPDX-License-Identifier: GPL-3.0-or-later
// The station's state under one lock: each change is made, seen by the
// observer in order under the lock, and then drawn with the lock released,
// since a window may make the drawing thread wait for its own.
#include "engine/station_state.h"

#include <ctime>
#include <utility>

namespace pelmar {

void StationState::setObserver(Observer observer) {
    MutexLock lock(mutex_);
    observer_ = std::move(observer);
}

void StationState::setDrawing(StationDrawing* drawing) {
    MutexLock lock(mutex_);
    drawing_ = drawing;
}

StationSnapshot StationState::snapshot() const {
    MutexLock lock(mutex_);
    return state_;
}

ScheduleState StationState::schedule() const {
    MutexLock lock(mutex_);
    return schedule_;
}

template <typename Change>
void StationState::change(const StationEvent& event, Change&& apply, bool draw) {
    StationDrawing* drawing = nullptr;
    StationSnapshot after;
    {
        MutexLock lock(mutex_);
        if (!apply()) return;
        if (observer_) observer_(event, state_);
        drawing = draw ? drawing_ : nullptr;
        if (drawing) after = state_;
    }
    if (drawing) drawing->draw(event, after);
}

// Drawn even when unchanged: the faces repaint what the engine says again.
void StationState::setSend(SendState send) {
    change({EventKind::sendingChanged}, [&]() REQUIRES(mutex_) { state_.send = send; return true; });
}

void StationState::setSource(Source source) {
    change({EventKind::sourceChanged}, [&]() REQUIRES(mutex_) { state_.source = source; return true; });
}

void StationState::setIndicator(bool transmitting) {
    change({EventKind::indicatorChanged}, [&]() REQUIRES(mutex_) { state_.indicator = transmitting; return true; });
}

void StationState::setStatus(StationStatus status) {
    change({EventKind::statusChanged}, [&]() REQUIRES(mutex_) { state_.status = std::move(status); return true; });
}

void StationState::setPreset(int index) {
    change({EventKind::presetChanged}, [&]() REQUIRES(mutex_) { state_.preset = index; return true; });
}

void StationState::setMessage(int index) {
    change({EventKind::messageChanged}, [&]() REQUIRES(mutex_) { state_.message = index; return true; });
}

void StationState::setFrequency(double hz, std::string wordHex) {
    change({EventKind::frequencyChanged}, [&]() REQUIRES(mutex_) {
        state_.frequencyHz = hz;
        state_.frequencyWordHex = std::move(wordHex);
        return true;
    });
}

void StationState::setLink(LinkState link) {
    change({EventKind::linkChanged}, [&]() REQUIRES(mutex_) {
        if (state_.link == link) return false;  // told again after every write: only a change is an event
        state_.link = std::move(link);
        return true;
    });
}

void StationState::setSchedule(ScheduleState schedule) {
    change({EventKind::scheduleChanged}, [&]() REQUIRES(mutex_) {
        schedule_ = std::move(schedule);
        return true;
    });
}

void StationState::told(std::string_view command) {
    if (command.empty()) return;
    // "A" + two hex digits shifts; "T" may carry the shift it keys at ("TA01").
    const std::string_view shift = command[0] == 'A' ? command.substr(1)
                                   : command.size() > 1 && command[0] == 'T' && command[1] == 'A' ? command.substr(2)
                                                                                                   : std::string_view();
    const auto apply = [&]() REQUIRES(mutex_) {
        const StationSnapshot before = state_;
        if (command[0] == 'T') state_.carrierOn = true;
        if (command[0] == 'X') state_.carrierOn = false;
        if (shift.size() == 2) state_.shiftHex = std::string(shift);
        return before.carrierOn != state_.carrierOn || before.shiftHex != state_.shiftHex;
    };
    change({EventKind::carrierChanged}, apply, false);
}

void StationState::publish(StationEvent event) {
    change(event, []() { return true; });
}

std::string isoUtc(UtcTime t) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm utc{};
    ::gmtime_r(&whole, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace pelmar
