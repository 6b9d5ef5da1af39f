// SPDX-License-Identifier: GPL-3.0-or-later
// How the dialog steers the transmit thread: the pause gate in front of every
// command the thread writes, the keying waits with their chained deadlines,
// "Reset mode", the sending state and the end request. The thread only waits
// here and writes through here; no window is involved.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/clock.h"
#include "engine/station_state.h"
#include "engine/thread_annotations.h"
#include "engine/wake_up_latency.h"

namespace pelmar {

// The deadlines of consecutive waits: each ends at the end of the one before
// plus its own length, so the time spent writing does not add up over a long
// beacon. Only ordinary lateness is caught up (the smaller of 1 ms and a tenth
// of the wait); a wait whose command began later starts from that command, so
// a stall shifts the rest of the schedule and never shortens the next element.
class WaitChain {
public:
    // `began`: when the command before the wait began its write (or the wait
    // began, when no command came since the last wait); `now`: the wait's start.
    Clock::time_point startFor(Clock::time_point began, Clock::time_point now, Clock::duration length) const;
    void endedAt(Clock::time_point deadline) { last_ = deadline; linked_ = true; }
    void restartFrom(Clock::time_point now) { endedAt(now); }
    void unlink() { linked_ = false; }
    bool linked() const { return linked_; }

private:
    Clock::time_point last_{};
    bool linked_ = false;
};

Clock::duration waitLength(double seconds);  // not a number or negative: no wait

enum class WaitEnd { elapsed, cutShort, quit };
enum class UntilEnd { reached, paused, quit };

class TransmitControl {
public:
    using Writer = std::function<void(std::string_view command)>;

    TransmitControl(Clock& clock, Writer writer);
    TransmitControl(const TransmitControl&) = delete;
    TransmitControl& operator=(const TransmitControl&) = delete;

    // Called after each command written by the thread, with no lock held.
    void setAfterWrite(std::function<void()> afterWrite);
    // Whether the line can take the thread's commands now (open, nothing
    // pending); asked under the gate's lock, so it must take no lock the
    // thread's writes take. While it says no, the gate holds as in a pause.
    void setLinkReady(std::function<bool()> linkReady);
    void linkChanged() EXCLUDES(mutex_);   // the answer may have changed: the gate asks again
    // Called on the thread, with no lock held, before each wait with the time
    // it ends at, and with none before the thread is held (a pause, the link,
    // the idle state): the thread shows what it has put aside meanwhile.
    void setBeforeWait(std::function<void(std::optional<Clock::time_point> until)> beforeWait);
    // Told of every wait, write and pause of the thread; set before it starts.
    void setWakeUpLatency(WakeUpLatency& latency) { latency_ = &latency; }

    // Dialog side.
    void pause() EXCLUDES(mutex_);  // on return no command of the thread reaches the line until resume()
    void resume() EXCLUDES(mutex_);
    // As pause() and resume(), for the link being closed and opened again,
    // apart from the operator's pause.
    void hold() EXCLUDES(mutex_);
    void release() EXCLUDES(mutex_);
    // For a reload: when no unit (see beginUnit) is under way, holds the
    // keying as hold() does and returns true; else false, and as that unit
    // ends the hold is taken there and `whenBetween` called on the transmit
    // thread, with no lock held. Either way releaseBetweenUnits() ends it.
    // Nothing is cut; a frame's countdown starts afresh after it.
    bool holdBetweenUnits(std::function<void()> whenBetween) EXCLUDES(mutex_);
    void releaseBetweenUnits() EXCLUDES(mutex_);
    void setSendState(SendState state) EXCLUDES(mutex_);
    SendState sendState() const { return sendState_.load(); }
    bool sending() const { return sendState_.load() == SendState::sending; }
    void requestQuit() EXCLUDES(mutex_);
    bool quitRequested() const { return quit_.load(); }
    void resetWait() EXCLUDES(mutex_);  // "Reset mode": ends the wait under way at once
    double pendingWaitSeconds() const { return pendingWaitSeconds_.load(); }
    // Returns once the thread waits in the gate (a pause, a hold, the line not
    // ready), where it can take nothing until the gate opens; false when it
    // does not within `patience`.
    bool waitUntilThreadHeld(std::chrono::milliseconds patience) EXCLUDES(mutex_);

