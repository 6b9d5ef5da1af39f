// SPDX-License-Identifier: GPL-3.0-or-later
// The Wine prefix of one test: wineboot makes it, `wine reg add` maps the COM
// port (HKLM\Software\Wine\Ports), and wineserver -k ends it.
#include "tests/support/wine_prefix.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {

namespace fs = std::filesystem;

std::string wineProgram() {
    // The first executable candidate wins; an empty WINE_PROGRAM is passed over.
    for (const char* candidate : {WINE_PROGRAM, "/usr/lib/wine/wine64"})
        if (candidate[0] && ::access(candidate, X_OK) == 0) return candidate;
    return "";
}

// Within single quotes the shell treats only the quote itself specially, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The status is -1 both when the shell could not be started and when it did not exit normally.
// Only stdout is caught, so callers wanting error text add 2>&1.
std::string shellOutput(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buffer[4096];
    // Read to the end before pclose, so the command can write all its output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int raw = ::pclose(p);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

WinePrefix::WinePrefix(const fs::path& folder, const std::string& device, const std::string& display)
    : root_(folder / "prefix"), display_(display) {
    // wineboot has to come first: mapPort writes into the registry of the prefix it makes.
    int status = 0;
    const std::string boot = shellOutput(run("wineboot") + " -i 2>&1", &status);
    if (status != 0) ADD_FAILURE() << "wineboot: " << boot;
    if (!device.empty() && !mapPort(winePortName, device)) ADD_FAILURE() << "cannot map " << winePortName;
}

// Output and status are ignored, so a wineserver that has already ended is no failure.
WinePrefix::~WinePrefix() { shellOutput(shellEnvironment() + " " + shellQuoted(server()) + " -k 2>/dev/null"); }

// /f overwrites without asking, so a port can be mapped again to another device. After -k, -w
// waits for the old wineserver to be gone, so the next program cannot join it.
bool WinePrefix::mapPort(const std::string& port, const std::string& device) {
    int status = 0;
    const std::string said = shellOutput(run("reg") + " add 'HKLM\\Software\\Wine\\Ports' /v " + shellQuoted(port) +
                                             " /d " + shellQuoted(device) + " /f 2>&1",
                                         &status);
    if (status != 0) {
        ADD_FAILURE() << "reg add " << port << ": " << said;
        return false;
    }
    // The ports are read when the wineserver starts: the next program starts a new one.
    shellOutput(shellEnvironment() + " " + shellQuoted(server()) + " -k; " + shellEnvironment() + " " +
                shellQuoted(server()) + " -w");
    return true;
}

// The list can only add variables; shellEnvironment also removes inherited ones. The empty
// override turns mscoree and mshtml off.
std::vector<std::string> WinePrefix::environment() const {
    std::vector<std::string> variables{"WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
                                       "WINEPREFIX=" + root_.string()};
    if (!display_.empty()) variables.push_back("DISPLAY=" + display_);
    return variables;
}

std::string WinePrefix::shellEnvironment() const {
    std::string line = "env -u WAYLAND_DISPLAY";
    if (display_.empty()) line += " -u DISPLAY";
    // Each assignment is quoted whole, so a prefix path with spaces stays one word.
    for (const std::string& variable : environment()) line += " " + shellQuoted(variable);
    return line;
}

// Arguments are appended by the caller, who must quote them for the shell.
std::string WinePrefix::run(const std::string& program) const {
    return shellEnvironment() + " " + shellQuoted(wineProgram()) + " " + shellQuoted(program);
}

std::vector<std::string> WinePrefix::command(const std::string& program, const std::vector<std::string>& args) const {
    // No quoting here: each element reaches the program as it is.
    std::vector<std::string> argv{wineProgram(), program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void WinePrefix::waitForPrograms() const {
    shellOutput(shellEnvironment() + " " + shellQuoted(server()) + " -w");
}

int WinePrefix::endSession() const {
    int status = -1;
    shellOutput(run("wineboot") + " --end-session 2>&1", &status);
    return status;
}

fs::path WinePrefix::userFolder() const {
    // Takes the first real folder other than Public, skipping symlinks; the path is empty when
    // none fits.
    for (const auto& entry : fs::directory_iterator(root_ / "drive_c" / "users"))
        if (entry.is_directory() && !entry.is_symlink() && entry.path().filename() != "Public") return entry.path();
    return {};
}

// The wineserver beside the Wine program found: /usr/lib/wine/wine64 gives
// /usr/lib/wine/wineserver.
std::string WinePrefix::server() const { return (fs::path(wineProgram()).parent_path() / "wineserver").string(); }

}  // namespace testing_support
