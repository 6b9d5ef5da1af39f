// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port over a real pseudo-terminal: exact bytes, whole commands
// under concurrency, bounded writes, device loss, and what it refuses to open.
#include "serial/serial_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "tests/support/pty_exciter.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using serial::OpenStatus;
using serial::SerialPort;
using serial::WriteStatus;
using testing_support::PtyExciter;

// Exercises the serial port through its public calls, with a pseudo-terminal in place of a real
// device. A test that needs a line opens the slave path PtyExciter gives it, sets raw mode where
// exact bytes matter, writes, and checks what the fixture's reader thread collected at the master
// end. Pausing that reader fills the line, and closing the master plays an unplugged device. Bytes
// cross between threads, so the tests wait for a count before they compare. The 30 s limits stop a
// hang and measure no speed.
TEST(PortField, NamesDevices) {
    // A number counts ports from 1 and the device names count from 0, so field 10 becomes ttyS9
    // and field 0 has no device.
    EXPECT_EQ(serial::devicePathForPortField("1"), "/dev/ttyS0");
    EXPECT_EQ(serial::devicePathForPortField("2"), "/dev/ttyS1");
    EXPECT_EQ(serial::devicePathForPortField("10"), "/dev/ttyS9");
    EXPECT_EQ(serial::devicePathForPortField("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(serial::devicePathForPortField("/dev/serial/by-id/usb-FTDI-if00"), "/dev/serial/by-id/usb-FTDI-if00");
    // A field is either a whole number from 1 up or a device's full path: 1a is not read as 1, and
    // ttyUSB0 without its folder is refused.
    for (const char* bad : {"", "COM1", "abc", "0", "-1", "1a", "../ttyS0", "ttyUSB0"})
        EXPECT_EQ(serial::devicePathForPortField(bad), std::nullopt) << bad;
    // A NUL would cut the path short where the system reads it.
    EXPECT_EQ(serial::devicePathForPortField(std::string("/dev/pts/4\0/../../etc/passwd", 28)), std::nullopt);
    // The explicit length keeps the NUL in the string; without it the text would be a plain 1,
    // which names a port.
    EXPECT_EQ(serial::devicePathForPortField(std::string("1\0", 2)), std::nullopt);
}

TEST(SerialPortOpen, BadFieldTouchesNothing) {
    SerialPort port;
    EXPECT_EQ(port.openPortField(""), OpenStatus::badName);
    EXPECT_EQ(port.openPortField("COM1"), OpenStatus::badName);
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPortOpen, RefusesWhatIsNotATerminalAndCreatesNothing) {
    auto dir = std::filesystem::temp_directory_path() / ("serial-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto regular = dir / "regular";
    std::ofstream(regular) << "data";
    auto missing = dir / "missing";

    SerialPort port;
    EXPECT_EQ(port.open(regular.string()), OpenStatus::notATerminal);
    // A character device too, so the port has to ask for a terminal and not just rule out regular
    // files.
    EXPECT_EQ(port.open("/dev/null"), OpenStatus::notATerminal);
    EXPECT_EQ(port.open(missing.string()), OpenStatus::notFound);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The refused file keeps its content: the attempt neither truncated it nor wrote to it.
    std::ifstream in(regular);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "data");
    std::filesystem::remove_all(dir);
}

// Puts a terminal on standard input for the life of the object, as the shell
// gives a program its own terminal.
class TerminalOnStdin {
public:
    // The initialiser runs before the body, so the old standard input is duplicated before dup2
    // replaces it; the destructor can then put it back.
    explicit TerminalOnStdin(int terminal) : saved_(::dup(STDIN_FILENO)) { ::dup2(terminal, STDIN_FILENO); }
    ~TerminalOnStdin() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

TEST(SerialPortOpen, RefusesTerminalsThatAreNoExciter) {
    PtyExciter exciter;
    // Cut at the NUL, this is the path of a working slave, so a port that passed it on as a C
    // string would open it instead of answering badName.
    const std::string withNul = exciter.slavePath() + std::string(1, '\0') + "/../../etc/passwd";
    SerialPort port;
    EXPECT_EQ(port.open(withNul), OpenStatus::badName);
    EXPECT_EQ(port.open("/dev/tty"), OpenStatus::ownTerminal);
    EXPECT_EQ(port.open("/dev/ptmx"), OpenStatus::ptyMultiplexer);
    {
        auto own = serial::openPseudoTerminal();
        ASSERT_TRUE(own);
        // Destroyed at the end of the block, so standard input is back in place before the check
        // below it and before later tests.
        TerminalOnStdin stdinIsOwn(own->slaveFd);
        EXPECT_EQ(port.open(own->slavePath), OpenStatus::ownTerminal);
        EXPECT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);   // another terminal is fine
        port.close();
        serial::closePseudoTerminal(*own);
    }
    EXPECT_FALSE(port.isOpen());
}

// Told by device numbers, so no other name for them gets past: the kernel's
// consoles and their screen memory, beside the controlling terminal and the
// multiplexer; the serial ports that share the consoles' major number are fine.
TEST(SerialPortOpen, RefusesTheKernelsConsolesByTheirDeviceNumbers) {
    // An empty `refused` means that the numbers are accepted. Some pairs sit at the edge of a
    // range: under major 4, minor 63 is still a console and minor 64 is the first serial port.
    const struct {
        const char* name;
        unsigned major, minor;
        std::optional<OpenStatus> refused;
    } cases[] = {
        {"/dev/tty0", 4, 0, OpenStatus::kernelConsole},
        {"/dev/tty1", 4, 1, OpenStatus::kernelConsole},
        {"/dev/tty63", 4, 63, OpenStatus::kernelConsole},
        {"/dev/ttyS0", 4, 64, std::nullopt},
        {"/dev/ttyS31", 4, 95, std::nullopt},
        {"/dev/tty", 5, 0, OpenStatus::ownTerminal},
        {"/dev/console", 5, 1, OpenStatus::kernelConsole},
        {"/dev/ptmx", 5, 2, OpenStatus::ptyMultiplexer},
        {"/dev/ttyprintk", 5, 3, OpenStatus::kernelConsole},
        {"/dev/vcs", 7, 0, OpenStatus::kernelConsole},
        {"/dev/vcs1", 7, 1, OpenStatus::kernelConsole},
        {"/dev/vcsu1", 7, 65, OpenStatus::kernelConsole},
        {"/dev/vcsa1", 7, 129, OpenStatus::kernelConsole},
        {"/dev/ttyUSB0", 188, 0, std::nullopt},
        {"/dev/ttyACM0", 166, 0, std::nullopt},
        {"/dev/pts/0", 136, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(serial::refusedDevice(c.major, c.minor), c.refused) << c.name;
    EXPECT_NE(std::string(serial::describe(OpenStatus::kernelConsole)).find("kernel console"), std::string::npos);

    // The devices themselves, under any name: refused before they are opened.
    const std::string alias = ::testing::TempDir() + "console-alias-" + std::to_string(::getpid());
    for (const char* path : {"/dev/console", "/dev/tty0", "/dev/tty1", "/dev/vcs1"}) {
        struct stat st {};
        // A container may lack these nodes; one that is absent is skipped, as the table above has
        // already covered its numbers.
        if (::stat(path, &st) != 0) continue;
        SerialPort port;
        EXPECT_EQ(port.open(path), OpenStatus::kernelConsole) << path;
        // create_symlink throws when the name is taken, and the previous round left its link
        // there.
        std::filesystem::remove(alias);
        std::filesystem::create_symlink(path, alias);
        EXPECT_EQ(port.open(alias), OpenStatus::kernelConsole) << path << " as " << alias;
        EXPECT_FALSE(port.isOpen());
    }
    std::filesystem::remove(alias);
}

TEST(SerialPortOpen, SecondOpenOfTheSamePortIsRefused) {
    PtyExciter exciter;
    SerialPort first, second;
    ASSERT_EQ(first.open(exciter.slavePath()), OpenStatus::ok);
    EXPECT_EQ(second.open(exciter.slavePath()), OpenStatus::inUse);
    // The same path gives two answers: inUse to another object, alreadyOpen to the one that holds
    // it.
    EXPECT_EQ(first.open(exciter.slavePath()), OpenStatus::alreadyOpen);
    first.close();
    EXPECT_EQ(second.open(exciter.slavePath()), OpenStatus::ok);
}

TEST(SerialPortSettings, AcceptsStandardAndOtherRates) {
    PtyExciter exciter;
    SerialPort port;
    ASSERT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);
    EXPECT_TRUE(port.setBaudRate(9600));
    EXPECT_TRUE(port.setBaudRate(115200));
    EXPECT_TRUE(port.setBaudRate(31250));  // not in the classic table: through termios2
    EXPECT_TRUE(port.setRaw8N1());
    EXPECT_TRUE(port.setCtsFlowControl(true));
    EXPECT_TRUE(port.setDsrFlowControl(true));
    // A pty reports no modem lines: DSR flow control must not hold it off.
    EXPECT_EQ(port.write("T"), WriteStatus::ok);
    EXPECT_TRUE(exciter.waitForBytes(1, 30s));
    // In termios a rate of zero means hang up, so it must not be passed on as a speed.
    EXPECT_FALSE(port.setBaudRate(0));
    SerialPort closed;
    EXPECT_FALSE(closed.setBaudRate(9600));
}

TEST(SerialPortWrite, PutsExactlyTheCommandOnTheLine) {
    PtyExciter exciter;
    SerialPort port;
    ASSERT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);
    ASSERT_TRUE(port.setRaw8N1());
    ASSERT_EQ(port.write("TA05"), WriteStatus::ok);
    ASSERT_TRUE(exciter.waitForBytes(4, 30s));
    // Four bytes alone would not show a line ending sent after the command; the quiet time does.
    EXPECT_TRUE(exciter.staysQuiet(100ms));
    auto bytes = exciter.received();
    ASSERT_EQ(bytes.size(), 4u);
    const unsigned char expected[] = {0x54, 0x41, 0x30, 0x35};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<unsigned char>(bytes[i].value), expected[i]);
}

TEST(SerialPortWrite, WithoutAPortNothingIsWritten) {
    SerialPort port;
    EXPECT_EQ(port.write("T"), WriteStatus::notOpen);
}

TEST(SerialPortWrite, ConcurrentWritersNeverInterleaveInsideACommand) {
    PtyExciter exciter;
    SerialPort port;
    ASSERT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);
    ASSERT_TRUE(port.setRaw8N1());
    // Each command starts with a different letter, so at a command boundary at most one can match
    // and the line can be split again without separators.
    const std::string commands[] = {"TA05", "F0FB98C", "X", "A00"};
    constexpr int perThread = 400;
    std::vector<std::thread> writers;
    for (const auto& command : commands)
        writers.emplace_back([&port, command] {
            for (int i = 0; i < perThread; ++i) ASSERT_EQ(port.write(command), WriteStatus::ok);
        });
    for (auto& w : writers) w.join();
    std::size_t total = 0;
    // 15 characters a round times 400 rounds makes 6000 bytes; waiting for them all keeps the
    // parser from seeing a command cut off at the end.
    for (const auto& c : commands) total += c.size() * perThread;
    ASSERT_TRUE(exciter.waitForBytes(total, 30s));

    std::string line = exciter.receivedText();
    std::map<std::string, int> seen;
    for (std::size_t at = 0; at < line.size();) {
        bool matched = false;
        for (const auto& c : commands)
            if (line.compare(at, c.size(), c) == 0) {
                ++seen[c];
                at += c.size();
                matched = true;
                break;
            }
        ASSERT_TRUE(matched) << "split command at byte " << at << ": " << line.substr(at, 8);
    }
    for (const auto& c : commands) EXPECT_EQ(seen[c], perThread) << c;
}

