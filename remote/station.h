// SPDX-License-Identifier: GPL-3.0-or-later
// The station as a remote client sees it: one call per control of the
// dialog, and the readings a client asks for. The protocol faces (rigctld,
// cwdaemon) speak only to this; Pelmar's window and pelmard implement it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace remote {

enum class BeaconStatus { standby, transmit, wait, refused };
enum class BeaconSource { keyboard, message, schedule };

// What `\get_beacon` reports, from the station's state. Times in ISO 8601 UTC ("2026-03-14T10:02:01Z").
struct BeaconState {
    BeaconStatus status = BeaconStatus::standby;
    std::string waitUntil;     // wait: the start of the frame waited for
    int preset = 0;            // the Mode list's entry, 1..10; 0 when none is chosen
    std::string presetName;
    int mode = 0;              // the preset's keying mode number (0 ASK ... 10 WSPR, 11 FST4W)
    BeaconSource source = BeaconSource::keyboard;
    int message = 0;           // message: the stored message keyed, 1..4
    std::string scheduleSource;  // schedule: what its entry keys ("message 2", "\"CQ\"")
    double frequencyHz = 0;    // the frequency the exciter holds: the word it was last told, converted back
    bool carrier = false;      // the carrier as the exciter was last told
    bool sending = false;      // SEND DATA started and not paused
    std::string comms;         // the comms label
    std::string clock;         // "synchronised", or the warning the comms label shows
    std::string nextSlot;      // slot modes: the next frame's start, ISO 8601 UTC; empty otherwise
    std::string schedule;      // the schedule entry in force, "stand by", a hold or a refusal; empty without one
    std::string nextEntry;     // the next schedule entry, empty without one
};

// Every call is made on the listener's thread. An implementation runs it as
// the control's handler would (on the window's thread, in the daemon's own
// loop) and returns once it has; none of them waits for keying to end.
class Station {
public:
    virtual ~Station() = default;

    virtual BeaconState beacon() = 0;
    // As "Set manual freq": rounded to the exciter's step, clamped to its range.
    virtual void setFrequency(double hz) = 0;
    virtual double lowestHz() = 0;
    virtual double highestHz() = 0;
    virtual void carrierOn() = 0;   // Carrier ON
    virtual void carrierOff() = 0;  // Carrier OFF
    // Appends to the type-ahead box as if typed; the preset in force keys it
    // (SEND DATA is started when it is not running, as a client cannot click it).
    // Returns how many bytes of `text` the box took, its front: the box holds
    // a bounded amount, and the caller tells its client what was not taken.
    virtual std::size_t typeText(std::string_view text) = 0;
    // True while the type-ahead box holds text still to be keyed.
    virtual bool typedTextPending() = 0;
    // Calls `keyed` once, on any thread, when nothing typed is being keyed any
    // more: the box keyed empty, or sending paused (at once when that is so
    // now). It must only be called, never waited on, and it returns quickly
    // (the listeners only wake their thread with it).
    virtual void whenTypedTextKeyed(std::function<void()> keyed) = 0;
    // The SEND DATA pause: nothing more is keyed and "X" goes out at once.
    virtual void stopSending() = 0;
    virtual void sendData() = 0;    // SEND DATA: start, pause or resume
    virtual bool setPreset(int entry) = 0;        // 1..10; false when there is no such entry
    virtual bool selectMessage(int message) = 0;  // 1..4
    virtual void selectKeyboard() = 0;
    virtual void resetMode() = 0;
    virtual void reload() = 0;      // re-reads the setup file, as after the editor
    // The element length of the three Morse modes while a client sets a speed;
    // nullopt gives the preset's own back.
    virtual void overrideMorseElement(std::optional<double> seconds) = 0;
    virtual void requestExit() = 0;
};

}  // namespace remote
