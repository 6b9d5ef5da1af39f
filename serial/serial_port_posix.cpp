// SPDX-License-Identifier: GPL-3.0-or-later
// termios implementation of SerialPort. Every write runs under the port's
// lock and against one deadline, so a held-off line costs the caller at most
// the write timeout and the bytes of two commands never mix.
#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "serial/custom_baud.h"

namespace serial {
namespace {

using Clock = std::chrono::steady_clock;

// Pairs a numeric rate with its termios code. The two must be kept apart because on Linux a
// speed_t constant is an encoded value: B9600 is not the number 9600.
struct StandardRate {
    std::int64_t baud;
    speed_t constant;
};

// setBaudRate searches this table by exact match. A rate missing from it, such as 250000, goes to
// setCustomBaudRate instead.
constexpr StandardRate standardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Separates errors that end the port from those that cost one operation. For these values write
// and readAvailable call markGone, which closes the descriptor; after other errors the port stays
// open.
bool deviceGoneErrno(int err) {
    return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE || err == EBADF;
}

// The cast truncates, so 250.7 ms left becomes 250 and then 251. A deadline 5 ms past gives -4,
// clamped to 0: poll must not receive a negative timeout, which would mean waiting without limit.
int millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Round up so poll never returns just before the deadline and spins.
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
}

// Device numbers fixed in the Linux device list. Major 4 holds the virtual
// consoles below minor 64 (tty0 is the one in front) and the 8250 serial
// ports from 64 on (ttyS0 is 4:64); major 7 is the consoles' screen memory
// (vcs, vcsu, vcsa); major 5 has /dev/tty, /dev/console, /dev/ptmx and
// /dev/ttyprintk, which writes into the kernel's log.
constexpr unsigned ttyMajor = 4, firstSerialMinor = 64;
constexpr unsigned consoleMemoryMajor = 7;
constexpr unsigned ttyAuxMajor = 5, controllingTtyMinor = 0, consoleMinor = 1, ptmxMinor = 2, printkMinor = 3;

// One inclusive range of minor numbers under a single major, with the status open() reports for
// it.
struct RefusedDevice {
    unsigned major;
    unsigned firstMinor, lastMinor;
    OpenStatus status;
};
// Ranges are matched on both ends: 4:63 is refused as a console, while 4:64, the first serial
// port, matches no row. The upper bound ~0u takes in every minor of major 7.
constexpr RefusedDevice refusedDevices[] = {
    {ttyMajor, 0, firstSerialMinor - 1, OpenStatus::kernelConsole},
    {ttyAuxMajor, controllingTtyMinor, controllingTtyMinor, OpenStatus::ownTerminal},
    {ttyAuxMajor, consoleMinor, consoleMinor, OpenStatus::kernelConsole},
    {ttyAuxMajor, ptmxMinor, ptmxMinor, OpenStatus::ptyMultiplexer},
    {ttyAuxMajor, printkMinor, printkMinor, OpenStatus::kernelConsole},
    {consoleMemoryMajor, 0, ~0u, OpenStatus::kernelConsole},
};

// The terminal the program itself talks through: its controlling terminal
// under any name, or the terminal on one of its standard descriptors.
bool isOwnTerminal(dev_t device) {
    // Compares device numbers rather than names, so a symbolic link to the same terminal also
    // matches. A descriptor redirected to a file or pipe fails isatty and is skipped.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat info {};
        if (::isatty(fd) && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device) return true;
    }
    return false;
}

// Signs, blanks and empty text fail. Together with the length limit in devicePathForPortField this
// keeps std::stol from throwing.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Turns what the user typed into a path: " 3 " becomes /dev/ttyS2, and text starting with a slash
// is kept as it is after trimming. "0", "COM3" and an empty field give nullopt, which
// openPortField reports as badName.
std::optional<std::string> devicePathForPortField(std::string_view field) {
    // The path later goes to the system as a C string, which would end at an embedded NUL and name
    // a different file.
    if (field.find('\0') != std::string_view::npos) return std::nullopt;
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (!field.empty() && field.front() == '/') return std::string(field);
    // Six digits reach at most 999999, which fits in a long.
    if (!allDigits(field) || field.size() > 6) return std::nullopt;
    long number = std::stol(std::string(field));
    if (number < 1) return std::nullopt;
    // Port numbers count from one, ttyS numbers from zero.
    return "/dev/ttyS" + std::to_string(number - 1);
}