TEST(SerialPortWrite, AHeldOffLineGivesUpWithinTheBound) {
    PtyExciter exciter;
    SerialPort port;
    ASSERT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);
    ASSERT_TRUE(port.setRaw8N1());
    port.setWriteTimeout(300ms);
    exciter.pauseReading();
    const std::string block(256, 'X');
    WriteStatus status = WriteStatus::ok;
    auto worst = std::chrono::steady_clock::duration::zero(), last = worst;
    // 2000 blocks of 256 bytes are 512,000, far more than a pseudo-terminal holds unread, so the
    // loop ends on a failed write and not on its count.
    for (int i = 0; i < 2000 && status == WriteStatus::ok; ++i) {
        auto start = std::chrono::steady_clock::now();
        status = port.write(block);
        last = std::chrono::steady_clock::now() - start;
        worst = std::max(worst, last);
    }
    EXPECT_EQ(status, WriteStatus::lost);
    EXPECT_GE(last, 300ms);  // it gave the line its whole timeout first
    EXPECT_LT(worst, 30s);   // and then gave up: this only guards against a hang
    // A timeout is not a lost device: the port stays open, unlike after deviceGone.
    EXPECT_TRUE(port.isOpen());
    exciter.resumeReading();
    EXPECT_TRUE(exciter.waitForBytes(1, 30s));
}

