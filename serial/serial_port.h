// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port to the exciter: a real termios device or a Windows COM port,
// opened exclusively, written one whole command per call with a bounded wait.
// serial_port_posix.cpp and serial_port_win32.cpp are the only places in the
// project that talk to a port; both controllers and the tests use it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace serial {

// The setup file's port field: a number N names /dev/ttyS(N-1); a field that
// starts with "/" is a path used as it stands; anything else, and a field
// holding a NUL (which would cut the path short), names nothing. On Windows
// a number N, or "COMN", names \\.\COMN, and a "\\.\" path stands as it is.
std::optional<std::string> devicePathForPortField(std::string_view portField);

enum class OpenStatus {
    ok,
    badName,       // the port field names no device
    notFound,      // no such file
    notATerminal,  // exists, but is not a serial device
    ownTerminal,   // the terminal this program runs in (/dev/tty, or the one on standard input)
    ptyMultiplexer,  // /dev/ptmx: opening it makes a new pseudo-terminal, no exciter
    kernelConsole, // the system console, a virtual console or its screen memory
    inUse,         // another program holds it
    accessDenied,
    alreadyOpen,   // this port object already holds a device
    failed,
    otherDevice,   // opened, but not the device this port was before (a re-connect refuses it)
};
const char* describe(OpenStatus status);

// A character device that is never the exciter's port, whatever name it is
// reached by, told by its device numbers: /dev/tty, /dev/ptmx and the
// kernel's consoles. Nothing for any other device.
std::optional<OpenStatus> refusedDevice(unsigned major, unsigned minor);

// What tells one device from another behind the same name: its device
// number and, for a USB adapter, the serial number the adapter reports. A
// port that comes back as another device is not the exciter it keyed.
struct DeviceIdentity {
    std::string number;     // "188:0"; empty when nothing is open
    std::string usbSerial;  // empty when the device reports none
    bool operator==(const DeviceIdentity&) const = default;
};
// One adapter with a serial number is itself under whatever number it comes
// back as; without one, the device number is all that tells.
bool sameDevice(const DeviceIdentity& a, const DeviceIdentity& b);
// The identity of the device a port field names, read without opening it;
// none when it names no character device.
std::optional<DeviceIdentity> deviceIdentityAt(std::string_view portField);
// "device 188:0, USB serial A10K3F2C", for messages.
std::string describe(const DeviceIdentity& identity);

// The serial number of the USB device a character device hangs from, read
// from the system's device tree (`sysfsRoot` for tests); empty when it is
// no USB device or reports none.
std::string usbSerialNumber(unsigned major, unsigned minor, const std::string& sysfsRoot = "/sys");

enum class WriteStatus {
    ok,
    notOpen,      // nothing was written
    lost,         // the line held the command off past the bounded wait
    deviceGone,   // the device went away (unplugged adapter, hang-up); the port closed itself
};

class SerialPort {
public:
    static constexpr std::chrono::milliseconds defaultWriteTimeout{1000};
    // How long a close waits for the commands already written to leave.
    static constexpr std::chrono::milliseconds defaultCloseDrain{1000};

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    OpenStatus openPortField(std::string_view portField);
    OpenStatus open(const std::string& devicePath);
    bool isOpen() const;
    // True once a write or read found the device gone; the port is then closed.
    bool deviceGone() const;
    const std::string& devicePath() const { return path_; }

    // Each setting is applied on its own; false means the driver refused it
    // and the line keeps its previous value.
    bool setBaudRate(std::int64_t baud);   // standard rates, or any the driver takes
    bool setRaw8N1();                      // 8 data bits, no parity, 1 stop bit, raw
    bool setCtsFlowControl(bool on);       // output waits for CTS (in the driver)
    bool setDsrFlowControl(bool on);       // output waits for DSR where the device reports it
    void setWriteTimeout(std::chrono::milliseconds timeout);

    // Writes all of `bytes` as one command: never split by another thread's
    // writes, never blocking past the write timeout.
    WriteStatus write(std::string_view bytes);

    std::size_t bytesWaiting();
    std::string readAvailable(std::size_t maxBytes = 4096);
    void discardInput();
    // Drops what was written but has not left yet: for an end on a stalled
    // line, so nothing keyed before the stall goes out after it.
    void flushOutput();
    // Of the device open now; empty when none is.
    DeviceIdentity identity() const;

    // Lets pending output drain for at most `drain`, then closes. Only what is
    // still queued after that (a line held off) is dropped, so the last
    // command written, a carrier-off above all, is never thrown away on its
    // way out. The destructor closes the same way.
    void close(std::chrono::milliseconds drain = defaultCloseDrain);

    // For poll(): the descriptor, or -1 when closed. Do not read or write it.
    int fileDescriptor() const;
    // Windows, for WaitForMultipleObjects: an event (a HANDLE) that is set once a
    // byte arrives after this call, or at once when one arrives while it arms;
    // null when closed. Ask bytesWaiting() after arming it, before waiting.
    void* armReceiveEvent();

private:
    bool waitForDsr(std::chrono::steady_clock::time_point deadline);
    bool waitForDrain(std::chrono::steady_clock::time_point deadline);
    WriteStatus markGone();
    void closeLocked(std::chrono::milliseconds drain);

    mutable std::mutex mutex_;
    int fd_ = -1;
    // Windows: the open port (its handle and overlapped waits), defined in
    // serial_port_win32.cpp; null when closed, and always on POSIX.
    struct Win32Port;
    Win32Port* win32_ = nullptr;
    std::string path_;
    bool dsrFlow_ = false;
    bool ctsFlow_ = false;
    bool gone_ = false;
    std::int64_t baud_ = 9600;
    std::chrono::milliseconds writeTimeout_ = defaultWriteTimeout;
};

// A pseudo-terminal pair with both ends open and the slave raw: the test
// fixture and the virtual exciter stand behind its master as the device.
struct PseudoTerminal {
    int masterFd = -1;
    int slaveFd = -1;      // kept open so the master never sees a hang-up
    std::string slavePath;
};
std::optional<PseudoTerminal> openPseudoTerminal(std::string* error = nullptr);
void closePseudoTerminal(PseudoTerminal& pty);

}  // namespace serial
