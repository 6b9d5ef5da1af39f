// SPDX-License-Identifier: GPL-3.0-or-later
// Windows implementation of SerialPort: a COM port opened exclusively through
// \\.\COMn (so COM10 and above open), 8N1 through its DCB, every operation
// overlapped so that a write is bounded and a wait for received bytes can sit
// beside the console's input in one WaitForMultipleObjects.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "serial/serial_port.h"

namespace serial {

struct SerialPort::Win32Port {
    HANDLE port = INVALID_HANDLE_VALUE;
    HANDLE ioEvent = nullptr;        // writes and reads, one at a time under the lock
    OVERLAPPED receive{};            // the wait for received bytes (WaitCommEvent)
    DWORD receiveMask = 0;
    bool receiveArmed = false;
};

namespace {

using Clock = std::chrono::steady_clock;

// What a port's operations fail with once its device has gone (an adapter
// unplugged): the port is then closed and said to be gone.
bool deviceGoneError(DWORD error) {
    switch (error) {
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_INVALID_HANDLE:
        case ERROR_GEN_FAILURE:
        case ERROR_ACCESS_DENIED:
        case ERROR_FILE_NOT_FOUND:
            return true;
        default:
            return false;
    }
}

std::wstring widened(const std::string& text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> comPort(std::string_view digits) {
    if (!allDigits(digits) || digits.size() > 6) return std::nullopt;
    const long number = std::stol(std::string(digits));
    if (number < 1) return std::nullopt;
    return "\\\\.\\COM" + std::to_string(number);
}

DWORD clampedMilliseconds(std::chrono::milliseconds ms) {
    return static_cast<DWORD>(std::clamp<long long>(ms.count(), 0, 60000));
}

bool applyTimeouts(HANDLE port, std::chrono::milliseconds writeTimeout) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;   // with both totals 0: a read returns at once
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = clampedMilliseconds(writeTimeout);
    return ::SetCommTimeouts(port, &timeouts) != 0;
}

// Runs one overlapped read or write to its end: the driver's write timeout
// bounds a write; the wait here is a backstop a little beyond it.
bool finishOverlapped(HANDLE port, OVERLAPPED& ov, BOOL started, DWORD& done, DWORD backstopMs, DWORD& error) {
    error = ERROR_SUCCESS;
    if (!started) {
        error = ::GetLastError();
        if (error != ERROR_IO_PENDING) return false;
        error = ERROR_SUCCESS;
        if (::WaitForSingleObject(ov.hEvent, backstopMs) != WAIT_OBJECT_0) {
            ::CancelIoEx(port, &ov);
            ::GetOverlappedResult(port, &ov, &done, TRUE);
            error = ERROR_OPERATION_ABORTED;
            return false;
        }
    }
    if (!::GetOverlappedResult(port, &ov, &done, FALSE)) {
        error = ::GetLastError();
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> devicePathForPortField(std::string_view field) {
    if (field.find('\0') != std::string_view::npos) return std::nullopt;
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (field.substr(0, 4) == "\\\\.\\" && field.size() > 4) return std::string(field);
    if (field.size() > 3 && std::toupper(static_cast<unsigned char>(field[0])) == 'C' &&
        std::toupper(static_cast<unsigned char>(field[1])) == 'O' &&
        std::toupper(static_cast<unsigned char>(field[2])) == 'M')
        return comPort(field.substr(3));
    return comPort(field);
}

// No device numbers on Windows: a COM port is whatever the driver says it is.
std::optional<OpenStatus> refusedDevice(unsigned, unsigned) { return std::nullopt; }

const char* describe(OpenStatus status) {
    switch (status) {
        case OpenStatus::ok: return "open";
        case OpenStatus::badName: return "the port field names no serial port (a number N or COMN is the port COMN)";
        case OpenStatus::notFound: return "no such COM port";
        case OpenStatus::notATerminal: return "not a serial port";
        case OpenStatus::ownTerminal: return "this program's own console, not a serial port to the exciter";
        case OpenStatus::ptyMultiplexer: return "not a serial port";
        case OpenStatus::kernelConsole: return "not a serial port";
        case OpenStatus::inUse: return "the port is in use by another program";
        case OpenStatus::accessDenied: return "access to the port is denied";
        case OpenStatus::alreadyOpen: return "a port is already open";
        case OpenStatus::otherDevice: return "another device than the one opened before is there now";
        case OpenStatus::failed: return "the port cannot be opened";
    }
    return "the port cannot be opened";
}

SerialPort::~SerialPort() { close(defaultCloseDrain); }

OpenStatus SerialPort::openPortField(std::string_view portField) {
    auto path = devicePathForPortField(portField);
    if (!path) return OpenStatus::badName;
    return open(*path);
}

OpenStatus SerialPort::open(const std::string& devicePath) {
    std::lock_guard lock(mutex_);
    if (win32_) return OpenStatus::alreadyOpen;
    if (devicePath.empty() || devicePath.find('\0') != std::string::npos) return OpenStatus::badName;
    // No sharing: a COM port is one program's, and a second open is refused.
    HANDLE port = ::CreateFileW(widened(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        switch (::GetLastError()) {
            case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_BAD_NETPATH: return OpenStatus::notFound;
            // A COM port held by another program answers "access denied".
            case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_BUSY: return OpenStatus::inUse;
            case ERROR_INVALID_NAME: return OpenStatus::badName;
            default: return OpenStatus::failed;
        }
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetFileType(port) != FILE_TYPE_CHAR || !::GetCommState(port, &dcb)) {
        ::CloseHandle(port);
        return OpenStatus::notATerminal;
    }
    auto* native = new Win32Port;
    native->port = port;
    native->ioEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    native->receive.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!native->ioEvent || !native->receive.hEvent || !::SetupComm(port, 4096, 4096) ||
        !::SetCommMask(port, EV_RXCHAR) || !applyTimeouts(port, defaultWriteTimeout)) {
        if (native->ioEvent) ::CloseHandle(native->ioEvent);
        if (native->receive.hEvent) ::CloseHandle(native->receive.hEvent);
        ::CloseHandle(port);
        delete native;
        return OpenStatus::failed;
    }
    ::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    win32_ = native;
    path_ = devicePath;
    dsrFlow_ = false;
    ctsFlow_ = false;
    gone_ = false;
    baud_ = dcb.BaudRate;
    writeTimeout_ = defaultWriteTimeout;
    return OpenStatus::ok;
}

bool SerialPort::isOpen() const {
    std::lock_guard lock(mutex_);
    return win32_ != nullptr;
}

bool SerialPort::deviceGone() const {
    std::lock_guard lock(mutex_);
    return gone_;
}

int SerialPort::fileDescriptor() const { return -1; }

void* SerialPort::armReceiveEvent() {
    std::lock_guard lock(mutex_);
    if (!win32_) return nullptr;
    Win32Port& n = *win32_;
    if (n.receiveArmed) {
        if (::WaitForSingleObject(n.receive.hEvent, 0) != WAIT_OBJECT_0) return n.receive.hEvent;
        DWORD ignored = 0;
        ::GetOverlappedResult(n.port, &n.receive, &ignored, FALSE);
        n.receiveArmed = false;
    }
    ::ResetEvent(n.receive.hEvent);
    if (::WaitCommEvent(n.port, &n.receiveMask, &n.receive)) {
        ::SetEvent(n.receive.hEvent);   // a byte came while it armed
    } else if (::GetLastError() == ERROR_IO_PENDING) {
        n.receiveArmed = true;
    } else {
        ::SetEvent(n.receive.hEvent);   // a failing port wakes the waiter, who finds out why
    }
    return n.receive.hEvent;
}

bool SerialPort::setBaudRate(std::int64_t baud) {
    std::lock_guard lock(mutex_);
    if (!win32_ || baud <= 0 || baud > 0x7fffffff) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(win32_->port, &dcb)) return false;
    dcb.BaudRate = static_cast<DWORD>(baud);
    if (!::SetCommState(win32_->port, &dcb)) return false;
    DCB check{};
    check.DCBlength = sizeof check;
    if (!::GetCommState(win32_->port, &check) || check.BaudRate != static_cast<DWORD>(baud)) return false;
    baud_ = baud;
    return true;
}

bool SerialPort::setRaw8N1() {
    std::lock_guard lock(mutex_);
    if (!win32_) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(win32_->port, &dcb)) return false;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;   // a framing error must not stall every later write
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutxCtsFlow = ctsFlow_ ? TRUE : FALSE;
    dcb.fOutxDsrFlow = dsrFlow_ ? TRUE : FALSE;
    return ::SetCommState(win32_->port, &dcb) != 0;
}

bool SerialPort::setCtsFlowControl(bool on) {
    std::lock_guard lock(mutex_);
    if (!win32_) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(win32_->port, &dcb)) return false;
    dcb.fOutxCtsFlow = on ? TRUE : FALSE;
    if (!::SetCommState(win32_->port, &dcb)) return false;
    ctsFlow_ = on;
    return true;
}

bool SerialPort::setDsrFlowControl(bool on) {
    std::lock_guard lock(mutex_);
    if (!win32_) return false;
    // The driver holds output while DSR is low; the write timeout bounds it.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(win32_->port, &dcb)) return false;
    dcb.fOutxDsrFlow = on ? TRUE : FALSE;
    if (!::SetCommState(win32_->port, &dcb)) return false;
    dsrFlow_ = on;
    return true;
}

void SerialPort::setWriteTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex_);
    writeTimeout_ = std::min(timeout, defaultWriteTimeout);
    if (win32_) applyTimeouts(win32_->port, writeTimeout_);
}

