// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian packages built from debian/ as `make deb` does (without the
// tests): dds-lf-exciter for a machine without a screen, depending on no X
// library, and pelmar, the window, depending on it; lintian's verdict on
// both; and the maintainer scripts' effect on the service, run with stand-ins
// for systemctl: installing starts and enables nothing, removing stops
// pelmard, purging takes its setup, its state and its enable links away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

// One build for every test here: the source tree copied (the build folders
// aside), built by dpkg-buildpackage under the nocheck profile.
class DebianPackages : public ::testing::Test {
protected:
    // Inside a package build (dpkg-buildpackage exports DEB_RULES_REQUIRES_ROOT) that build is the test.
    static bool insidePackageBuild() { return std::getenv("DEB_RULES_REQUIRES_ROOT") != nullptr; }

    static void SetUpTestSuite() {
        if (insidePackageBuild() || !testing_support::missingTool({"dpkg-buildpackage", "dpkg-deb", "dh", "cmake"}).empty())
            return;
        scratch_ = new testing_support::ScratchDir("debian-packages");
        const fs::path source = scratch_->path() / "dds-lf-exciter";
        fs::create_directory(source);
        for (const auto& entry : fs::directory_iterator(EXCITER_SOURCE_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("build", 0) == 0 || name == ".git") continue;
            fs::copy(entry.path(), source / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        build_ = new Result(run("env DEB_BUILD_OPTIONS='nocheck parallel=4' dpkg-buildpackage -us -uc -b -Pnocheck",
                                source, 1800));
        for (const auto& entry : fs::directory_iterator(scratch_->path())) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".deb" || name.find("-dbgsym_") != std::string::npos) continue;
            (*debs_)[name.substr(0, name.find('_'))] = entry.path();
        }
    }
    static void TearDownTestSuite() {
        delete build_;
        delete scratch_;
        build_ = nullptr;
        scratch_ = nullptr;
        debs_->clear();
    }
    void SetUp() override {
        if (insidePackageBuild()) GTEST_SKIP() << "run inside a package build, which this test makes itself";
        SKIP_WITHOUT_TOOLS("dpkg-buildpackage", "dpkg-deb", "dh", "cmake");
        ASSERT_EQ(build_->status, 0) << build_->out.substr(build_->out.size() > 4000 ? build_->out.size() - 4000 : 0)
                                     << build_->err;
        ASSERT_EQ(debs_->size(), 2u) << build_->out;
    }

    static fs::path deb(const std::string& package) { return debs_->at(package); }
    static std::string field(const std::string& package, const std::string& name) {
        return run("dpkg-deb -f " + shellQuoted(deb(package).string()) + " " + name, scratch_->path()).out;
    }
    // The package names a Depends field lists, versions aside.
    static std::set<std::string> dependencies(const std::string& package) {
        std::set<std::string> names;
        std::istringstream items(field(package, "Depends"));
        for (std::string item; std::getline(items, item, ',');) {
            const std::size_t start = item.find_first_not_of(" \n");
            if (start != std::string::npos) names.insert(item.substr(start, item.find_first_of(" \n(", start) - start));
        }
        return names;
    }
    // The files of a package, "usr/bin/pelmard" and so on.
    static std::set<std::string> files(const std::string& package) {
        std::set<std::string> list;
        std::istringstream lines(run("dpkg-deb -c " + shellQuoted(deb(package).string()), scratch_->path()).out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(" ./");
            if (at != std::string::npos && line[0] != 'd') list.insert(line.substr(at + 3, line.find(" -> ") - at - 3));
        }
        return list;
    }

    static inline testing_support::ScratchDir* scratch_ = nullptr;
    static inline Result* build_ = nullptr;
    static inline std::map<std::string, fs::path>* debs_ = new std::map<std::string, fs::path>;
};

