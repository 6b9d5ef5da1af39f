// SPDX-License-Identifier: GPL-3.0-or-later
// The serial link to the exciter: opens the port named in the setup file,
// applies the line settings one by one, writes each command as one write and
// closes with the carrier switched off and the one-second grace. A carrier-off
// that a stalled line did not take stays pending until the line takes it. The
// port sits behind LinkPort, a few methods over serial::SerialPort, so tests
// can also stand a fake in.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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
};

std::unique_ptr<LinkPort> makeSerialLinkPort();

inline constexpr const char* commsFailureText = "Comms failure!";
inline constexpr const char* reconnectFailureText = "Failure to start communications or port already open";
inline constexpr const char* lineStalledText = "Line stalled: carrier-off pending";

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

    // Opens and configures the port; returns the text for the comms label.
    std::string openLink(const std::string& portName, std::int32_t baudRate);
    // The same open for a re-connect: true when the port is now open and configured.
    bool reconnect(const std::string& portName, std::int32_t baudRate);
    // One write of exactly `text`; dropped when no port is open. While a
    // carrier-off is pending it goes first, and nothing else goes before it.
    void sendCommand(std::string_view text);
    // For a carrier meant at the base frequency ("T" in ASK and FSK, Carrier
    // ON): "A00" first when a shift other than 0 may be in force.
    void sendAtBase(std::string_view text);
    // Switches the carrier off ("X", and "A00" when a shift may be in force),
    // lets it drain with a bounded wait, waits the grace, discards what the
    // exciter sent and closes. Takes the grace even with no port.
    void closeLink();

    bool isOpen() const;
    // How the last open (or re-connect) went.
    serial::OpenStatus lastOpenStatus() const { return lastOpen_.load(); }
    // Open and no carrier-off pending: what the keying may go on with. No lock taken.
    bool ready() const { return ready_.load(); }
    // For the comms label: connected, stalled, or failed.
    std::string statusText() const;
    // True once after the state changed (opened, lost, stalled, unstalled).
    bool takeStateNotice() { return notice_.exchange(false); }
    // Runs on the link's own thread once a pending carrier-off went out; no lock held.
    void setOnUnstalled(std::function<void()> listener);
    void stopRetrying();  // before what the listener reaches goes away

private:
    bool openAndConfigure(const std::string& portName, std::int32_t baudRate);
    void writeLocked(std::string_view text);
    bool flushPendingLocked();  // true when nothing is pending afterwards
    void markPendingLocked();
    void updateReadyLocked();
    void retryLoop();

    mutable std::mutex mutex_;
    std::condition_variable pendingChanged_;
    std::unique_ptr<LinkPort> port_;
    std::chrono::milliseconds closeWait_;
    std::string connected_;
    std::string lostText_ = commsFailureText;
    bool shiftMayBeSet_ = false;
    bool offPending_ = false;
    bool unshiftPending_ = false;
    bool stopRetry_ = false;
    std::function<void()> onUnstalled_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> notice_{false};
    std::thread retry_;
    std::atomic<serial::OpenStatus> lastOpen_{serial::OpenStatus::ok};
};

}  // namespace pelmar
