// SPDX-License-Identifier: GPL-3.0-or-later
// The outside programs some tests run (tmux, Xvfb, xdotool, wsprd, lintian,
// man, ...) are test-only packages: a test whose program is not installed
// skips with a message instead of failing, so a build with the build
// dependencies alone (a Debian package build) still runs the rest.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace testing_support {

// True when `name` is an executable file in a folder of PATH.
inline bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The first of `names` that is not installed, or "" when all are.
inline std::string missingTool(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (!onPath(name)) return name;
    return "";
}

}  // namespace testing_support

// Skips the test, naming the program and its Debian package, when one is missing.
#define SKIP_WITHOUT_TOOLS(package, ...)                                                          \
    if (const std::string missing = testing_support::missingTool({__VA_ARGS__}); !missing.empty()) \
    GTEST_SKIP() << missing << " is not installed (Debian package " << (package) << ")"
