// SPDX-License-Identifier: GPL-3.0-or-later
// The setup step against what the tests run: every outside program's package
// in the tools table is in one of the lists `make setup` installs
// (scripts/packages*.txt), so a fresh machine's `make test` skips nothing for
// want of a package nobody installs; and `make run` building every program.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/tools.h"

namespace {

// The package names of a list: one a line, '#' comments and blank lines aside.
std::set<std::string> packagesOf(const std::filesystem::path& list) {
    std::ifstream in(list);
    EXPECT_TRUE(in) << list;
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        names.insert(line.substr(start, line.find_last_not_of(" \t\r") + 1 - start));
    }
    return names;
}

TEST(SetupLists, NameThePackageOfEveryProgramTheTestsRun) {
    const std::filesystem::path scripts = std::filesystem::path(EXCITER_SOURCE_DIR) / "scripts";
    std::set<std::string> installed;
    for (const auto& entry : std::filesystem::directory_iterator(scripts)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("packages", 0) == 0 && entry.path().extension() == ".txt") installed.merge(packagesOf(entry.path()));
    }
    ASSERT_TRUE(installed.count("cmake"));  // the lists were read
    for (const testing_support::OutsideTool& tool : testing_support::outsideTools)
        EXPECT_TRUE(installed.count(std::string(tool.package)))
            << tool.program << "'s package " << tool.package << " is in none of scripts/packages*.txt";
}

// The launchers' rule: a program found on PATH that the table lacks fails the
// test that runs it; the programs built and the scripts, named by path, pass.
TEST(SetupLists, AProgramOutsideTheTableFailsTheTestThatRunsIt) {
    EXPECT_NONFATAL_FAILURE(testing_support::missingTool({"convert"}), "convert is run by a test but is not in");
    EXPECT_EQ(testing_support::missingTool({"/bin/sh"}), "");
}

// `make run` builds every program of the station (each has its manual page),
// so the README's commands after it find them all.
TEST(MakeRun, BuildsEveryProgramOfTheStation) {
    std::ifstream makefile(std::filesystem::path(EXCITER_SOURCE_DIR) / "Makefile");
    std::set<std::string> built;
    for (std::string line; std::getline(makefile, line);) {
        if (line.rfind("PROGRAMS = ", 0) != 0) continue;
        std::istringstream words(line.substr(11));
        for (std::string word; words >> word;) built.insert(word);
    }
    ASSERT_FALSE(built.empty()) << "no PROGRAMS line in the Makefile";
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(EXCITER_SOURCE_DIR) / "docs/man"))
        EXPECT_TRUE(built.count(entry.path().stem().string())) << entry.path().stem() << " is not built by make run";
}

}  // namespace