bool SerialPort::waitForDsr(Clock::time_point) { return true; }   // the driver's part here

void SerialPort::flushOutput() {
    std::lock_guard lock(mutex_);
    if (win32_) ::PurgeComm(win32_->port, PURGE_TXABORT | PURGE_TXCLEAR);
}

// Windows gives a COM port no device numbers: the port's name is what tells
// it, whatever adapter the driver puts behind it.
std::optional<DeviceIdentity> deviceIdentityAt(std::string_view portField) {
    const std::optional<std::string> path = devicePathForPortField(portField);
    if (!path) return std::nullopt;
    return DeviceIdentity{*path, {}};
}

DeviceIdentity SerialPort::identity() const {
    std::lock_guard lock(mutex_);
    if (!win32_) return {};
    return {path_, {}};
}

bool SerialPort::waitForDrain(Clock::time_point deadline) {
    // Sleeps about one character time per queued byte between checks.
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(win32_->port, &errors, &status) || status.cbOutQue == 0) return true;
        if (Clock::now() >= deadline) return false;
        auto perByte = std::chrono::microseconds(10'000'000 / std::max<std::int64_t>(baud_, 1));
        auto pause = std::clamp<Clock::duration>(perByte * status.cbOutQue, std::chrono::milliseconds(2),
                                                 std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    }
}

