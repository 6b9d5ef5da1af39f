// SPDX-License-Identifier: GPL-3.0-or-later
// The serial link to the exciter: opens the port named in the setup file,
// applies the line settings one by one and switches the carrier off, writes
// each command as one write in the order given, and closes with the carrier
// switched off and the one-second grace. A carrier-off that a stalled line did
// not take stays pending until the line takes it. No lock is held while the
// line is written: a caller never waits on another's write to read the state.
// The port sits behind LinkPort, a few methods over serial::SerialPort, so
// tests can also stand a fake in.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <thread>

#include "engine/thread_annotations.h"
#include "serial/serial_port.h"

namespace pelmar {

class LinkPort {
public:
    virtual ~LinkPort() = default;
    virtual serial::OpenStatus open(std::string_view portField) = 0;
    virtual bool isOpen() const = 0;
    virtual bool setBaudRate(std::int64_t baud) = 0;
    virtual bool setRaw8N1() = 0;
    virtual bool setCtsFlowControl(bool on) = 0;
    virtual bool setDsrFlowControl(bool on) = 0;
    virtual serial::WriteStatus write(std::string_view bytes) = 0;
    virtual void discardInput() = 0;
    virtual void close() = 0;  // lets what was written drain (a bounded wait) first
    virtual void flushOutput() {}  // drops what was written and has not left
    virtual serial::DeviceIdentity identity() const { return {}; }  // of the device open now
    // Of the device `portField` names, without opening it; none when not known.
    virtual std::optional<serial::DeviceIdentity> identityAt(std::string_view) const { return std::nullopt; }
};

std::unique_ptr<LinkPort> makeSerialLinkPort();

inline constexpr const char* commsFailureText = "Comms failure!";
inline constexpr const char* reconnectFailureText = "Failure to start communications or port already open";
inline constexpr const char* lineStalledText = "Line stalled: carrier-off pending";
inline constexpr const char* carrierOffNotDeliveredText = "carrier-off not delivered: the exciter may still be keyed";
// The exit status of a program that ended so: the operator must look at the transmitter.
inline constexpr int carrierOffNotDeliveredStatus = 3;

// "Connected to COM" + the port number; a port given as a path names the path.
std::string connectedText(const std::string& portName);

class ExciterLink {
public:
    static constexpr std::chrono::milliseconds defaultCloseWait{1000};
    // A pending carrier-off is tried again no sooner than this after the last try began
    // (each try itself waits up to the port's write timeout for the line to take it).
    static constexpr std::chrono::milliseconds retryPeriod{1000};
    // How often the carrier-off is tried before a close gives up on a stalled line.
    static constexpr int closeAttempts = 2;

    explicit ExciterLink(std::unique_ptr<LinkPort> port = makeSerialLinkPort(),
                         std::chrono::milliseconds closeWait = defaultCloseWait);
    ~ExciterLink();
    ExciterLink(const ExciterLink&) = delete;
    ExciterLink& operator=(const ExciterLink&) = delete;

    // Opens and configures the port, then writes "X" and "A00": whatever a
    // crash or a lost line left keyed is off. Returns the text for the comms label.
    std::string openLink(const std::string& portName, std::int32_t baudRate) EXCLUDES(mutex_);
    // The same open for a re-connect: true when the port is now open and
    // configured. A device other than the one the last open found is closed
    // again (lastOpenStatus() says otherDevice): nothing is keyed into it.
    bool reconnect(const std::string& portName, std::int32_t baudRate) EXCLUDES(mutex_);

    // How a write waits when another thread is writing: the keying waits for
    // its own command to be on the line (its timing counts from there); the
    // dialog leaves its command queued behind and goes on.
    enum class Wait { forOwnWrite, queueAndGo };
    // One write of exactly `text`; dropped when no port is open. While a
    // carrier-off is pending it goes first, and nothing else goes before it.
    void sendCommand(std::string_view text, Wait wait = Wait::queueAndGo) EXCLUDES(mutex_);
    // For a carrier meant at the base frequency ("T" in ASK and FSK, Carrier
    // ON): "A00" first when a shift other than 0 may be in force.
    void sendAtBase(std::string_view text, Wait wait = Wait::queueAndGo) EXCLUDES(mutex_);
    // "X", and "A00" when a shift other than 0 may be in force: how the
    // dialog ends a carrier or a frame, so nothing keyed later starts shifted.
    void sendCarrierOff(Wait wait = Wait::queueAndGo) EXCLUDES(mutex_);
    // Drops what is queued, switches the carrier off ("X", and "A00" when a
    // shift may be in force; on a stalled line what it holds is flushed and
    // the "X" tried once more), waits the grace, discards what the exciter
    // sent and closes. Takes the grace even with no port. False when the
    // carrier may still be on: the "X" did not reach the line, or the device
    // went away with the carrier keyed.
    bool closeLink() EXCLUDES(mutex_);

