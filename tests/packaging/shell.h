// SPDX-License-Identifier: GPL-3.0-or-later
// The packaging tests' one way to run a command line as a user types it: in a
// folder, through the shell, without a display, stdin empty, bounded in time,
// its output and errors kept apart.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace packaging_testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Result {
    int status = -1;
    std::string out, err;
};

// A bound for a command that hangs, not a measure: a package build takes minutes.
inline Result run(const std::string& command, const fs::path& folder, int seconds = 60) {
    static int serial = 0;
    const fs::path base = fs::temp_directory_path() / ("packaging-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    const std::string line = "cd " + shellQuoted(folder.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY timeout " +
                             std::to_string(seconds) + " " + command + " >" + shellQuoted(base.string() + ".out") + " 2>" +
                             shellQuoted(base.string() + ".err") + " </dev/null";
    Result r;
    const int raw = std::system(line.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(base.string() + ".out");
    r.err = readFile(base.string() + ".err");
    fs::remove(base.string() + ".out");
    fs::remove(base.string() + ".err");
    return r;
}

}  // namespace packaging_testing
