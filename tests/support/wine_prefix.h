// SPDX-License-Identifier: GPL-3.0-or-later
// A Wine prefix of a test's own for the Windows programs' end-to-end tests:
// made afresh in the test's folder, a COM port mapped to a pty (the exciter
// the program keys), its programs started with Wine's chatter off, and its
// wineserver killed at the end so nothing of it outlives the test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Debian's wine64, which it keeps in Wine's library folder off the PATH; empty when not installed.
std::string wineProgram();

// What `command` prints on stdout, run by /bin/sh; its exit status in `status`.
std::string shellOutput(const std::string& command, int* status = nullptr);

std::string shellQuoted(const std::string& text);

// The Windows port name a prefix maps its exciter to.
inline const std::string winePortName = "COM5";

class WinePrefix {
public:
    // A new prefix in `folder`/prefix, COM5 mapped to `device` (left unmapped
    // when empty). Its programs show on the X `display` ("": none, so no
    // program of it can reach another display). A failure fails the test.
    WinePrefix(const std::filesystem::path& folder, const std::string& device, const std::string& display = "");
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    // Maps `port` to `device` and restarts the wineserver, which reads the
    // ports when it starts: every program of the prefix ends. False on failure.
    bool mapPort(const std::string& port, const std::string& device);

    // The shell command line that runs a Windows program of this prefix.
    std::string run(const std::string& program) const;
    // The same as an argument list and the variables to add, for a launcher without a shell.
    std::vector<std::string> command(const std::string& program, const std::vector<std::string>& args = {}) const;
    std::vector<std::string> environment() const;

    // Waits until every program of the prefix has ended.
    void waitForPrograms() const;
    // Ends the Windows session as a log-off does: each program's windows get
    // WM_QUERYENDSESSION and WM_ENDSESSION (wineboot --end-session). Its exit status.
    int endSession() const;
    // The user's folder in the prefix (C:\users\NAME), as a path here.
    std::filesystem::path userFolder() const;

private:
    std::string shellEnvironment() const;
    std::string server() const;
    std::filesystem::path root_;
    std::string display_;
};

}  // namespace testing_support
