// SPDX-License-Identifier: GPL-3.0-or-later
// The pause gate, the keying waits and the sending state, all under one mutex
// and one condition variable, so every event that ends a wait wakes it at once.
#include "engine/transmit_control.h"

#include <algorithm>
#include <cmath>

namespace pelmar {

Clock::duration waitLength(double seconds) {
    constexpr double longest = 1e8;  // about three years: far beyond any preset, still no overflow
    if (!(seconds > 0)) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::min(seconds, longest)));
}

Clock::time_point WaitChain::startFor(Clock::time_point began, Clock::time_point now,
                                      Clock::duration length) const {
    const Clock::duration catchUp = std::min<Clock::duration>(std::chrono::milliseconds(1), length / 10);
    // Lateness counts up to the write's start: the write's own time is the
    // line's (a byte takes 1 ms at 9600 baud) and is neither caught up nor added.
    const Clock::time_point start = linked_ && began - last_ <= catchUp ? last_ : began;
    return start + length < now ? now : start;  // the write outlasted the whole wait
}

TransmitControl::TransmitControl(Clock& clock, Writer writer) : clock_(clock), writer_(std::move(writer)) {}

void TransmitControl::setAfterWrite(std::function<void()> afterWrite) { afterWrite_ = std::move(afterWrite); }

void TransmitControl::setLinkReady(std::function<bool()> linkReady) { linkReady_ = std::move(linkReady); }

void TransmitControl::setBeforeWait(std::function<void(std::optional<Clock::time_point>)> beforeWait) {
    beforeWait_ = std::move(beforeWait);
}

void TransmitControl::linkChanged() {
    {
        MutexLock lock(mutex_);
        ++pauseCount_;  // a frame or an announcement under way when the line failed is given up
    }
    changed_.notify_all();
}

bool TransmitControl::blocked() const {
    return paused_ || holds_ > 0 || betweenHolds_ > 0 || pausePending_ > 0 || (linkReady_ && !linkReady_());
}

void TransmitControl::pause() {
    ++pausePending_;  // the thread yields the lock to us before its next command
    {
        MutexLock lock(mutex_);
        paused_ = true;
        ++pauseCount_;
        --pausePending_;
    }
    changed_.notify_all();
}

void TransmitControl::hold() {
    ++pausePending_;
    {
        MutexLock lock(mutex_);
        ++holds_;
        ++pauseCount_;
        --pausePending_;
    }
    changed_.notify_all();
}

void TransmitControl::release() {
    {
        MutexLock lock(mutex_);
        if (holds_ > 0) --holds_;
    }
    changed_.notify_all();
}

// A unit is never under way while betweenHolds_ is above 0: it is granted
// only between units, and beginUnit() waits it out.
bool TransmitControl::holdBetweenUnits(std::function<void()> whenBetween) {
    {
        MutexLock lock(mutex_);
        if (unitUnderWay_) {
            whenBetween_ = std::move(whenBetween);
            return false;
        }
        ++betweenHolds_;  // a countdown under way ends, and is planned afresh after the hold
    }
    changed_.notify_all();
    return true;
}

void TransmitControl::releaseBetweenUnits() {
    {
        MutexLock lock(mutex_);
        if (betweenHolds_ > 0) --betweenHolds_;
    }
    changed_.notify_all();
}

bool TransmitControl::beginUnit() {
    MutexLock lock(mutex_);
    while (betweenHolds_ > 0 && !quit_) changed_.wait(lock.unique());
    unitUnderWay_ = !quit_;
    return !quit_;
}

void TransmitControl::endUnit() {
    std::function<void()> between;
    {
        MutexLock lock(mutex_);
        unitUnderWay_ = false;
        between.swap(whenBetween_);
        if (between) ++betweenHolds_;  // granted here, before the next unit can begin
    }
    if (between) between();
}