TEST(SerialPortWrite, AClosedMasterIsReportedAsDeviceGone) {
    std::signal(SIGPIPE, SIG_DFL);  // a write here must never raise it
    PtyExciter exciter;
    SerialPort port;
    ASSERT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);
    ASSERT_TRUE(port.setRaw8N1());
    ASSERT_EQ(port.write("T"), WriteStatus::ok);
    exciter.closeMaster();
    WriteStatus status = WriteStatus::ok;
    for (int i = 0; i < 100 && status == WriteStatus::ok; ++i) status = port.write("X");
    EXPECT_EQ(status, WriteStatus::deviceGone);
    EXPECT_TRUE(port.deviceGone());
    // The port closes itself but remembers why, so a caller can tell a vanished device from a port
    // it closed; the next write then finds no port.
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.write("X"), WriteStatus::notOpen);
}

// Until `count` bytes wait to be read; the limit only guards against a hang.
void waitForInput(SerialPort& port, std::size_t count) {
    // Reaching the limit is not reported here: the loop just ends, and it is left to the caller to
    // check the count.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (port.bytesWaiting() < count && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
}

TEST(SerialPortRead, ReadsAndDiscardsWhatIsWaiting) {
    PtyExciter exciter;
    SerialPort port;
    ASSERT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);
    ASSERT_TRUE(port.setRaw8N1());
    // Ten bytes with CR LF at the end: raw mode has to pass the CR on, where a terminal's usual
    // input settings turn it into LF.
    exciter.send("F=136500\r\n");
    waitForInput(port, 10);
    EXPECT_EQ(port.bytesWaiting(), 10u);
    EXPECT_EQ(port.readAvailable(3), "F=1");
    EXPECT_EQ(port.readAvailable(), "36500\r\n");
    exciter.send("junk");
    // Bytes that arrived after the discard would survive it and fail the checks, so all four must
    // be waiting first.
    waitForInput(port, 4);
    port.discardInput();
    EXPECT_EQ(port.bytesWaiting(), 0u);
    EXPECT_EQ(port.readAvailable(), "");
}