// Looks the pair up in refusedDevices: 5:2 gives ptyMultiplexer, 4:64 gives nullopt. An empty
// result means only that no row matches; open() still has to check that the device is a terminal.
std::optional<OpenStatus> refusedDevice(unsigned major, unsigned minor) {
    for (const RefusedDevice& d : refusedDevices)
        if (d.major == major && minor >= d.firstMinor && minor <= d.lastMinor) return d.status;
    return std::nullopt;
}

// The switch has no default, so a compiler can warn when a new status lacks a text. The return
// after it covers values outside the enumeration.
const char* describe(OpenStatus status) {
    switch (status) {
        case OpenStatus::ok: return "open";
        case OpenStatus::badName: return "the port field names no serial device";
        case OpenStatus::notFound: return "no such device";
        case OpenStatus::notATerminal: return "not a serial device";
        case OpenStatus::ownTerminal: return "this program's own terminal, not a serial port to the exciter";
        case OpenStatus::ptyMultiplexer: return "the pseudo-terminal multiplexer, not a serial port";
        case OpenStatus::kernelConsole:
            return "a kernel console (/dev/console, /dev/ttyN, /dev/vcs*, /dev/ttyprintk), not a serial port to the exciter";
        case OpenStatus::inUse: return "the port is in use by another program";
        case OpenStatus::accessDenied: return "access to the port is denied";
        case OpenStatus::alreadyOpen: return "a port is already open";
        case OpenStatus::failed: return "the port cannot be opened";
        case OpenStatus::otherDevice: return "another device than the one opened before is there now";
    }
    return "the port cannot be opened";
}

SerialPort::~SerialPort() { close(defaultCloseDrain); }

OpenStatus SerialPort::openPortField(std::string_view portField) {
    auto path = devicePathForPortField(portField);
    if (!path) return OpenStatus::badName;
    return open(*path);
}

// Checks run from the path to the open descriptor, and members are assigned only after the last
// check that can refuse. A failed open therefore leaves fd_ at -1, and each failure after ::open
// closes the local descriptor first.
OpenStatus SerialPort::open(const std::string& devicePath) {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) return OpenStatus::alreadyOpen;
    if (devicePath.find('\0') != std::string::npos) return OpenStatus::badName;
    // What the path names is known before it is opened for writing.
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0)
        return errno == EACCES ? OpenStatus::accessDenied : OpenStatus::notFound;
    if (!S_ISCHR(info.st_mode)) return OpenStatus::notATerminal;
    // Tested before the table so that a console this program runs on, say tty1, is reported as
    // ownTerminal and not as kernelConsole.
    if (isOwnTerminal(info.st_rdev)) return OpenStatus::ownTerminal;
    if (auto refused = refusedDevice(major(info.st_rdev), minor(info.st_rdev))) return *refused;

    // O_NONBLOCK keeps the open from waiting for carrier and makes a full queue answer EAGAIN,
    // which write() relies on to keep its deadline. O_NOCTTY stops the port from becoming the
    // controlling terminal, and O_CLOEXEC keeps it out of executed programs.
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case ENOENT: case ENXIO: case ENODEV: return OpenStatus::notFound;
            case EACCES: case EPERM: return OpenStatus::accessDenied;
            case EBUSY: return OpenStatus::inUse;
            default: return OpenStatus::failed;
        }
    }
    // Serves as a probe only: tcgetattr fails on a character device that is no terminal, and the
    // settings read are not used.
    struct termios tio {};
    if (::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return OpenStatus::notATerminal;
    }
    // flock guards against a second program even for root, whom TIOCEXCL lets by.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return OpenStatus::inUse;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    path_ = devicePath;
    dsrFlow_ = false;
    ctsFlow_ = false;
    // Closing leaves this flag set so that deviceGone() can still answer afterwards; a successful
    // open is what clears it.
    gone_ = false;
    // A starting value for the pacing in waitForDrain. The driver's actual rate is not read here.
    baud_ = 9600;
    return OpenStatus::ok;
}

bool SerialPort::isOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

bool SerialPort::deviceGone() const {
    std::lock_guard lock(mutex_);
    return gone_;
}

// Returns -1 when closed. The port keeps ownership, and the number stops being valid once the port
// closes, which a failed read or write can also cause.
int SerialPort::fileDescriptor() const {
    std::lock_guard lock(mutex_);
    return fd_;
}

