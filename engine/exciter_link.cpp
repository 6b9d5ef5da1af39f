// SPDX-License-Identifier: GPL-3.0-or-later
// The link's open sequence, its single write, the pending carrier-off and its
// retries, and the close; and the LinkPort that is the real termios port.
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
        std::lock_guard lock(mutex_);
        stopRetry_ = true;
    }
    pendingChanged_.notify_all();
    if (retry_.joinable() && retry_.get_id() != std::this_thread::get_id()) retry_.join();
}

void ExciterLink::setOnUnstalled(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    onUnstalled_ = std::move(listener);
}

bool ExciterLink::openAndConfigure(const std::string& portName, std::int32_t baudRate) {
    std::lock_guard lock(mutex_);
    // Judged on the open alone; an open while the slot is taken fails and
    // leaves the connection as it was.
    lastOpen_ = port_->open(portName);
    if (lastOpen_ != serial::OpenStatus::ok) return false;
    connected_ = connectedText(portName);
    shiftMayBeSet_ = false;  // nothing is sent at the open: the exciter is taken as it stands
    offPending_ = unshiftPending_ = false;
    // Each setting on its own; one the driver refuses is skipped.
    port_->setBaudRate(baudRate);
    port_->setRaw8N1();  // 8 data bits, no parity, one stop bit
    // The two queue sizes have no counterpart here: the driver's buffers serve.
    port_->setCtsFlowControl(true);
    port_->setDsrFlowControl(true);
    updateReadyLocked();
    return true;
}

std::string ExciterLink::openLink(const std::string& portName, std::int32_t baudRate) {
    return openAndConfigure(portName, baudRate) ? connectedText(portName) : commsFailureText;
}

bool ExciterLink::reconnect(const std::string& portName, std::int32_t baudRate) {
    return openAndConfigure(portName, baudRate);
}

void ExciterLink::updateReadyLocked() {
    const bool ready = port_->isOpen() && !offPending_ && !unshiftPending_;
    if (ready_.exchange(ready) != ready) notice_ = true;
}

// A write the line did not take: the carrier may stand as it was, so it is
// switched off (and unshifted) as soon as the line takes bytes again.
void ExciterLink::markPendingLocked() {
    offPending_ = true;
    unshiftPending_ = unshiftPending_ || shiftMayBeSet_;
    updateReadyLocked();
    pendingChanged_.notify_all();
}

void ExciterLink::writeLocked(std::string_view text) {
    const serial::WriteStatus status = port_->write(text);
    const std::optional<bool> shift = setsNonZeroShift(text);
    // A shift command the line may have taken in part counts as in force.
    if (shift && *shift) shiftMayBeSet_ = true;
    switch (status) {
        case serial::WriteStatus::ok:
            if (shift && !*shift) shiftMayBeSet_ = false;
            break;
        case serial::WriteStatus::lost:
            markPendingLocked();
            break;
        case serial::WriteStatus::deviceGone:
            port_->close();
            offPending_ = unshiftPending_ = false;  // nothing can reach a device that is gone
            updateReadyLocked();
            break;
        case serial::WriteStatus::notOpen:
            updateReadyLocked();
            break;
    }
}

bool ExciterLink::flushPendingLocked() {
    if (offPending_) {
        offPending_ = false;
        writeLocked(exciter::carrierOffCommand);
        if (offPending_ || !port_->isOpen()) return false;
    }
    if (unshiftPending_) {
        unshiftPending_ = false;
        writeLocked(exciter::unshiftedCommand);
        if (offPending_ || !port_->isOpen()) {
            unshiftPending_ = true;  // the "X" that this loss pends again was taken already
            offPending_ = false;
            updateReadyLocked();
            return false;
        }
    }
    updateReadyLocked();
    return true;
}

void ExciterLink::sendCommand(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!port_->isOpen()) return;
    if (!flushPendingLocked()) return;  // the line is stalled: the carrier-off keeps its place first
    writeLocked(text);
}

void ExciterLink::sendAtBase(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!port_->isOpen()) return;
    if (!flushPendingLocked()) return;
    if (shiftMayBeSet_) {
        writeLocked(exciter::unshiftedCommand);
        if (!ready_) return;
    }
    writeLocked(text);
}

void ExciterLink::closeLink() {
    {
        std::lock_guard lock(mutex_);
        if (port_->isOpen()) {
            // The carrier goes off on this line before it closes: a pending
            // carrier-off first, then one of its own, as the line takes them.
            for (int attempt = 0; attempt < closeAttempts && port_->isOpen(); ++attempt) {
                if (!flushPendingLocked()) continue;
                writeLocked(exciter::carrierOffCommand);
                if (ready_ && shiftMayBeSet_) writeLocked(exciter::unshiftedCommand);
                if (ready_) break;
            }
        }
    }
    std::this_thread::sleep_for(closeWait_);
    std::lock_guard lock(mutex_);
    offPending_ = unshiftPending_ = false;
    if (port_->isOpen()) {
        port_->discardInput();
        port_->close();
    }
    updateReadyLocked();
}

bool ExciterLink::isOpen() const {
    std::lock_guard lock(mutex_);
    return port_->isOpen();
}

std::string ExciterLink::statusText() const {
    std::lock_guard lock(mutex_);
    if (!port_->isOpen()) return commsFailureText;
    if (offPending_ || unshiftPending_) return lineStalledText;
    return connected_;
}

// The pending carrier-off, tried again as the line allows: each try waits
// for room up to the port's write timeout, and tries start a period apart
// (with the link free for a tenth of one between them), so a line that
// refuses at once is not hammered and the dialog is not locked out.
void ExciterLink::retryLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        pendingChanged_.wait(lock, [&] { return stopRetry_ || ((offPending_ || unshiftPending_) && port_->isOpen()); });
        if (stopRetry_) return;
        const auto began = std::chrono::steady_clock::now();
        if (flushPendingLocked()) {
            std::function<void()> listener = onUnstalled_;
            lock.unlock();
            if (listener) listener();
            lock.lock();
            continue;
        }
        // A try that took its whole write timeout must still leave the link
        // free a while: the dialog's reads and writes wait on the same lock.
        const auto next = std::max(began + retryPeriod, std::chrono::steady_clock::now() + retryPeriod / 10);
        pendingChanged_.wait_until(lock, next, [&] { return stopRetry_; });
    }
}

}  // namespace pelmar