void TransmitControl::resume() {
    {
        MutexLock lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

void TransmitControl::setSendState(SendState state) {
    {
        MutexLock lock(mutex_);
        sendState_ = state;
    }
    changed_.notify_all();
}

void TransmitControl::requestQuit() {
    {
        MutexLock lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
}

void TransmitControl::resetWait() {
    {
        MutexLock lock(mutex_);
        pendingWaitSeconds_ = 0;
        ++resetCount_;
    }
    changed_.notify_all();
}

bool TransmitControl::waitUntilThreadHeld(std::chrono::milliseconds patience) {
    MutexLock lock(mutex_);
    return changed_.wait_for(lock.unique(), patience, [this]() REQUIRES(mutex_) { return threadHeld_; });
}

bool TransmitControl::holdWhilePaused(MutexLock& lock) {
    if (!blocked()) return !quit_;
    latency_->idle();
    if (beforeWait_) {
        MutexUnlock unlocked(mutex_);
        beforeWait_(std::nullopt);
    }
    threadHeld_ = true;
    changed_.notify_all();
    while (blocked() && !quit_) changed_.wait(lock.unique());
    threadHeld_ = false;
    chain_.unlink();  // the time of the pause is not caught up
    return !quit_;
}

// Under the gate's lock: a pause that returned has seen this write finish.
void TransmitControl::write(std::string_view command, const std::function<void()>& underGate) {
    writeBegan_ = clock_.now();
    writer_(command);
    latency_->wrote();
    if (underGate) underGate();
}

bool TransmitControl::send(std::string_view command, const std::function<void()>& underGate) {
    {
        MutexLock lock(mutex_);
        if (!holdWhilePaused(lock)) return false;
        write(command, underGate);
    }
    if (afterWrite_) afterWrite_();
    return true;
}

TransmitControl::Sent TransmitControl::sendUnlessPausedSince(unsigned pausesSeen, std::string_view command,
                                                             const std::function<void()>& underGate) {
    {
        MutexLock lock(mutex_);
        if (quit_) return Sent::quit;
        if (pauseCount_ != pausesSeen || blocked()) return Sent::paused;
        write(command, underGate);
    }
    if (afterWrite_) afterWrite_();
    return Sent::written;
}

bool TransmitControl::passGate(unsigned* pausesSeen) {
    MutexLock lock(mutex_);
    const bool open = holdWhilePaused(lock);
    if (pausesSeen) *pausesSeen = pauseCount_;
    return open;
}

WaitEnd TransmitControl::keyingWait(double seconds) {
    const Clock::duration length = waitLength(seconds);
    if (beforeWait_) beforeWait_(clock_.now() + length);
    MutexLock lock(mutex_);
    pendingWaitSeconds_ = seconds;
    const unsigned resets = resetCount_;
    const Clock::time_point waitStart = clock_.now();
    const Clock::time_point deadline =
        chain_.startFor(writeBegan_.value_or(waitStart), waitStart, length) + length;
    writeBegan_.reset();
    latency_->waitBegins(deadline - waitStart);
    for (;;) {
        if (quit_) return WaitEnd::quit;
        if (blocked()) {
            if (!holdWhilePaused(lock)) return WaitEnd::quit;
            Clock::time_point now = clock_.now();
            if (now >= deadline) {  // ran out during the pause: ends at once, timed afresh from here
                chain_.restartFrom(now);
                return WaitEnd::elapsed;
            }
            continue;  // resumed in time: the wait keeps its deadline
        }
        Clock::time_point now = clock_.now();
        if (resetCount_ != resets) {
            chain_.restartFrom(now);
            return WaitEnd::cutShort;
        }
        if (now >= deadline) {
            chain_.endedAt(deadline);
            return WaitEnd::elapsed;
        }
        clock_.sleepUntil(lock.unique(), changed_, latency_->wakeAt(deadline, now));
    }
}

UntilEnd TransmitControl::waitUntil(Clock::time_point deadline, unsigned pausesSeen) {
    if (beforeWait_) beforeWait_(deadline);
    MutexLock lock(mutex_);
    latency_->slotWaitBegins(deadline - clock_.now());
    for (;;) {
        if (quit_) return UntilEnd::quit;
        if (pauseCount_ != pausesSeen || blocked()) return UntilEnd::paused;
        const Clock::time_point now = clock_.now();
        if (now >= deadline) return UntilEnd::reached;
        clock_.sleepUntil(lock.unique(), changed_, latency_->wakeAt(deadline, now));
    }
}

bool TransmitControl::pausedSince(unsigned pausesSeen) {
    MutexLock lock(mutex_);
    return pauseCount_ != pausesSeen || blocked();
}

bool TransmitControl::sleepFor(Clock::duration length) {
    if (beforeWait_) beforeWait_(clock_.now() + length);
    MutexLock lock(mutex_);
    latency_->idle();
    const Clock::time_point deadline = clock_.now() + length;
    while (!quit_) {
        if (clock_.now() >= deadline) return true;
        clock_.sleepUntil(lock.unique(), changed_, deadline);
    }
    return false;
}

bool TransmitControl::waitUntilSending() {
    if (beforeWait_) beforeWait_(std::nullopt);
    MutexLock lock(mutex_);
    chain_.unlink();
    latency_->idle();
    while (sendState_ != SendState::sending && !quit_ && !idleInterrupted_) changed_.wait(lock.unique());
    idleInterrupted_ = false;
    return !quit_;
}

void TransmitControl::interruptIdle() {
    {
        MutexLock lock(mutex_);
        idleInterrupted_ = true;
    }
    changed_.notify_all();
}

void TransmitControl::unlinkChain() {
    MutexLock lock(mutex_);
    chain_.unlink();
}

}  // namespace pelmar