    bool isOpen() const EXCLUDES(mutex_);
    // How the last open (or re-connect) went.
    serial::OpenStatus lastOpenStatus() const { return lastOpen_.load(); }
    // Open and no carrier-off pending: what the keying may go on with. No lock taken.
    bool ready() const { return ready_.load(); }
    // For the comms label: connected, stalled, or failed.
    std::string statusText() const EXCLUDES(mutex_);
    // True once after the state changed (opened, lost, stalled, unstalled).
    bool takeStateNotice() { return notice_.exchange(false); }
    // Once for each other device a re-connect found: what it is and what is awaited.
    std::optional<std::string> takeOtherDeviceNotice() EXCLUDES(mutex_);
    // Runs on the link's own thread once a pending carrier-off went out; no lock held.
    void setOnUnstalled(std::function<void()> listener) EXCLUDES(mutex_);
    void stopRetrying() EXCLUDES(mutex_);  // before what the listener reaches goes away

private:
    enum class Form {
        plain,
        atBase,          // "A00" first when a shift may be in force
        onlyWhenShifted, // an "A00" written only when a shift may be in force
    };
    struct Queued {
        std::string text;
        Form form = Form::plain;
        std::uint64_t number = 0;
    };
    bool openAndConfigure(const std::string& portName, std::int32_t baudRate, bool onlySameDevice) EXCLUDES(mutex_);
    void send(std::initializer_list<std::pair<std::string_view, Form>> commands, Wait wait) EXCLUDES(mutex_);
    // The port is used by one thread at a time, the one holding the turn,
    // and with the lock released across each call that may block.
    void takeTurn(MutexLock& lock) REQUIRES(mutex_);
    void giveTurn() REQUIRES(mutex_);
    // With the turn: writes the pending carrier-off, then what is queued, in order.
    void drainLocked() REQUIRES(mutex_);
    serial::WriteStatus writeUnlocked(std::string_view text) REQUIRES(mutex_);
    void noteWrittenLocked(std::string_view text, serial::WriteStatus status) REQUIRES(mutex_);
    void dropQueueLocked() REQUIRES(mutex_);
    void markPendingLocked() REQUIRES(mutex_);
    void updateReadyLocked() REQUIRES(mutex_);
    bool pendingLocked() const REQUIRES(mutex_) { return offPending_ || unshiftPending_; }
    void retryLoop() EXCLUDES(mutex_);

    mutable Mutex mutex_;
    std::condition_variable pendingChanged_;
    std::condition_variable turnChanged_;  // the turn given back, or a queued command done
    // Used by the thread holding the turn (writing_), with the lock let go.
    const std::unique_ptr<LinkPort> port_;
    const std::chrono::milliseconds closeWait_;
    std::string connected_ GUARDED_BY(mutex_);
    bool open_ GUARDED_BY(mutex_) = false;
    bool writing_ GUARDED_BY(mutex_) = false;  // a thread holds the turn
    std::deque<Queued> queue_ GUARDED_BY(mutex_);
    std::uint64_t lastQueued_ GUARDED_BY(mutex_) = 0;
    std::uint64_t lastDone_ GUARDED_BY(mutex_) = 0;
    bool shiftMayBeSet_ GUARDED_BY(mutex_) = false;
    bool carrierMayBeOn_ GUARDED_BY(mutex_) = false;  // keyed since the last carrier-off the line took
    bool offPending_ GUARDED_BY(mutex_) = false;
    bool unshiftPending_ GUARDED_BY(mutex_) = false;
    bool stopRetry_ GUARDED_BY(mutex_) = false;
    std::optional<serial::DeviceIdentity> device_ GUARDED_BY(mutex_);  // what the last open found
    std::optional<serial::DeviceIdentity> otherShown_ GUARDED_BY(mutex_);
    std::optional<std::string> otherNotice_ GUARDED_BY(mutex_);
    std::function<void()> onUnstalled_ GUARDED_BY(mutex_);
    std::atomic<bool> ready_{false};
    std::atomic<bool> notice_{false};
    std::thread retry_;
    std::atomic<serial::OpenStatus> lastOpen_{serial::OpenStatus::ok};
};

}  // namespace pelmar