// Table rates go through termios, others through setCustomBaudRate. baud_ changes only on success,
// so after a refusal the drain pacing keeps the last accepted rate.
bool SerialPort::setBaudRate(std::int64_t baud) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    auto standard = std::find_if(std::begin(standardRates), std::end(standardRates),
                                 [baud](const StandardRate& r) { return r.baud == baud; });
    bool accepted = false;
    if (standard != std::end(standardRates)) {
        struct termios tio {};
        if (::tcgetattr(fd_, &tio) == 0 && ::cfsetispeed(&tio, standard->constant) == 0 &&
            ::cfsetospeed(&tio, standard->constant) == 0 && ::tcsetattr(fd_, TCSANOW, &tio) == 0) {
            struct termios check {};
            // tcsetattr reports success when any part of the request took effect, so the speed is
            // read back to confirm it.
            accepted = ::tcgetattr(fd_, &check) == 0 && ::cfgetospeed(&check) == standard->constant;
        }
    } else {
        accepted = detail::setCustomBaudRate(fd_, baud);
    }
    if (accepted) baud_ = baud;
    return accepted;
}

bool SerialPort::setRaw8N1() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    struct termios tio {};
    if (::tcgetattr(fd_, &tio) != 0) return false;
    // Remembered and put back below, so calling this after setCtsFlowControl does not switch flow
    // control off.
    bool cts = (tio.c_cflag & CRTSCTS) != 0;
    ::cfmakeraw(&tio);
    // CSIZE is a multi-bit field and must be cleared before CS8 is set.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CREAD enables the receiver; CLOCAL makes the driver ignore the carrier line.
    tio.c_cflag |= CS8 | CREAD | CLOCAL | (cts ? CRTSCTS : 0);
    // With both values zero a read returns at once with whatever has arrived, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

// The driver does the holding off. ctsFlow_ follows only after the driver accepts the setting, and
// makes write() wait for the queue to empty.
bool SerialPort::setCtsFlowControl(bool on) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    struct termios tio {};
    if (::tcgetattr(fd_, &tio) != 0) return false;
    if (on) tio.c_cflag |= CRTSCTS; else tio.c_cflag &= ~CRTSCTS;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
    ctsFlow_ = on;
    return true;
}

// Nothing is set in the driver: the flag makes write() check the DSR line itself, once, before its
// first byte.
bool SerialPort::setDsrFlowControl(bool on) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    dsrFlow_ = on;
    return true;
}

// Callers can shorten the timeout but not raise it above the default. It works on a closed port
// too and applies from the next write.
void SerialPort::setWriteTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex_);
    writeTimeout_ = std::min(timeout, defaultWriteTimeout);
}

// Polls the line with pauses of 5, 10, 20, 40 and then 50 ms, each cut to the time left. The
// caller must hold mutex_. The line is read before the clock, so even an expired deadline gets one
// look.
bool SerialPort::waitForDsr(Clock::time_point deadline) {
    // Devices without modem lines (a pty) report none and are never held off.
    for (auto pause = std::chrono::milliseconds(5);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        int lines = 0;
        if (::ioctl(fd_, TIOCMGET, &lines) != 0) return true;
        if (lines & TIOCM_DSR) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    }
}

// Returns true once the output queue is empty or its length cannot be read, false at the deadline.
// The caller must hold mutex_.
bool SerialPort::waitForDrain(Clock::time_point deadline) {
    // Sleeps about one character time per queued byte between checks.
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
        if (Clock::now() >= deadline) return false;
        // An 8N1 character takes ten bits, so at 9600 baud this is 10,000,000 / 9600 = 1041
        // microseconds. The max prevents division by zero.
        auto perByte = std::chrono::microseconds(10'000'000 / std::max<std::int64_t>(baud_, 1));
        // At 9600 baud, 20 queued bytes give about 20.8 ms; a single byte is raised to 2 ms and
        // 100 bytes are cut to 50 ms.
        auto pause = std::clamp<Clock::duration>(perByte * queued, std::chrono::milliseconds(2),
                                                 std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    }
}

// Runs with mutex_ held, hence closeLocked: close() would lock it again. The drain is zero because
// a vanished device will not take the queued bytes.
WriteStatus SerialPort::markGone() {
    gone_ = true;
    closeLocked(std::chrono::milliseconds(0));
    return WriteStatus::deviceGone;
}

