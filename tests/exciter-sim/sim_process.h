// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter-sim program run as a child process for the tests: started with
// its arguments, its first line (the device path) awaited, stopped by signal,
// its exit status and output files at hand.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace simtest {

class SimProcess {
public:
    // Starts the program; fails the test (ADD_FAILURE) when it gives no path within `timeout`.
    SimProcess(const std::vector<std::string>& args, const std::string& outDir,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(30000), bool expectDevice = true);
    ~SimProcess();

    const std::string& devicePath() const { return devicePath_; }
    const std::string& outDir() const { return outDir_; }
    bool started() const { return pid_ > 0 && !devicePath_.empty(); }

    // Sends `signal` and waits for the exit; the exit status, or nothing on a crash or timeout.
    std::optional<int> stop(int signal, std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
    // Waits for an exit without signalling.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // Processor time the program has used so far (user and system), from /proc.
    double cpuSeconds() const;

    // Waits until the log (written as the sim goes) holds `text`; false when
    // it has not within `timeout`, which only guards against a hang.
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) const;

    std::string logText() const;
    std::string stderrText() const;

private:
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    std::string outDir_;
    std::string devicePath_;
};

std::string readFile(const std::string& path);
// A fresh empty folder under the test temp directory, removed at exit unless a test failed.
std::string freshDir(const std::string& name);

// Opens the sim's terminal as a controller does: raw 8N1 at 9600 baud.
inline bool openPort(serial::SerialPort& port, const std::string& path) {
    if (port.open(path) != serial::OpenStatus::ok) return false;
    port.setRaw8N1();
    port.setBaudRate(9600);
    return true;
}

}  // namespace simtest
