// SPDX-License-Identifier: GPL-3.0-or-later
// The station's state under one lock: each change is made, seen by the
// observer in order under the lock, and then drawn with the lock released,
// since a window may make the drawing thread wait for its own.
#include "engine/station_state.h"

#include <ctime>
#include <utility>

namespace pelmar {

void StationState::setObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void StationState::setDrawing(StationDrawing* drawing) {
    std::lock_guard lock(mutex_);
    drawing_ = drawing;
}

StationSnapshot StationState::snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

ScheduleState StationState::schedule() const {
    std::lock_guard lock(mutex_);
    return schedule_;
}

void StationState::deliver(const StationEvent& event, std::unique_lock<std::mutex>& lock, bool draw) {
    if (observer_) observer_(event, state_);
    StationDrawing* drawing = draw ? drawing_ : nullptr;
    const StationSnapshot after = drawing ? state_ : StationSnapshot{};
    lock.unlock();
    if (drawing) drawing->draw(event, after);
}

// Drawn even when unchanged: the faces repaint what the engine says again.
template <typename Change>
void StationState::change(EventKind kind, Change&& apply) {
    std::unique_lock lock(mutex_);
    apply();
    deliver(StationEvent{kind}, lock);
}

void StationState::setSend(SendState send) {
    change(EventKind::sendingChanged, [&] { state_.send = send; });
}

void StationState::setSource(Source source) {
    change(EventKind::sourceChanged, [&] { state_.source = source; });
}

void StationState::setIndicator(bool transmitting) {
    change(EventKind::indicatorChanged, [&] { state_.indicator = transmitting; });
}

void StationState::setStatus(StationStatus status) {
    change(EventKind::statusChanged, [&] { state_.status = std::move(status); });
}

void StationState::setPreset(int index) {
    change(EventKind::presetChanged, [&] { state_.preset = index; });
}

void StationState::setMessage(int index) {
    change(EventKind::messageChanged, [&] { state_.message = index; });
}

void StationState::setFrequency(double hz, std::string wordHex) {
    change(EventKind::frequencyChanged, [&] {
        state_.frequencyHz = hz;
        state_.frequencyWordHex = std::move(wordHex);
    });
}

void StationState::setLink(LinkState link) {
    std::unique_lock lock(mutex_);
    if (state_.link == link) return;  // told again after every write: only a change is an event
    state_.link = std::move(link);
    deliver(StationEvent{EventKind::linkChanged}, lock);
}

void StationState::setSchedule(ScheduleState schedule) {
    std::unique_lock lock(mutex_);
    schedule_ = std::move(schedule);
    deliver(StationEvent{EventKind::scheduleChanged}, lock);
}

void StationState::told(std::string_view command) {
    if (command.empty()) return;
    // "A" + two hex digits shifts; "T" may carry the shift it keys at ("TA01").
    const std::string_view shift = command[0] == 'A' ? command.substr(1)
                                   : command.size() > 1 && command[0] == 'T' && command[1] == 'A' ? command.substr(2)
                                                                                                   : std::string_view();
    std::unique_lock lock(mutex_);
    const StationSnapshot before = state_;
    if (command[0] == 'T') state_.carrierOn = true;
    if (command[0] == 'X') state_.carrierOn = false;
    if (shift.size() == 2) state_.shiftHex = std::string(shift);
    if (before.carrierOn == state_.carrierOn && before.shiftHex == state_.shiftHex) return;
    deliver(StationEvent{EventKind::carrierChanged}, lock, false);
}

void StationState::publish(StationEvent event) {
    std::unique_lock lock(mutex_);
    deliver(event, lock);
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