TEST(SerialPortClose, NeverHangsOnOutputThatCannotDrain) {
    PtyExciter exciter;
    SerialPort port;
    ASSERT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);
    ASSERT_TRUE(port.setRaw8N1());
    port.setWriteTimeout(100ms);
    exciter.pauseReading();
    const std::string block(1024, 'T');
    // Fills the line: the loop ends at the first write that finds no room within its 100 ms, which
    // leaves output queued for close to deal with.
    while (port.write(block) == WriteStatus::ok) {
    }
    auto start = std::chrono::steady_clock::now();
    port.close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // a guard against a hang, not a speed
    EXPECT_FALSE(port.isOpen());
    // The fixture's own slave stays usable: the port can be opened again.
    exciter.resumeReading();
    EXPECT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);
}

// The last command before a close, a carrier-off above all, reaches a reader
// that is slow to take it: nothing still in the driver's hands is dropped,
// whether the port is closed or just destroyed, as a program ending unwinds it.
TEST(SerialPortClose, TheLastCommandsArriveAtASlowReader) {
    for (int run = 0; run < 30; ++run) {
        PtyExciter exciter;
        exciter.pauseReading();
        {
            SerialPort port;
            ASSERT_EQ(port.open(exciter.slavePath()), OpenStatus::ok);
            ASSERT_TRUE(port.setRaw8N1());
            ASSERT_EQ(port.write("TA05"), WriteStatus::ok);
            ASSERT_EQ(port.write("X"), WriteStatus::ok);
            // Even runs close the port and odd runs leave it to the destructor, 15 of each; both
            // happen before the reader resumes.
            if (run % 2 == 0) port.close();
        }
        exciter.resumeReading();
        EXPECT_TRUE(exciter.waitForBytes(5, 10s)) << "run " << run;
        EXPECT_EQ(exciter.receivedText(), "TA05X") << "run " << run;
    }
}

