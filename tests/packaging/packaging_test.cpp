// SPDX-License-Identifier: GPL-3.0-or-later
// The programs as a user meets them: one table of command lines run against
// every program built (help, version, faults, -C), their manual pages
// rendered by man with warnings on and naming every option of the usage,
// `make install`'s rules into a DESTDIR under a prefix, and the .deb with its
// library dependencies, no error and no hardening tag from lintian.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/shell.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using packaging_testing::readFile;
using packaging_testing::Result;
using packaging_testing::run;
using packaging_testing::shellQuoted;

struct Program {
    std::string name, path;
};

// The programs built: VALDRIM and the sim always, Pelmar once its window is
// part of the build, pelmard once it is.
std::vector<Program> programs() {
    std::vector<Program> list = {{"valdrim", VALDRIM_PROGRAM}, {"exciter-sim", EXCITER_SIM_PROGRAM}};
    if (std::string(PELMAR_PROGRAM) != "") list.push_back({"pelmar", PELMAR_PROGRAM});
    if (std::string(PELMARD_PROGRAM) != "") list.push_back({"pelmard", PELMARD_PROGRAM});
    return list;
}

// And pelmarctl, the client, whose words after its options are a request.
std::vector<Program> everyProgram() {
    std::vector<Program> list = programs();
    if (std::string(PELMARCTL_PROGRAM) != "") list.push_back({"pelmarctl", PELMARCTL_PROGRAM});
    return list;
}

bool built(const std::string& name) {
    for (const Program& p : everyProgram())
        if (p.name == name) return true;
    return false;
}

TEST(CommandLines, OneTableForEveryProgram) {
    const std::string licence = "Copyright (C) 2026 the dds-lf-exciter developers.\n"
                                "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n";
    const std::string tryHelp = "Try 'NAME --help' for more information.\n";
    const testing_support::ScratchDir emptyScratch("packaging-empty");
    const fs::path empty = emptyScratch.path();
    const struct Case {
        std::string args;
        int status;
        std::string outStart;  // NAME stands for the program's name
        std::string err;       // all of it: a fault says what, and where the usage is, not the usage
    } cases[] = {
        {"--help", 0, "usage: NAME [-C DIR]", ""},
        {"-h", 0, "usage: NAME [-C DIR]", ""},
        {"--version", 0, std::string("NAME ") + EXCITER_VERSION + "\n" + licence, ""},
        {"-V", 0, std::string("NAME ") + EXCITER_VERSION + "\n" + licence, ""},
        {"--bogus", 2, "", "NAME: unknown option '--bogus'\n" + tryHelp},
        {"-q", 2, "", "NAME: unknown option '-q'\n" + tryHelp},
        {"stray", 2, "", "NAME: unexpected argument 'stray'\n" + tryHelp},
        {"-C", 2, "", "NAME: option '-C' needs a value\n" + tryHelp},
        {"--help=x", 2, "", "NAME: option '--help' takes no value\n" + tryHelp},
        {"-C /nonexistent/station", 1, "", "NAME: cannot change to /nonexistent/station: No such file or directory\n"},
    };
    auto named = [](std::string text, const std::string& name) {
        for (std::size_t at; (at = text.find("NAME")) != std::string::npos;) text.replace(at, 4, name);
        return text;
    };
    for (const Program& p : everyProgram()) {
        for (const Case& c : cases) {
            if (p.name == "pelmarctl" && c.args == "stray") continue;  // a request: it tries to send it
            SCOPED_TRACE(p.name + " " + c.args);
            // In a folder without a setup file: a fault of the command line comes before anything is read.
            const Result r = run(shellQuoted(p.path) + " " + c.args, empty);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(r.out.rfind(named(c.outStart, p.name), 0), 0u) << r.out;
            if (c.outStart.empty()) {
                EXPECT_EQ(r.out, "");
            }
            EXPECT_EQ(r.err, named(c.err, p.name));
        }
    }
}