WriteStatus SerialPort::markGone() {
    gone_ = true;
    closeLocked(std::chrono::milliseconds(0));
    return WriteStatus::deviceGone;
}

WriteStatus SerialPort::write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (!win32_) return WriteStatus::notOpen;
    if (bytes.empty()) return WriteStatus::ok;
    Win32Port& n = *win32_;
    OVERLAPPED ov{};
    ov.hEvent = n.ioEvent;
    ::ResetEvent(n.ioEvent);
    DWORD done = 0, error = 0;
    const BOOL started = ::WriteFile(n.port, bytes.data(), static_cast<DWORD>(bytes.size()), &done, &ov);
    const DWORD backstop = clampedMilliseconds(writeTimeout_) + 1000;
    if (!finishOverlapped(n.port, ov, started, done, backstop, error))
        return deviceGoneError(error) ? markGone() : WriteStatus::lost;
    if (done < bytes.size()) {
        // Held off past the timeout: what is left must not go out late.
        ::PurgeComm(n.port, PURGE_TXABORT | PURGE_TXCLEAR);
        return WriteStatus::lost;
    }
    return WriteStatus::ok;
}

std::size_t SerialPort::bytesWaiting() {
    std::lock_guard lock(mutex_);
    if (!win32_) return 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(win32_->port, &errors, &status)) {
        if (deviceGoneError(::GetLastError())) markGone();
        return 0;
    }
    return status.cbInQue;
}

std::string SerialPort::readAvailable(std::size_t maxBytes) {
    std::lock_guard lock(mutex_);
    std::string data;
    if (!win32_ || maxBytes == 0) return data;
    Win32Port& n = *win32_;
    data.resize(std::min<std::size_t>(maxBytes, 1 << 20));
    OVERLAPPED ov{};
    ov.hEvent = n.ioEvent;
    ::ResetEvent(n.ioEvent);
    DWORD done = 0, error = 0;
    const BOOL started = ::ReadFile(n.port, data.data(), static_cast<DWORD>(data.size()), &done, &ov);
    if (!finishOverlapped(n.port, ov, started, done, 1000, error)) {
        if (deviceGoneError(error)) markGone();
        done = 0;
    }
    data.resize(done);
    return data;
}

void SerialPort::discardInput() {
    std::lock_guard lock(mutex_);
    if (!win32_) return;
    ::PurgeComm(win32_->port, PURGE_RXABORT | PURGE_RXCLEAR);
}

void SerialPort::close(std::chrono::milliseconds drain) {
    std::lock_guard lock(mutex_);
    closeLocked(drain);
}

void SerialPort::closeLocked(std::chrono::milliseconds drain) {
    if (!win32_) return;
    Win32Port* n = win32_;
    // What is queued gets the drain's time to leave; only what is still held
    // then (a line held off) is dropped, and what came in is discarded.
    if (!waitForDrain(Clock::now() + drain)) ::PurgeComm(n->port, PURGE_TXABORT | PURGE_TXCLEAR);
    ::SetCommMask(n->port, 0);   // ends a wait for received bytes that is still out
    if (n->receiveArmed) {
        DWORD ignored = 0;
        ::CancelIoEx(n->port, &n->receive);
        ::GetOverlappedResult(n->port, &n->receive, &ignored, TRUE);
    }
    ::PurgeComm(n->port, PURGE_RXABORT | PURGE_RXCLEAR);
    ::CloseHandle(n->port);
    ::CloseHandle(n->ioEvent);
    ::CloseHandle(n->receive.hEvent);
    delete n;
    win32_ = nullptr;
    path_.clear();
}

}  // namespace serial