    // Transmit side. A unit of keying that is never cut (a character, a
    // frame, an ID): beginUnit() waits out a hold between units, then marks
    // one under way until endUnit(). False at the end request.
    bool beginUnit() EXCLUDES(mutex_);
    void endUnit() EXCLUDES(mutex_);
    // Each returns false (or WaitEnd::quit) once the end is requested.
    // Writes `command` when the gate is open; `underGate` runs in the same step.
    bool send(std::string_view command, const std::function<void()>& underGate = {}) EXCLUDES(mutex_);
    // Waits out a pause; `pausesSeen`, when given, receives the count of pauses so far.
    bool passGate(unsigned* pausesSeen = nullptr) EXCLUDES(mutex_);
    // As send(), but writes nothing and returns `paused` when a pause came
    // since passGate() gave `pausesSeen`: what the caller showed meanwhile may
    // have landed after the pause's own display.
    enum class Sent { written, paused, quit };
    Sent sendUnlessPausedSince(unsigned pausesSeen, std::string_view command,
                               const std::function<void()>& underGate = {}) EXCLUDES(mutex_);
    WaitEnd keyingWait(double seconds) EXCLUDES(mutex_);
    // Sleeps until `deadline` on the keying clock, outside the wait chain, for
    // a WSPR frame on its UTC slot: only the end request and a pause since
    // passGate() gave `pausesSeen` end it early; "Reset mode" does not.
    UntilEnd waitUntil(Clock::time_point deadline, unsigned pausesSeen) EXCLUDES(mutex_);
    // True when a pause came (or is coming) since passGate() gave `pausesSeen`.
    bool pausedSince(unsigned pausesSeen) EXCLUDES(mutex_);
    bool sleepFor(Clock::duration length) EXCLUDES(mutex_);  // the idle pause of the typed source
    bool waitUntilSending() EXCLUDES(mutex_);  // returns when sending starts (true) or at the end
    // Dialog side: a waitUntilSending() under way returns true as if sending
    // had started, so the thread asks its sources again (a schedule taken up).
    void interruptIdle() EXCLUDES(mutex_);
    void unlinkChain() EXCLUDES(mutex_);

private:
    bool blocked() const REQUIRES(mutex_);  // paused, held, or the line not ready
    bool holdWhilePaused(MutexLock& lock) REQUIRES(mutex_);
    void write(std::string_view command, const std::function<void()>& underGate) REQUIRES(mutex_);

    Clock& clock_;
    Writer writer_;
    std::function<void()> afterWrite_;
    std::function<bool()> linkReady_;
    std::function<void(std::optional<Clock::time_point>)> beforeWait_;
    Mutex mutex_;
    std::condition_variable changed_;
    bool paused_ GUARDED_BY(mutex_) = false;
    int holds_ GUARDED_BY(mutex_) = 0;
    unsigned pauseCount_ GUARDED_BY(mutex_) = 0;
    std::atomic<int> pausePending_{0};
    std::atomic<bool> quit_{false};
    std::atomic<SendState> sendState_{SendState::paused};
    bool idleInterrupted_ GUARDED_BY(mutex_) = false;
    bool unitUnderWay_ GUARDED_BY(mutex_) = false;
    int betweenHolds_ GUARDED_BY(mutex_) = 0;
    std::function<void()> whenBetween_ GUARDED_BY(mutex_);  // asked for while a unit was under way
    bool threadHeld_ GUARDED_BY(mutex_) = false;
    std::atomic<double> pendingWaitSeconds_{0};
    unsigned resetCount_ GUARDED_BY(mutex_) = 0;
    std::optional<Clock::time_point> writeBegan_ GUARDED_BY(mutex_);  // of the last command since the last wait
    WaitChain chain_ GUARDED_BY(mutex_);
    WakeUpLatency noLatency_{nullptr, {LatencyPlan::Moment::none}};
    WakeUpLatency* latency_ = &noLatency_;
};

}  // namespace pelmar