TEST_F(DebianPackages, TheHeadlessOneHoldsTheStationWithoutAWindowAndNeedsNoXLibrary) {
    const std::set<std::string> depends = dependencies("dds-lf-exciter");
    for (const char* library : {"libc6", "libstdc++6", "libncursesw6", "libpng16-16", "libsystemd0"})
        EXPECT_TRUE(depends.count(library)) << library << " not in: " << field("dds-lf-exciter", "Depends");
    for (const std::string& name : depends)
        for (const char* window : {"libfltk", "libx", "libfontconfig", "libgl"})
            EXPECT_NE(name.rfind(window, 0), 0u) << name << " is a window's library";
    const std::set<std::string> headless = files("dds-lf-exciter");
    for (const char* file : {"usr/bin/pelmard", "usr/bin/pelmarctl", "usr/bin/valdrim", "usr/bin/exciter-sim",
                             "usr/share/man/man1/pelmard.1.gz", "usr/share/man/man1/pelmarctl.1.gz",
                             "usr/share/man/man1/valdrim.1.gz", "usr/share/man/man1/exciter-sim.1.gz",
                             "usr/share/dds-lf-exciter/JUV.SET", "usr/share/dds-lf-exciter/JUVhelp.txt",
                             "usr/share/doc/dds-lf-exciter/copyright", "lib/systemd/system/pelmard.service"})
        EXPECT_TRUE(headless.count(file)) << file << " is not in dds-lf-exciter";
    // The documents, compressed when large.
    for (const char* doc : {"README.md", "schedule.md", "JUVhelp.txt"})
        EXPECT_TRUE(headless.count(std::string("usr/share/doc/dds-lf-exciter/") + doc) ||
                    headless.count(std::string("usr/share/doc/dds-lf-exciter/") + doc + ".gz"))
            << doc << " is not in dds-lf-exciter's documents";
    for (const char* window : {"usr/bin/pelmar", "usr/share/man/man1/pelmar.1.gz", "usr/share/applications/pelmar.desktop",
                               "usr/share/pixmaps/pelmar.xpm"})
        EXPECT_FALSE(headless.count(window)) << window << " is the window's";
}

// Every installed document a manual page or the unit names is where the package puts it.
TEST_F(DebianPackages, TheDocumentsThePagesAndTheUnitNameAreInstalledThere) {
    std::set<std::string> installed = files("dds-lf-exciter");
    installed.merge(files("pelmar"));
    std::vector<fs::path> sources = {fs::path(EXCITER_SOURCE_DIR) / "packaging/pelmard.service"};
    for (const auto& entry : fs::directory_iterator(fs::path(EXCITER_SOURCE_DIR) / "docs/man")) sources.push_back(entry.path());
    const std::regex named(R"(/usr/share/doc/dds-lf-exciter/[A-Za-z0-9._-]*[A-Za-z0-9])");
    int names = 0;
    for (const fs::path& source : sources) {
        std::string text = readFile(source);
        for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
            ++names;
            EXPECT_TRUE(installed.count(it->str().substr(1))) << source.filename() << " names " << it->str();
        }
    }
    EXPECT_GE(names, 3);
}

TEST_F(DebianPackages, TheWindowOneDependsOnTheHeadlessOneAtItsVersion) {
    const std::string depends = field("pelmar", "Depends");
    EXPECT_NE(depends.find(std::string("dds-lf-exciter (= ") + EXCITER_VERSION + ")"), std::string::npos) << depends;
    EXPECT_TRUE(dependencies("pelmar").count("libfltk1.3")) << depends;
    const std::set<std::string> window = files("pelmar");
    for (const char* file : {"usr/bin/pelmar", "usr/share/man/man1/pelmar.1.gz", "usr/share/applications/pelmar.desktop",
                             "usr/share/pixmaps/pelmar.xpm", "usr/share/doc/pelmar/copyright"})
        EXPECT_TRUE(window.count(file)) << file << " is not in pelmar";
    for (const std::string& file : window) EXPECT_EQ(file.find("lib/systemd"), std::string::npos) << file;
}

