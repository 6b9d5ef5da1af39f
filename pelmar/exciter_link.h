// The serial link to the exciter: opens the port named in the setup file,
// applies the line settings one by one, writes each command as one write and
// closes with the one-second grace. The port sits behind LinkPort, a few
// methods over serial::SerialPort, so tests can also stand a fake in.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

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
    virtual void close() = 0;
};

std::unique_ptr<LinkPort> makeSerialLinkPort();

inline constexpr const char* commsFailureText = "Comms failure!";
inline constexpr const char* reconnectFailureText = "Failure to start communications or port already open";

// "Connected to COM" + the port number; a port given as a path names the path.
std::string connectedText(const std::string& portName);

class ExciterLink {
public:
    static constexpr std::chrono::milliseconds defaultCloseWait{1000};

    explicit ExciterLink(std::unique_ptr<LinkPort> port = makeSerialLinkPort(),
                         std::chrono::milliseconds closeWait = defaultCloseWait);

    // Opens and configures the port; returns the text for the comms label.
    std::string openLink(const std::string& portName, std::int32_t baudRate);
    // The same open for a re-connect: true when the port is now open and configured.
    bool reconnect(const std::string& portName, std::int32_t baudRate);
    // One write of exactly `text`; dropped when no port is open or the line holds it off.
    void sendCommand(std::string_view text);
    // Waits, discards what the exciter sent, closes. Takes the wait even with no port.
    void closeLink();

    bool isOpen() const;
    // How the last open (or re-connect) went.
    serial::OpenStatus lastOpenStatus() const { return lastOpen_.load(); }
    // True once after a write found the device gone (the link has closed itself).
    bool takeLossNotice() { return lossNotice_.exchange(false); }

private:
    bool openAndConfigure(const std::string& portName, std::int32_t baudRate);

    mutable std::mutex mutex_;
    std::unique_ptr<LinkPort> port_;
    std::chrono::milliseconds closeWait_;
    std::atomic<bool> lossNotice_{false};
    std::atomic<serial::OpenStatus> lastOpen_{serial::OpenStatus::ok};
};

}  // namespace pelmar
