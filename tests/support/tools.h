// SPDX-License-Identifier: GPL-3.0-or-later
// The outside programs the tests run, each with the Debian package that has
// it, in one table that the setup's package lists are checked against. A test
// whose program is not installed skips naming its package (a Debian package
// build has the build dependencies alone); a program a test runs by name
// that the table lacks fails that test, so a new one cannot go unlisted.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace testing_support {

struct OutsideTool {
    std::string_view program;
    std::string_view package;  // must be in scripts/packages.txt or scripts/packages-test.txt
};

inline constexpr OutsideTool outsideTools[] = {
    {"cmake", "cmake"},
    {"cpack", "cmake"},
    {"nohup", "coreutils"},
    {"timeout", "coreutils"},
    {"env", "coreutils"},
    {"unshare", "util-linux"},
    {"ip", "iproute2"},  // the loopback of a network namespace of a test's own
    {"make", "make"},
    {"ssh", "openssh-client"},  // the documents' ssh lines, parsed only (ssh -G)
    {"bash", "bash"},
    {"dpkg", "dpkg"},
    {"apt-cache", "apt"},
    {"timedatectl", "systemd"},
    {"dpkg-deb", "dpkg"},
    {"dpkg-buildpackage", "dpkg-dev"},
    {"dpkg-shlibdeps", "dpkg-dev"},
    {"dh", "debhelper"},
    {"lintian", "lintian"},
    {"man", "man-db"},
    {"localedef", "locales"},  // libc-bin's program, the locales' sources from locales
    {"tmux", "tmux"},
    {"Xvfb", "xvfb"},
    {"xdotool", "xdotool"},
    {"xclip", "xclip"},
    {"identify", "imagemagick"},
    {"wsprcode", "wsjtx"},
    {"wsprd", "wsjtx"},
    {"fst4sim", "wsjtx"},
    {"jt9", "wsjtx"},
    {"rigctl", "libhamlib-utils"},
    {"multimon-ng", "multimon-ng"},
    {"sox", "sox"},
    {"systemd-analyze", "systemd"},
    // The Windows programs' tests run Wine by its path (Debian keeps it in /usr/lib/wine, off the PATH).
    {"wine64", "wine64"},
    {"wineserver", "wine64"},
    {"qemu-aarch64-static", "qemu-user-static"},  // the cross builds' tests (make test-cross)
    {"qemu-arm-static", "qemu-user-static"},
};

// The package of `program` in the table; empty when the table lacks it.
inline std::string_view packageOf(std::string_view program) {
    for (const OutsideTool& tool : outsideTools)
        if (tool.program == program) return tool.package;
    return {};
}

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

// Every launcher asks this of the program it starts: one named bare (found on
// PATH) must be in the table. A path (the programs built, the project's
// scripts) needs no entry.
inline bool listed(std::string_view program) {
    return program.find('/') != std::string_view::npos || !packageOf(program).empty();
}

inline std::string unlistedMessage(std::string_view program) {
    return std::string(program) + " is run by a test but is not in the outside tools table of tests/support/tools.h";
}

// Fails the test when `program` is not listed.
inline void expectListed(std::string_view program) {
    if (!listed(program)) ADD_FAILURE() << unlistedMessage(program);
}

// "wsprd (Debian package wsjtx)" for the first of `programs` not installed;
// empty when all are.
inline std::string missingTool(std::initializer_list<std::string_view> programs) {
    for (std::string_view program : programs) {
        expectListed(program);
        const std::string name(program);
        const bool found = name.find('/') != std::string::npos ? ::access(name.c_str(), X_OK) == 0 : onPath(name);
        if (!found)
            return std::string(program) + " (Debian package " + std::string(packageOf(program)) + ")";
    }
    return "";
}

}  // namespace testing_support

// Skips the test, naming the program and its Debian package, when one is missing.
#define SKIP_WITHOUT_TOOLS(...)                                                                   \
    if (const std::string missing = testing_support::missingTool({__VA_ARGS__}); !missing.empty()) \
    GTEST_SKIP() << missing << " is not installed"