TEST_F(DebianPackages, LintianFindsNoErrorOrWarningInEither) {
    SKIP_WITHOUT_TOOLS("lintian");
    for (const char* package : {"dds-lf-exciter", "pelmar"}) {
        SCOPED_TRACE(package);
        const Result lintian = run("lintian " + shellQuoted(deb(package).string()), scratch_->path(), 300);
        EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
        std::istringstream tags(lintian.out);
        for (std::string line; std::getline(tags, line);) {
            EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
            EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
        }
    }
}

// The calls the scripts made, one a line, "== postinst configure" before each script's.
std::map<std::string, std::string> callsByScript(const std::string& log) {
    std::map<std::string, std::string> calls;
    std::string script;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("== ", 0) == 0)
            script = line.substr(3);
        else
            calls[script] += line + "\n";
    }
    return calls;
}

TEST_F(DebianPackages, InstallingStartsNothingRemovingStopsPelmardPurgingCleansUp) {
    SKIP_WITHOUT_TOOLS("unshare");
    const testing_support::ScratchDir work("maintainer-scripts");
    const fs::path control = work.path() / "control";
    ASSERT_EQ(run("dpkg-deb -e " + shellQuoted(deb("dds-lf-exciter").string()) + " " + shellQuoted(control.string()),
                  work.path())
                  .status,
              0);
    for (const char* script : {"postinst", "prerm", "postrm"}) EXPECT_TRUE(fs::exists(control / script)) << script;
    const std::string script = shellQuoted(std::string(EXCITER_SOURCE_DIR) + "/tests/packaging/maintainer_scripts.sh") +
                               " " + shellQuoted(control.string()) + " " + shellQuoted(work.path().string());
    // A user namespace of its own keeps the scripts from writing anywhere they
    // should not; a chroot (a build root) refuses one, where root makes the
    // mount namespace alone.
    Result r = run("unshare -rm sh " + script, work.path());
    if (r.err.rfind("unshare: ", 0) == 0 && ::geteuid() == 0) r = run("unshare -m sh " + script, work.path());
    if (r.err.rfind("unshare: ", 0) == 0) GTEST_SKIP() << "no mount namespace of its own here: " << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::map<std::string, std::string> calls = callsByScript(readFile(work.path() / "calls"));

    // Installed: systemd told of the new unit, the unit neither enabled nor started.
    const std::string install = calls.at("postinst configure");
    EXPECT_NE(install.find("systemctl --system daemon-reload\n"), std::string::npos) << install;
    EXPECT_NE(install.find("deb-systemd-helper update-state pelmard.service\n"), std::string::npos) << install;
    // Upgraded: restarted only if it runs.
    const std::string upgrade = calls.at("postinst configure 1.0.0");
    EXPECT_NE(upgrade.find("systemctl try-restart pelmard.service\n"), std::string::npos) << upgrade;
    for (const std::string& text : {install, upgrade}) {
        for (const char* verb : {" enable ", " start ", " restart ", " reenable "})
            EXPECT_EQ(text.find(verb), std::string::npos) << verb << " in:\n" << text;
    }
    // Removed: stopped (the carrier goes off as it ends), systemd told the unit has gone.
    EXPECT_EQ(calls.count("prerm remove") ? calls.at("prerm remove") : "", "systemctl stop pelmard.service\n");
    EXPECT_NE(calls.at("postrm remove").find("systemctl --system daemon-reload\n"), std::string::npos);
    // Purged: the enable links systemd's helper recorded, the setup and the state.
    EXPECT_NE(calls.at("postrm purge").find("deb-systemd-helper purge pelmard.service\n"), std::string::npos)
        << calls.at("postrm purge");
    EXPECT_TRUE(fs::exists(work.path() / "root"));
    for (const char* left : {"etc/pelmard", "var/lib/pelmard", "var/lib/private/pelmard"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(work.path() / "root" / left))) << left << " is left after the purge";
}

}  // namespace
