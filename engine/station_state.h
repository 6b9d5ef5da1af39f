// SPDX-License-Identifier: GPL-3.0-or-later
// The station's state as the engine keeps it, typed: what is sent and from
// where, what the exciter was last told, the status with its deadline, the
// link and the schedule; and the events it publishes as they happen. Faces
// (the window's presenter, pelmard's log, the remote clients) only read it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/thread_annotations.h"
#include "keying/time.h"

namespace pelmar {

using keying::UtcTime;

enum class SendState { paused, sending };                 // SEND DATA started, or not (or paused)
enum class Source { keyboard, storedMessage, schedule };  // where the keyed text comes from
enum class StatusKind { standby, transmit, wait, refused };

struct StationStatus {
    StationStatus(StatusKind k = StatusKind::standby, std::optional<UtcTime> u = {}, std::string c = {})
        : kind(k), until(u), countdown(std::move(c)) {}
    StatusKind kind = StatusKind::standby;
    std::optional<UtcTime> until;  // wait: the start of the frame waited for
    std::string countdown;         // wait: the time left as the keyer counts it down ("WAIT 01:23")
    bool operator==(const StationStatus&) const = default;
};

enum class LinkKind { closed, open, stalled, failed };
struct LinkState {
    LinkKind kind = LinkKind::closed;
    std::string reason;  // what the link reports: the port it is connected to, or why not
    bool operator==(const LinkState&) const = default;
};

// The schedule as the station follows it. Entries as "Mon-Fri 06:00-20:00 preset 9 message 2 (line 3)".
struct ScheduleState {
    bool following = false;
    std::string refused;           // "line N: reason" when a schedule is there but cannot be followed
    std::string entryNow;          // empty: standing by
    std::string entrySource;       // what the entry in force keys: "message 2" or the text in quotes
    std::string nextEntry;
    std::optional<UtcTime> nextBegins;
    std::optional<UtcTime> holdUntil;  // a user's action holds the schedule off until then
    bool operator==(const ScheduleState&) const = default;
};

struct StationSnapshot {
    SendState send = SendState::paused;
    Source source = Source::keyboard;
    bool carrierOn = false;          // as the exciter was last told ("T" on, "X" off)
    std::string shiftHex = "00";     // the shift the exciter was last told ("A" + two hex digits)
    bool indicator = false;          // the status label's colour: red while transmitting
    StationStatus status;
    std::optional<int> preset;       // index into the presets (0..9) of the one chosen last
    std::optional<int> message;      // index into the stored messages (0..3) of the one selected last
    LinkState link;
    double frequencyHz = 0;          // the frequency the exciter holds: its word converted back
    std::string frequencyWordHex = "000000";
};

enum class EventKind {
    characterKeyed,   // `text`: one character (UTF-8) taken for keying
    notKeyed,         // `text`: characters that key as nothing, passed over
    frameBegun,       // `text`: the frame's message as logged; `slot`: its start
    frameEnded,       // `slot`; `stopped` when it did not run to its end
    idKeyed,          // `text`: the schedule's ID
    refused,          // `text`: why a message or a preset is not sent
    scheduleNotice,   // `text`: what the schedule took up, ended or holds
    scheduleChanged,  // the schedule followed anew, or refused
    statusChanged,
    sendingChanged,
    sourceChanged,
    indicatorChanged,
    carrierChanged,   // the exciter was told to switch the carrier on or off, or to shift
    linkChanged,
    clockChanged,     // `text`: why UTC is not kept closely enough for the slot modes; empty: it is again
    frequencyChanged,
    presetChanged,
    messageChanged,
    typeAheadChanged, // the engine took from the type-ahead, put back, added or emptied it: its box redraws
};

struct StationEvent {
    EventKind kind;
    std::string text{};
    std::optional<UtcTime> slot{};
    bool stopped = false;
};

// The presenter of a face that draws what changes; called on the thread that made the change, no lock held.
class StationDrawing {
public:
    virtual ~StationDrawing() = default;
    virtual void draw(const StationEvent& event, const StationSnapshot& after) = 0;
};

class StationState {
public:
    // Called in the order the changes were made, with the state's lock held:
    // it must return soon and never call back into the state.
    using Observer = std::function<void(const StationEvent& event, const StationSnapshot& after)>;
    void setObserver(Observer observer) EXCLUDES(mutex_);
    void setDrawing(StationDrawing* drawing) EXCLUDES(mutex_);

    StationSnapshot snapshot() const EXCLUDES(mutex_);
    ScheduleState schedule() const EXCLUDES(mutex_);

    void setSend(SendState send) EXCLUDES(mutex_);
    void setSource(Source source) EXCLUDES(mutex_);
    void setIndicator(bool transmitting) EXCLUDES(mutex_);
    void setStatus(StationStatus status) EXCLUDES(mutex_);
    void setPreset(int index) EXCLUDES(mutex_);
    void setMessage(int index) EXCLUDES(mutex_);
    void setFrequency(double hz, std::string wordHex) EXCLUDES(mutex_);
    void setLink(LinkState link) EXCLUDES(mutex_);
    void setSchedule(ScheduleState schedule) EXCLUDES(mutex_);
    // A command as it goes to the exciter: the carrier and the shift follow
    // what it tells. Nothing is drawn: the writer may hold the keying's gate.
    void told(std::string_view command) EXCLUDES(mutex_);
    void publish(StationEvent event) EXCLUDES(mutex_);  // an event that changes no state

private:
    // Makes a change under the lock (`apply` returns whether there is one),
    // lets the observer see it there, and draws it once the lock is let go.
    template <typename Change>
    void change(const StationEvent& event, Change&& apply, bool draw = true) EXCLUDES(mutex_);

    mutable Mutex mutex_;
    StationSnapshot state_ GUARDED_BY(mutex_);
    ScheduleState schedule_ GUARDED_BY(mutex_);
    Observer observer_ GUARDED_BY(mutex_);
    StationDrawing* drawing_ GUARDED_BY(mutex_) = nullptr;
};

// "2026-03-14T10:02:01Z": the one time form the faces give.
std::string isoUtc(UtcTime t);

}  // namespace pelmar