// Waits for DSR if asked, queues the bytes as room appears, then under CTS control waits for them
// to leave. All three stages share one deadline. An empty string skips the middle stage.
WriteStatus SerialPort::write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return WriteStatus::notOpen;
    const auto deadline = Clock::now() + writeTimeout_;
    if (dsrFlow_ && !waitForDsr(deadline)) return WriteStatus::lost;
    // Waiting for room before the first byte keeps a held-off command whole:
    // half a command would make the exciter read the next one as its argument.
    bool writable = false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // False on the first pass, so poll comes first. Later passes write directly and fall
        // through to poll when the queue is full.
        if (writable) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return deviceGoneErrno(errno) ? markGone() : WriteStatus::lost;
        }
        struct pollfd p {fd_, POLLOUT, 0};
        int ready = ::poll(&p, 1, millisecondsUntil(deadline));
        // The timeout is recomputed from the deadline on each pass, so repeated signals do not
        // lengthen the wait.
        if (ready < 0 && errno == EINTR) continue;
        // Checked before POLLOUT because an error can be reported together with it.
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return markGone();
        if (ready <= 0 || !(p.revents & POLLOUT)) return WriteStatus::lost;
        writable = true;
    }
    // The driver accepts bytes into its queue even while CTS holds the line, so acceptance alone
    // does not show they were sent.
    if (ctsFlow_ && !waitForDrain(deadline)) {
        ::tcflush(fd_, TCOFLUSH);  // a held-off command must not go out late
        return WriteStatus::lost;
    }
    return WriteStatus::ok;
}

// Zero stands for an empty queue, a closed port and a failed query alike.
std::size_t SerialPort::bytesWaiting() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return 0;
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return 0;
    return waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
}

// Makes one successful read of at most maxBytes and does not wait for more. An empty result can
// mean no data, a closed port or an error; deviceGone() tells whether the device vanished.
std::string SerialPort::readAvailable(std::size_t maxBytes) {
    std::lock_guard lock(mutex_);
    std::string data;
    if (fd_ < 0 || maxBytes == 0) return data;
    data.resize(maxBytes);
    for (;;) {
        ssize_t n = ::read(fd_, data.data(), maxBytes);
        if (n > 0) {
            data.resize(static_cast<std::size_t>(n));
            return data;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && deviceGoneErrno(errno)) markGone();
        data.clear();
        return data;
    }
}

void SerialPort::discardInput() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
}

// Takes the lock, so it runs after a write in progress has ended and does not interrupt it.
void SerialPort::flushOutput() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
}

namespace {
// Builds the "major:minor" text, for example "4:64", and adds the USB serial number looked up by
// the same pair.
DeviceIdentity identityOf(dev_t device) {
    const unsigned maj = major(device), min = minor(device);
    return {std::to_string(maj) + ":" + std::to_string(min), usbSerialNumber(maj, min)};
}
}  // namespace

// Uses stat alone, so the device is not opened. It does not apply the refusals of open().
std::optional<DeviceIdentity> deviceIdentityAt(std::string_view portField) {
    const std::optional<std::string> path = devicePathForPortField(portField);
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
    return identityOf(info.st_rdev);
}

// Asks the open descriptor, not path_, so the answer describes the device held even if the path
// has since come to name another.
DeviceIdentity SerialPort::identity() const {
    std::lock_guard lock(mutex_);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return {};
    return identityOf(info.st_rdev);
}

void SerialPort::close(std::chrono::milliseconds drain) {
    std::lock_guard lock(mutex_);
    closeLocked(drain);
}

// Does the closing for close() and markGone(), both of which hold mutex_. A second call returns at
// once. Draining, flushing and unlocking need the descriptor, so they come before ::close.
void SerialPort::closeLocked(std::chrono::milliseconds drain) {
    if (fd_ < 0) return;
    // A flush drops what the driver has not yet handed on, however briefly it
    // holds it (a pty's last bytes, a UART's queue): it is for output that
    // could not drain in the wait, which would make close() wait in turn.
    if (!waitForDrain(Clock::now() + drain)) ::tcflush(fd_, TCOFLUSH);
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    // The value -1 is what the other methods test for a closed port, and it keeps them off a
    // number the system may hand out again.
    fd_ = -1;
    path_.clear();
}

}  // namespace serial