// A device is told by its numbers under whatever name it is opened; two
// pseudo-terminals are two devices; nothing open, no identity.
TEST(SerialPortIdentity, IsTheDeviceWhateverItsName) {
    PtyExciter first, second;
    testing_support::ScratchDir dir("serial-identity");
    const std::filesystem::path link = dir.path() / "port";
    std::filesystem::create_symlink(first.slavePath(), link);
    SerialPort port;
    EXPECT_EQ(port.identity(), serial::DeviceIdentity{});
    ASSERT_EQ(port.open(first.slavePath()), OpenStatus::ok);
    const serial::DeviceIdentity byPath = port.identity();
    EXPECT_FALSE(byPath.number.empty());
    EXPECT_EQ(byPath.usbSerial, "");  // a pseudo-terminal hangs from no USB device
    port.close(0ms);
    // Told as well without opening it, by any name; nothing for what is no device.
    EXPECT_EQ(serial::deviceIdentityAt(link.string()), byPath);
    std::ofstream(dir.path() / "plain") << "x";
    EXPECT_EQ(serial::deviceIdentityAt((dir.path() / "plain").string()), std::nullopt);
    EXPECT_EQ(serial::deviceIdentityAt((dir.path() / "missing").string()), std::nullopt);
    ASSERT_EQ(port.open(link.string()), OpenStatus::ok);
    EXPECT_TRUE(serial::sameDevice(port.identity(), byPath));
    port.close(0ms);
    ASSERT_EQ(port.open(second.slavePath()), OpenStatus::ok);
    EXPECT_FALSE(serial::sameDevice(port.identity(), byPath));
}

// The serial number is read from the USB device a tty hangs from, a few
// folders up its place in the device tree; a tty of no USB device has none.
// An adapter with a serial number is itself under another device number.
TEST(SerialPortIdentity, AUsbAdaptersSerialNumberComesFromTheDeviceTree) {
    namespace fs = std::filesystem;
    testing_support::ScratchDir dir("serial-sysfs");
    const fs::path usb = dir.path() / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    const fs::path tty = usb / "1-2:1.0/ttyUSB0/tty/ttyUSB0";
    fs::create_directories(tty);
    std::ofstream(usb / "idVendor") << "0403\n";
    std::ofstream(usb / "serial") << "A10K3F2C\n";
    const fs::path uart = dir.path() / "devices/platform/serial8250/tty/ttyS0";
    fs::create_directories(uart);
    fs::create_directories(dir.path() / "dev/char");
    fs::create_symlink(tty, dir.path() / "dev/char/188:0");
    fs::create_symlink(uart, dir.path() / "dev/char/4:64");
    EXPECT_EQ(serial::usbSerialNumber(188, 0, dir.path().string()), "A10K3F2C");
    EXPECT_EQ(serial::usbSerialNumber(4, 64, dir.path().string()), "");
    EXPECT_EQ(serial::usbSerialNumber(188, 1, dir.path().string()), "");  // no such device

    EXPECT_TRUE(serial::sameDevice({"188:0", "A10K3F2C"}, {"188:1", "A10K3F2C"}));
    EXPECT_FALSE(serial::sameDevice({"188:0", "A10K3F2C"}, {"188:0", "B20Q7D1E"}));
    EXPECT_FALSE(serial::sameDevice({"188:0", "A10K3F2C"}, {"188:0", ""}));
    EXPECT_TRUE(serial::sameDevice({"4:64", ""}, {"4:64", ""}));
    EXPECT_FALSE(serial::sameDevice({"4:64", ""}, {"4:65", ""}));
    EXPECT_EQ(serial::describe(serial::DeviceIdentity{"188:0", "A10K3F2C"}), "device 188:0, USB serial A10K3F2C");
}

}  // namespace
