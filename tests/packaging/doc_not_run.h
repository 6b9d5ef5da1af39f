// SPDX-License-Identifier: GPL-3.0-or-later
// The documents' shell lines that the tests do not run, each with the reason
// and with what is checked of it instead: that make has the target, that ssh
// reads the options, that a package path is where `make deb` leaves it, that
// the options are the program's. A line is matched as the document has it,
// so an edited one is run, not passed over.
#pragma once

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/packaging/doc_examples.h"
#include "tests/packaging/shell.h"

namespace packaging_testing {

inline const fs::path docSource = EXCITER_SOURCE_DIR;

// `make -n ARGS` in the source tree: the targets and variables the line names exist.
inline void makeDryRun(const std::string& command) {
    const Result r = run("make -n " + command.substr(command.find(' ') + 1), docSource);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
}

// Every --option the line gives is one the program's --help lists.
inline void optionsInHelp(const std::string& command) {
    const std::string program = fs::path(words(command)[0]).filename().string();
    const Result help = run(shellQuoted(std::string(EXCITER_BINARY_DIR) + "/bin/" + program) + " --help", docSource);
    ASSERT_EQ(help.status, 0) << program << " --help\n" << help.err;
    for (std::string w : words(command)) {
        if (w[0] == '[') w.erase(0, 1);  // an optional one in a usage
        if (w.rfind("--", 0) == 0) {
            EXPECT_NE(help.out.find(w.substr(0, w.find_first_of("]=")) + " "), std::string::npos)
                << w << " is not in " << program << " --help";
        }
    }
}

// The packages a line installs or copies are where `make deb`/`deb-ARCH` leaves them, named as dpkg names them.
inline void debPaths(const std::string& command) {
    const Result folder = run("make -s --no-print-directory --eval 'print-deb-build: ; @echo $(DEB_BUILD)' print-deb-build", docSource);
    ASSERT_EQ(folder.status, 0) << folder.err;
    const std::string debBuild = folder.out.substr(0, folder.out.find('\n'));
    const std::string control = readFile(docSource / "debian/control");
    const std::string arches = run("dpkg --print-architecture", docSource).out;
    const std::string hostArch = arches.substr(0, arches.find('\n'));
    int found = 0;
    for (std::string w : words(command)) {
        if (w.find(".deb") == std::string::npos) continue;
        ++found;
        if (w.back() == ':') w.pop_back();  // scp's destination
        if (w.rfind("./", 0) == 0) w = w.substr(2);
        const fs::path glob(w);
        const std::string file = glob.filename().string();
        const std::string package = file.substr(0, file.find('_'));
        EXPECT_NE(control.find("\nPackage: " + package + "\n"), std::string::npos) << w << ": debian/control has no package " << package;
        std::string arch = hostArch;
        if (const std::string dir = glob.parent_path().string(); !dir.empty()) {
            if (dir.rfind(debBuild + "-", 0) == 0) arch = dir.substr(debBuild.size() + 1);
            else EXPECT_EQ(dir, debBuild) << w << ": make deb leaves its packages in " << debBuild;
        }
        const std::string made = package + "_" + EXCITER_VERSION + "_" + arch + ".deb";
        EXPECT_EQ(::fnmatch(file.c_str(), made.c_str(), 0), 0) << w << " does not name " << made;
    }
    EXPECT_GT(found, 0) << command << " names no package";
}

// ssh reads the line's options and destination (-G prints the configuration and connects nowhere).
inline void sshParses(const std::string& command) {
    std::string args;
    for (const std::string& w : words(command.substr(command.find("ssh ") + 4))) args += " " + shellQuoted(w);
    const Result r = run("ssh -G" + args, docSource);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
}

// The benchmark has no --help: its options and the rows named are the ones its source parses and tables.
inline void benchRowsExist(const std::string& command) {
    const std::string bench = readFile(docSource / "bench/keying_bench.cpp");
    static const std::regex option(R"re((--[a-z-]+)( "([^"]+)")?)re");
    for (auto m = std::sregex_iterator(command.begin(), command.end(), option); m != std::sregex_iterator(); ++m) {
        const std::string name = (*m)[1];
        if (name != "--quick") {
            EXPECT_NE(bench.find("arg == \"" + name + "\""), std::string::npos) << name;
        }
        if (name == "--row") {
            EXPECT_NE(bench.find("{\"" + (*m)[3].str() + "\","), std::string::npos) << "no row " << (*m)[3];
        }
    }
}

inline void timedatectlHas(const std::string& command) {
    const Result r = run("timedatectl --help", docSource);
    EXPECT_NE(r.out.find(command.find("set-ntp") != std::string::npos ? "set-ntp" : "status"), std::string::npos) << r.out;
}

// The packages a line installs are in the archive apt knows.
inline void aptKnows(const std::string& command) {
    std::vector<std::string> w = words(command);
    for (std::size_t i = 3; i < w.size() && w[i] != "&&"; ++i) {
        const Result r = run("apt-cache show --no-all-versions " + shellQuoted(w[i]), docSource);
        EXPECT_EQ(r.status, 0) << w[i] << " is not a package apt knows\n" << r.err;
    }
}

inline void nothingToCheck(const std::string&) {}

struct NotRun {
    std::string command;  // as the document has it, without its comment
    std::string reason;
    std::function<void(const std::string&)> check;
};

inline const std::vector<NotRun>& notRun() {
    static const std::vector<NotRun> list = {
        {"make run", "installs packages as root and builds a second tree of the programs (minutes, 130 MB); "
                     "MakeRun.* checks that it builds every program of the station", makeDryRun},
        {"make test", "is the whole suite this test is part of", makeDryRun},
        {"make install", "installs onto this machine (Install.* installs the build into a scratch DESTDIR)", makeDryRun},
        {"make install PREFIX=/usr DESTDIR=/tmp/stage", "builds the source tree's build/ (Install.* does the same install)", makeDryRun},
        {"make package", "builds the source tree's build/ and the packages (Package.* builds them)", makeDryRun},
        {"make deb", "builds the Debian packages for minutes (DebianPackages builds them)", makeDryRun},
        {"make deb-arm64", "cross-builds a package for minutes", makeDryRun},
        {"make deb-armhf", "cross-builds a package for minutes", makeDryRun},
        {"make test-cross", "cross-builds and runs the unit tests under qemu (make test runs it)", makeDryRun},
        {"make bench", "takes half an hour", makeDryRun},
        {"make bench BENCH_ARGS=--quick", "takes ten minutes", makeDryRun},
        {"build/bin/keying_bench --quick --alone-runs 3 --row \"ASK 20 ms\" --row \"HELL 20 ms\"",
         "a benchmark of minutes that holds the machine's CPUs", benchRowsExist},
        {"build/bin/exciter-sim --out DIR --setup-file DIR/JUV.SET [--wav] [--seconds N] [--speed F] [--baud RATE]",
         "the usage, with placeholders", optionsInHelp},
        {"sudo apt install ./build/debian-package/dds-lf-exciter_*.deb ./build/debian-package/pelmar_*.deb",
         "installs the packages onto this machine", debPaths},
        {"sudo apt install ./build/debian-package/dds-lf-exciter_*.deb", "installs the package onto this machine", debPaths},
        {"scp build/debian-package-arm64/dds-lf-exciter_*_arm64.deb pi@beacon.local:", "needs a Raspberry Pi",
         [](const std::string& c) { debPaths(c); sshParses("ssh pi@beacon.local"); }},
        {"ssh pi@beacon.local sudo apt install ./dds-lf-exciter_*_arm64.deb", "needs a Raspberry Pi", sshParses},
        {"ssh -L 4532:127.0.0.1:4532 station", "needs a second machine", sshParses},
        {"sudo apt install systemd-timesyncd && sudo timedatectl set-ntp true", "changes this machine's time service",
         [](const std::string& c) { aptKnows(c); timedatectlHas(c); }},
        {"timedatectl", "reports this machine's clock, which no test sets", timedatectlHas},
        {"sudo apt install chrony", "replaces this machine's time service", aptKnows},
        {"chronyc tracking", "needs chrony running in place of systemd-timesyncd", nothingToCheck},
    };
    return list;
}

inline const NotRun* notRunEntry(const std::string& command) {
    for (const NotRun& entry : notRun())
        if (entry.command == command) return &entry;
    return nullptr;
}

}  // namespace packaging_testing