// -C names the folder whose JUV.SET the program reads, or where it writes.
TEST(CommandLines, DashCChangesToTheStationsFolderFirst) {
    const testing_support::ScratchDir elsewhereScratch("packaging-elsewhere");
    const fs::path elsewhere = elsewhereScratch.path();
    const testing_support::ScratchDir stationScratch("packaging-station");
    const fs::path station = stationScratch.path();
    fs::create_directory(station / "sub");
    std::ofstream(station / "sub" / "JUV.SET", std::ios::binary) << "/nonexistent/ttyX\r\n9600\r\n20000000\r\n136500\r\n0\r\n";
    const std::string valdrim = programs()[0].path, sim = programs()[1].path;
    const Result without = run("env XDG_CONFIG_HOME=/dev/null " + shellQuoted(valdrim), elsewhere);
    EXPECT_EQ(without.err.rfind("VALDRIM: File not found", 0), 0u) << without.err;
    // Read the setup file there: its port names no device.
    const Result with = run(shellQuoted(valdrim) + " -C " + shellQuoted(station.string()) + " -C sub", elsewhere);
    EXPECT_EQ(with.status, 1);
    EXPECT_EQ(with.err.rfind("VALDRIM: Device unavailable (opening com/nonexistent/ttyX:9600", 0), 0u) << with.err;
    const Result simRun = run(shellQuoted(sim) + " -C " + shellQuoted(station.string()) + " --seconds 0.1", elsewhere);
    EXPECT_EQ(simRun.status, 0) << simRun.err;
    EXPECT_TRUE(fs::exists(station / "exciter-sim.log"));
    EXPECT_TRUE(fs::exists(station / "waterfall.png"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// What `man --warnings` says about a page on stderr (lintian runs the same
// check), and the page as plain text on stdout.
Result renderPage(const fs::path& page) {
    const std::string path = shellQuoted(page.string());
    Result warnings = run("env LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 " + path,
                          fs::temp_directory_path());
    warnings.out = run("env LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + path, fs::temp_directory_path()).out;
    return warnings;
}

// Without -C and without a JUV.SET where it starts, VALDRIM reads the station
// folder in the user's configuration folder: made with the example setup file
// the first time, and said so; used as it is after that. When it cannot be
// made, the missing file's message says which file and why.
TEST(StationFolder, ValdrimMakesItWithTheExampleOnItsFirstStartAndUsesItAfter) {
    const testing_support::ScratchDir scratch("packaging-station-folder");
    const fs::path work = scratch.path() / "work", config = scratch.path() / "config";
    fs::create_directory(work);
    // No TERM: once the setup file is read it ends for want of a terminal, before it opens the example's port.
    const std::string valdrim =
        "env -u TERM XDG_CONFIG_HOME=" + shellQuoted(config.string()) + " " + shellQuoted(programs()[0].path);
    const fs::path station = config / "dds-lf-exciter";
    const Result first = run(valdrim, work);
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.err.rfind("VALDRIM: made the station folder " + station.string() + " with the example JUV.SET", 0), 0u)
        << first.err;
    EXPECT_EQ(readFile(station / "JUV.SET"), readFile(fs::path(EXCITER_SOURCE_DIR) / "docs/JUV.SET"));
    EXPECT_TRUE(fs::is_empty(work));

    std::ofstream(station / "JUV.SET", std::ios::binary) << "/nonexistent/ttyX\r\n9600\r\n20000000\r\n136500\r\n0\r\n";
    const Result after = run(valdrim, work);
    EXPECT_EQ(after.err.find("made the station folder"), std::string::npos) << after.err;
    EXPECT_EQ(after.err.find("JUV.SET"), std::string::npos) << after.err;  // read: only the terminal is missing

    fs::remove(station / "JUV.SET");
    const Result gone = run(valdrim, work);
    EXPECT_EQ(gone.err, "VALDRIM: File not found (reading the setup file " + station.string() +
                            "/JUV.SET: No such file or directory)\n");

    const Result unmade = run("env XDG_CONFIG_HOME=/dev/null " + shellQuoted(programs()[0].path), work);
    EXPECT_EQ(unmade.err, "VALDRIM: File not found (reading the setup file " + work.string() +
                              "/JUV.SET: No such file or directory, and the station folder "
                              "/dev/null/dds-lf-exciter cannot be made: Not a directory)\n");
}

// The installed data folder is the one of the prefix the programs were built
// for: a program with no share/ beside its bin/ names it as searched. Where the
// package or `make install` has put the example there, the test hides it under
// an empty folder of its own in a mount namespace of its own: it sees only the
// folders it made.
TEST(StationFolder, TheInstalledDataFolderComesFromThePrefix) {
    const testing_support::ScratchDir scratch("packaging-data-folder");
    fs::create_directories(scratch.path() / "bin");
    fs::create_directories(scratch.path() / "empty");
    const fs::path copy = scratch.path() / "bin" / "valdrim";
    fs::copy_file(programs()[0].path, copy);
    std::string hidden;
    if (fs::exists(EXCITER_INSTALLED_DATA_DIR)) {
        SKIP_WITHOUT_TOOLS("unshare");
        hidden = "unshare -rm sh -c 'mount --bind \"$0\" \"$1\" && exec \"$2\"' " +
                 shellQuoted((scratch.path() / "empty").string()) + " " + shellQuoted(EXCITER_INSTALLED_DATA_DIR) + " ";
    }
    const Result r = run("env -u TERM XDG_CONFIG_HOME=" + shellQuoted((scratch.path() / "config").string()) + " " + hidden +
                             shellQuoted(copy.string()),
                         scratch.path());
    if (!hidden.empty() && r.err.find("unshare: ") == 0)
        GTEST_SKIP() << "the installed " << EXCITER_INSTALLED_DATA_DIR << " cannot be hidden here: " << r.err;
    EXPECT_NE(r.err.find("the example JUV.SET is in none of " + (scratch.path() / "share/dds-lf-exciter").string() +
                         ", " + EXCITER_INSTALLED_DATA_DIR),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(scratch.path() / "config/dds-lf-exciter/JUV.SET"));
}

TEST(ManPages, RenderWithoutWarningsAndNameEveryOptionOfTheUsage) {
    SKIP_WITHOUT_TOOLS("man");
    const std::vector<Program> built = everyProgram();
    for (const char* name : {"valdrim", "pelmar", "pelmard", "pelmarctl", "exciter-sim"}) {
        SCOPED_TRACE(name);
        const fs::path page = fs::path(EXCITER_SOURCE_DIR) / "docs" / "man" / (std::string(name) + ".1");
        ASSERT_TRUE(fs::exists(page));
        const Result r = renderPage(page);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"})
            EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
        // The programs that read the environment say what of it.
        if (std::string(name) != "exciter-sim" && std::string(name) != "pelmarctl") {
            EXPECT_NE(r.out.find("\nENVIRONMENT\n"), std::string::npos);
        }
        // The date in the footer is a whole one, as man-pages(7) asks.
        EXPECT_TRUE(std::regex_search(readFile(page), std::regex("(^|\\n)\\.TH \\S+ 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\"")))
            << "the .TH line has no full date";
        const auto program = std::find_if(built.begin(), built.end(), [&](const Program& p) { return p.name == name; });
        if (program == built.end()) continue;
        const std::string usage = run(shellQuoted(program->path) + " --help", fs::temp_directory_path()).out;
        const std::regex option("(^|[ ,])(--[a-z-]+|-[A-Za-z])");
        int options = 0;
        for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it) {
            ++options;
            EXPECT_NE(r.out.find((*it)[2].str()), std::string::npos) << (*it)[2].str() << " is not in the page";
        }
        EXPECT_GE(options, 5);
    }
}

// Every file under `root`, relative to it.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// The files an install puts under its prefix: the programs built, their pages,
// the documents, and Pelmar's desktop entry and icon when the window is built.
void expectInstalledFiles(const std::set<std::string>& files) {
    std::set<std::string> expected = {
        "bin/valdrim",
        "bin/exciter-sim",
        "share/man/man1/valdrim.1.gz",
        "share/man/man1/exciter-sim.1.gz",
        "share/doc/dds-lf-exciter/README.md",
        "share/doc/dds-lf-exciter/copyright",
        "share/doc/dds-lf-exciter/changelog.gz",
        "share/doc/dds-lf-exciter/VALDRIM.TXT",
        "share/doc/dds-lf-exciter/SCRIPT.TXT",
        "share/doc/dds-lf-exciter/exciter-sim.md",
        "share/doc/dds-lf-exciter/waterfall.png",
        "share/doc/dds-lf-exciter/99-ftdi-low-latency.rules",
        "share/dds-lf-exciter/JUV.SET",
        "share/dds-lf-exciter/JUVhelp.txt",
    };
    if (built("pelmar"))
        expected.insert({"bin/pelmar", "share/man/man1/pelmar.1.gz", "share/doc/pelmar/copyright", "share/doc/pelmar/changelog.gz"});
    if (built("pelmard"))
        expected.insert({"bin/pelmard", "share/man/man1/pelmard.1.gz", "lib/systemd/system/pelmard.service"});
    if (built("pelmarctl")) expected.insert({"bin/pelmarctl", "share/man/man1/pelmarctl.1.gz"});
    if (EXCITER_PELMAR_DESKTOP) expected.insert({"share/applications/pelmar.desktop", "share/pixmaps/pelmar.xpm"});
    for (const std::string& file : expected) EXPECT_TRUE(files.count(file)) << file << " is missing";
    // Beyond those only documents, each one of docs/ (the manual pages' sources excepted).
    for (const std::string& file : files) {
        if (expected.count(file)) continue;
        const fs::path doc(file);
        EXPECT_TRUE(doc.parent_path() == "share/doc/dds-lf-exciter" &&
                    fs::is_regular_file(fs::path(EXCITER_SOURCE_DIR) / "docs" / doc.filename()))
            << file << " should not be installed";
    }
}

TEST(Install, IntoADestdirUnderThePrefixGiven) {
    const testing_support::ScratchDir destdirScratch("packaging-destdir");
    const fs::path destdir = destdirScratch.path();
    const Result r = run("env DESTDIR=" + shellQuoted(destdir.string()) + " cmake --install " + shellQuoted(EXCITER_BINARY_DIR) +
                          " --prefix /opt/lf",
                      fs::temp_directory_path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(filesUnder(destdir).size(), filesUnder(destdir / "opt" / "lf").size()) << "files outside the prefix";
    const std::set<std::string> files = filesUnder(destdir / "opt" / "lf");
    expectInstalledFiles(files);
    for (const auto& entry : fs::recursive_directory_iterator(destdir)) {
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        const bool program = entry.path().parent_path().filename() == "bin";
        EXPECT_EQ(st.st_mode & 07777u, entry.is_directory() || program ? 0755u : 0644u) << entry.path();
    }
    // The programs installed are the real ones, and the pages read.
    const Result version = run(shellQuoted((destdir / "opt/lf/bin/valdrim").string()) + " --version", destdir);
    EXPECT_EQ(version.out.rfind(std::string("valdrim ") + EXCITER_VERSION + "\n", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("License GPLv3+"), std::string::npos) << version.out;
    // Run from where it was staged, it finds the example beside its bin/.
    const testing_support::ScratchDir homeScratch("packaging-home");
    const Result first = run("env -u TERM XDG_CONFIG_HOME=" + shellQuoted((homeScratch.path() / "config").string()) + " " +
                                 shellQuoted((destdir / "opt/lf/bin/valdrim").string()),
                             homeScratch.path());
    EXPECT_NE(first.err.find("with the example JUV.SET"), std::string::npos) << first.err;
    EXPECT_EQ(readFile(homeScratch.path() / "config/dds-lf-exciter/JUV.SET"),
              readFile(fs::path(EXCITER_SOURCE_DIR) / "docs/JUV.SET"));
    SKIP_WITHOUT_TOOLS("man");
    const Result page = renderPage(destdir / "opt/lf/share/man/man1/exciter-sim.1.gz");
    EXPECT_EQ(page.err, "");
    EXPECT_NE(page.out.find("--png-every"), std::string::npos);
    // pelmard's unit starts the program where it was installed.
    if (built("pelmard")) {
        const std::string unit = readFile(destdir / "opt/lf/lib/systemd/system/pelmard.service");
        EXPECT_NE(unit.find("\nExecStart=/opt/lf/bin/pelmard -C "), std::string::npos) << unit;
    }
}

// The Debian source package (debian/, `make deb`) builds the same program at
// the same version, under the same copyright file, as CPack's package.
TEST(DebianSource, AgreesWithTheProjectsVersionAndCopyright) {
    const fs::path debian = fs::path(EXCITER_SOURCE_DIR) / "debian";
    const std::string changelog = readFile(debian / "changelog");
    EXPECT_EQ(changelog.rfind(std::string("dds-lf-exciter (") + EXCITER_VERSION + ") ", 0), 0u) << changelog.substr(0, 80);
    const std::string control = readFile(debian / "control");
    EXPECT_EQ(control.rfind("Source: dds-lf-exciter\n", 0), 0u);
    EXPECT_NE(control.find("\nPackage: dds-lf-exciter\n"), std::string::npos);
    EXPECT_NE(control.find("debhelper-compat (= 13)"), std::string::npos);
    EXPECT_EQ(readFile(debian / "copyright"), readFile(fs::path(EXCITER_SOURCE_DIR) / "packaging" / "copyright"));
    EXPECT_EQ(readFile(debian / "source" / "format"), "3.0 (native)\n");
}

// lintian's verdict on a .deb: no error, and, from a build with the hardening
// flags (not a sanitizer's), none of its hardening tags (fortify, bind-now,
// relro, PIE, stack protector), which it gives as information only, so they
// are asked for.
void expectLintianClean(const fs::path& deb, const fs::path& folder) {
    const Result lintian = run("lintian --display-info " + shellQuoted(deb.string()), folder);
    EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;  // it fails on errors only
    std::istringstream tags(lintian.out);
    for (std::string line; std::getline(tags, line);) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        if (EXCITER_HARDENED) {
            EXPECT_EQ(line.find(": hardening-"), std::string::npos) << line;
        }
    }
}

// CPack's packages split as debian/ splits them: dds-lf-exciter without the
// window's libraries, pelmar with them and depending on the first.
TEST(Package, DebsDependOnTheLibrariesLinkedAndLintianFindsNoError) {
    SKIP_WITHOUT_TOOLS("cpack", "lintian", "dpkg-shlibdeps", "dpkg-deb");
    const testing_support::ScratchDir outScratch("packaging-deb");
    const fs::path out = outScratch.path();
    const Result pack = run("cpack -G DEB -B " + shellQuoted(out.string()) + " --config " +
                             shellQuoted(std::string(EXCITER_BINARY_DIR) + "/CPackConfig.cmake"),
                         out);
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    std::map<std::string, fs::path> debs;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb") debs[entry.path().filename().string().substr(0, entry.path().filename().string().find('_'))] = entry.path();
    ASSERT_EQ(debs.size(), built("pelmar") ? 2u : 1u) << pack.out;
    ASSERT_TRUE(debs.count("dds-lf-exciter")) << pack.out;
    EXPECT_EQ(debs["dds-lf-exciter"].filename().string().rfind(std::string("dds-lf-exciter_") + EXCITER_VERSION + "_", 0), 0u);

    const auto depends = [&](const std::string& package) {
        return run("dpkg-deb -f " + shellQuoted(debs[package].string()) + " Depends", out).out;
    };
    const std::string station = depends("dds-lf-exciter");
    for (const char* library : {"libc6 ", "libstdc++6 ", "libncursesw6 ", "libpng16-16 "})
        EXPECT_NE(station.find(library), std::string::npos) << library << " not in: " << station;
    EXPECT_EQ(station.find("libfltk"), std::string::npos) << station;
    EXPECT_EQ(station.find("libx11"), std::string::npos) << station;
    if (built("pelmar")) {
        const std::string window = depends("pelmar");
        EXPECT_NE(window.find("libfltk1.3 "), std::string::npos) << "Pelmar's toolkit not in: " << window;
        EXPECT_NE(window.find(std::string("dds-lf-exciter (= ") + EXCITER_VERSION + ")"), std::string::npos) << window;
    }

    // "-rwxr-xr-x root/root  240728 2026-12-22 17:26 ./usr/bin/valdrim": files under /usr.
    std::set<std::string> files;
    for (const auto& [name, deb] : debs) {
        const Result listing = run("dpkg-deb -c " + shellQuoted(deb.string()), out);
        std::istringstream lines(listing.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(" ./");
            EXPECT_EQ(line.find(" ./usr/"), at) << line;
            if (at != std::string::npos && line[0] != 'd') files.insert(line.substr(at + 7));
        }
        expectLintianClean(deb, out);
    }
    expectInstalledFiles(files);
}

}  // namespace
