// SPDX-License-Identifier: GPL-3.0-or-later
// Programs that the window tests and the README's session start: one kept
// running in its folder while it is driven (its output in a file there), or
// one run to its end (xdotool, a script). Argument lists go to exec as they
// are, never through a shell; no test framework here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmar::testing {

class ChildProcess {
public:
    // Starts `argv` in `folder` with `environment` ("NAME=value") added, reading
    // /dev/null, its output and errors in folder/`outputName`. It never
    // outlives the process that started it.
    ChildProcess(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment, const std::string& outputName);
    ~ChildProcess();  // kills it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status (128 + the signal for a kill) once it has ended within `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running() { return !waitForExit(std::chrono::milliseconds(0)); }
    // Sends it `number`; false once it has ended.
    bool signal(int number);
    std::string output() const;

private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> status_;
};

// Runs `argv` to its end with `environment` added; its exit status as above,
// or nothing when it could not be started.
std::optional<int> runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

std::string fileText(const std::filesystem::path& path);

}  // namespace pelmar::testing
