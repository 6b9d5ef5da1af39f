// SPDX-License-Identifier: GPL-3.0-or-later
// The link's open sequence, its ordered writes under one turn, the pending
// carrier-off and its retries, and the close; and the LinkPort that is the
// real termios port.
#include "engine/exciter_link.h"

#include <algorithm>
#include <optional>

#include "common/exciter_commands.h"
#include "common/message_text.h"

namespace pelmar {
namespace {

// What is written before a close is given this long to reach the line.
constexpr std::chrono::milliseconds closeDrain{1000};

class SerialLinkPort final : public LinkPort {
public:
    serial::OpenStatus open(std::string_view portField) override { return port_.openPortField(portField); }
    bool isOpen() const override { return port_.isOpen(); }
    bool setBaudRate(std::int64_t baud) override { return port_.setBaudRate(baud); }
    bool setRaw8N1() override { return port_.setRaw8N1(); }
    bool setCtsFlowControl(bool on) override { return port_.setCtsFlowControl(on); }
    bool setDsrFlowControl(bool on) override { return port_.setDsrFlowControl(on); }
    serial::WriteStatus write(std::string_view bytes) override { return port_.write(bytes); }
    void discardInput() override { port_.discardInput(); }
    void close() override { port_.close(closeDrain); }
    void flushOutput() override { port_.flushOutput(); }
    serial::DeviceIdentity identity() const override { return port_.identity(); }
    std::optional<serial::DeviceIdentity> identityAt(std::string_view portField) const override {
        return serial::deviceIdentityAt(portField);
    }

private:
    serial::SerialPort port_;
};

// The shift a command sets: "A" or "TA" and its hex digits; none for the rest.
std::optional<bool> setsNonZeroShift(std::string_view text) {
    if (text.rfind("TA", 0) == 0)
        text.remove_prefix(2);
    else if (text.rfind("A", 0) == 0)
        text.remove_prefix(1);
    else
        return std::nullopt;
    return text.find_first_not_of('0') != std::string_view::npos;
}

bool keysCarrier(std::string_view text) { return !text.empty() && text.front() == 'T'; }

}  // namespace

std::unique_ptr<LinkPort> makeSerialLinkPort() { return std::make_unique<SerialLinkPort>(); }

std::string connectedText(const std::string& portName) {
    const std::string shown = exciter::escapedForMessage(portName);
    if (!portName.empty() && portName.front() == '/') return "Connected to " + shown;
    return "Connected to COM" + shown;
}

ExciterLink::ExciterLink(std::unique_ptr<LinkPort> port, std::chrono::milliseconds closeWait)
    : port_(std::move(port)), closeWait_(closeWait), retry_([this] { retryLoop(); }) {}

ExciterLink::~ExciterLink() { stopRetrying(); }

void ExciterLink::stopRetrying() {
    {
        MutexLock lock(mutex_);
        stopRetry_ = true;
    }
    pendingChanged_.notify_all();
    if (retry_.joinable() && retry_.get_id() != std::this_thread::get_id()) retry_.join();
}

void ExciterLink::setOnUnstalled(std::function<void()> listener) {
    MutexLock lock(mutex_);
    onUnstalled_ = std::move(listener);
}

void ExciterLink::takeTurn(MutexLock& lock) {
    turnChanged_.wait(lock.unique(), [&]() REQUIRES(mutex_) { return !writing_; });
    writing_ = true;
}

void ExciterLink::giveTurn() {
    writing_ = false;
    turnChanged_.notify_all();
    pendingChanged_.notify_all();  // the retries wait for the turn too
}

bool ExciterLink::openAndConfigure(const std::string& portName, std::int32_t baudRate, bool onlySameDevice) {
    MutexLock lock(mutex_);
    takeTurn(lock);
    if (!onlySameDevice) device_.reset();  // the start or a re-read setup: whatever the port is now
    // Another device is told before it is opened, so nothing at all is done
    // to it (an open may toggle its modem lines); and again once open.
    std::optional<serial::DeviceIdentity> expected;
    if (onlySameDevice && device_) expected = device_;
    lock.unlock();
    serial::OpenStatus status = serial::OpenStatus::ok;
    serial::DeviceIdentity device;
    if (const auto there = expected ? port_->identityAt(portName) : std::nullopt;
        there && !serial::sameDevice(*there, *expected)) {
        status = serial::OpenStatus::otherDevice;
        device = *there;
    } else {
        // Judged on the open alone; an open while the slot is taken fails and
        // leaves the connection as it was.
        status = port_->open(portName);
        if (status == serial::OpenStatus::ok) {
            device = port_->identity();
            if (expected && !serial::sameDevice(device, *expected)) {
                port_->close();
                status = serial::OpenStatus::otherDevice;
            }
        }
    }
    lastOpen_ = status;
    lock.lock();
    if (status == serial::OpenStatus::otherDevice && otherShown_ != device) {
        otherShown_ = device;
        otherNotice_ = "the port " + exciter::escapedForMessage(portName) + " is " + serial::describe(device) +
                       ", not the " + serial::describe(*device_) + " opened before: nothing is keyed into it; waiting for that one";
    }
    if (status != serial::OpenStatus::ok) {
        giveTurn();
        return false;
    }
    device_ = device;
    otherShown_.reset();
    lock.unlock();
    // Each setting on its own; one the driver refuses is skipped.
    port_->setBaudRate(baudRate);
    port_->setRaw8N1();  // 8 data bits, no parity, one stop bit
    // The two queue sizes have no counterpart here: the driver's buffers serve.
    port_->setCtsFlowControl(true);
    port_->setDsrFlowControl(true);
    lock.lock();
    connected_ = connectedText(portName);
    open_ = true;
    offPending_ = unshiftPending_ = false;
    // The exciter is put in a known state: a carrier a crash or the lost
    // line left keyed goes off, and so does a shift left in force.
    carrierMayBeOn_ = shiftMayBeSet_ = true;
    queue_.push_back({std::string(exciter::carrierOffCommand), Form::plain, ++lastQueued_});
    queue_.push_back({std::string(exciter::unshiftedCommand), Form::plain, ++lastQueued_});
    drainLocked();
    updateReadyLocked();
    giveTurn();
    return open_;
}

std::string ExciterLink::openLink(const std::string& portName, std::int32_t baudRate) {
    return openAndConfigure(portName, baudRate, false) ? connectedText(portName) : commsFailureText;
}

bool ExciterLink::reconnect(const std::string& portName, std::int32_t baudRate) {
    return openAndConfigure(portName, baudRate, true);
}

std::optional<std::string> ExciterLink::takeOtherDeviceNotice() {
    MutexLock lock(mutex_);
    return std::exchange(otherNotice_, std::nullopt);
}

void ExciterLink::updateReadyLocked() {
    const bool ready = open_ && !pendingLocked();
    if (ready_.exchange(ready) != ready) notice_ = true;
}

// A write the line did not take: the carrier may stand as it was, so it is
// switched off (and unshifted) as soon as the line takes bytes again.
void ExciterLink::markPendingLocked() {
    offPending_ = true;
    unshiftPending_ = unshiftPending_ || shiftMayBeSet_;
    carrierMayBeOn_ = true;
    updateReadyLocked();
    pendingChanged_.notify_all();
}

void ExciterLink::dropQueueLocked() {
    queue_.clear();
    lastDone_ = lastQueued_;
    turnChanged_.notify_all();
}

serial::WriteStatus ExciterLink::writeUnlocked(std::string_view text) {
    MutexUnlock unlocked(mutex_);
    return port_->write(text);
}

void ExciterLink::noteWrittenLocked(std::string_view text, serial::WriteStatus status) {
    const std::optional<bool> shift = setsNonZeroShift(text);
    // A command the line may have taken in part counts as in force.
    if (shift && *shift) shiftMayBeSet_ = true;
    if (keysCarrier(text)) carrierMayBeOn_ = true;
    switch (status) {
        case serial::WriteStatus::ok:
            if (shift && !*shift) shiftMayBeSet_ = false;
            if (text == exciter::carrierOffCommand) carrierMayBeOn_ = false;
            break;
        case serial::WriteStatus::lost:
            markPendingLocked();
            break;
        case serial::WriteStatus::deviceGone:
        case serial::WriteStatus::notOpen:
            break;
    }
}

// Each command is decided under the lock and written outside it. A line that
// does not take one drops what is queued behind it (each would wait its own
// timeout in vain); the carrier-off it leaves pending goes first once the
// line takes bytes again.
void ExciterLink::drainLocked() {
    for (;;) {
        if (!open_) return dropQueueLocked();
        enum class What { pendingOff, pendingUnshift, unshiftFirst, queued } what;
        std::string text;
        if (offPending_) {
            what = What::pendingOff;
            text = exciter::carrierOffCommand;
        } else if (unshiftPending_) {
            what = What::pendingUnshift;
            text = exciter::unshiftedCommand;
        } else if (queue_.empty()) {
            return;
        } else if (queue_.front().form == Form::atBase && shiftMayBeSet_) {
            what = What::unshiftFirst;
            text = exciter::unshiftedCommand;
        } else if (queue_.front().form == Form::onlyWhenShifted && !shiftMayBeSet_) {
            lastDone_ = queue_.front().number;
            queue_.pop_front();
            turnChanged_.notify_all();
            continue;
        } else {
            what = What::queued;
            text = queue_.front().text;
        }
        const serial::WriteStatus status = writeUnlocked(text);
        if (status == serial::WriteStatus::deviceGone || status == serial::WriteStatus::notOpen) {
            open_ = false;  // nothing can reach a device that is gone
            offPending_ = unshiftPending_ = false;
            if (status == serial::WriteStatus::deviceGone) {
                MutexUnlock unlocked(mutex_);
                port_->close();
            }
            updateReadyLocked();
            return dropQueueLocked();
        }
        const bool taken = status == serial::WriteStatus::ok;
        if (what == What::pendingOff) offPending_ = false;
        if (what == What::pendingUnshift) unshiftPending_ = false;
        noteWrittenLocked(text, status);
        if (what == What::pendingUnshift && !taken) {
            unshiftPending_ = true;  // the "X" that this loss pends again was taken already
            offPending_ = false;
        }
        if (what == What::queued) {
            lastDone_ = queue_.front().number;
            queue_.pop_front();
            turnChanged_.notify_all();
        }
        updateReadyLocked();
        if (!taken) return dropQueueLocked();
    }
}

void ExciterLink::send(std::initializer_list<std::pair<std::string_view, Form>> commands, Wait wait) {
    MutexLock lock(mutex_);
    if (!open_) return;
    for (const auto& [text, form] : commands) queue_.push_back({std::string(text), form, ++lastQueued_});
    const std::uint64_t last = lastQueued_;
    if (writing_) {
        // The one writing now writes these too, in their turn.
        if (wait == Wait::queueAndGo) return;
        turnChanged_.wait(lock.unique(), [&]() REQUIRES(mutex_) { return lastDone_ >= last || !writing_; });
        if (lastDone_ >= last) return;
    }
    writing_ = true;
    drainLocked();
    giveTurn();
}

void ExciterLink::sendCommand(std::string_view text, Wait wait) { send({{text, Form::plain}}, wait); }

void ExciterLink::sendAtBase(std::string_view text, Wait wait) { send({{text, Form::atBase}}, wait); }

void ExciterLink::sendCarrierOff(Wait wait) {
    // Whether "A00" follows is decided as the "X" goes out, after what is queued before it.
    send({{exciter::carrierOffCommand, Form::plain}, {exciter::unshiftedCommand, Form::onlyWhenShifted}}, wait);
}

bool ExciterLink::closeLink() {
    MutexLock lock(mutex_);
    takeTurn(lock);
    dropQueueLocked();
    bool delivered = !carrierMayBeOn_;
    if (open_) {
        // The carrier goes off on this line before it closes. On a stalled
        // line what it still holds is dropped first: keying that went out
        // after the end would leave the exciter keyed.
        delivered = false;
        for (int attempt = 0; attempt < closeAttempts && open_ && !delivered; ++attempt) {
            if (pendingLocked() || attempt > 0) {
                MutexUnlock unlocked(mutex_);
                port_->flushOutput();
            }
            offPending_ = false;
            const bool unshift = shiftMayBeSet_ || unshiftPending_;
            unshiftPending_ = false;
            const serial::WriteStatus off = writeUnlocked(exciter::carrierOffCommand);
            noteWrittenLocked(exciter::carrierOffCommand, off);
            delivered = off == serial::WriteStatus::ok;
            if (off == serial::WriteStatus::deviceGone) open_ = false;
            if (delivered && unshift) noteWrittenLocked(exciter::unshiftedCommand, writeUnlocked(exciter::unshiftedCommand));
        }
    }
    lock.unlock();
    std::this_thread::sleep_for(closeWait_);
    if (port_->isOpen()) {
        port_->discardInput();
        port_->close();
    }
    lock.lock();
    open_ = false;
    offPending_ = unshiftPending_ = false;
    if (delivered) carrierMayBeOn_ = false;
    updateReadyLocked();
    giveTurn();
    return delivered;
}

bool ExciterLink::isOpen() const {
    MutexLock lock(mutex_);
    return open_;
}

std::string ExciterLink::statusText() const {
    MutexLock lock(mutex_);
    if (!open_) return commsFailureText;
    if (pendingLocked()) return lineStalledText;
    return connected_;
}

// The pending carrier-off, tried again as the line allows: each try waits
// for room up to the port's write timeout, and tries start a period apart,
// so a line that refuses at once is not hammered. The turn is waited for
// like any writer's; commands queued meanwhile follow the carrier-off.
void ExciterLink::retryLoop() {
    MutexLock lock(mutex_);
    for (;;) {
        pendingChanged_.wait(lock.unique(),
                             [&]() REQUIRES(mutex_) { return stopRetry_ || (pendingLocked() && open_ && !writing_); });
        if (stopRetry_) return;
        const auto began = std::chrono::steady_clock::now();
        writing_ = true;
        drainLocked();
        const bool cleared = !pendingLocked();
        giveTurn();
        pendingChanged_.notify_all();
        if (cleared) {
            std::function<void()> listener = onUnstalled_;
            lock.unlock();
            if (listener) listener();
            lock.lock();
            continue;
        }
        pendingChanged_.wait_until(lock.unique(), began + retryPeriod, [&]() REQUIRES(mutex_) { return stopRetry_; });
    }
}

}  // namespace pelmar
