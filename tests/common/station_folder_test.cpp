// SPDX-License-Identifier: GPL-3.0-or-later
// The station folder's rule, case by case: a folder the operator named, or a
// working folder with a JUV.SET, is kept; otherwise the user's configuration
// folder, by XDG's rule; and the wording of a setup file that cannot be read.
#include "common/station_folder.h"

#include <gtest/gtest.h>

namespace exciter {
namespace {

TEST(StationFolder, TheRuleCaseByCase) {
    const struct {
        const char* name;
        StationFacts facts;
        std::string folder;  // empty: the working folder stays
    } cases[] = {
        {"-C given", {true, false, "/x/config", "/home/op"}, ""},
        {"-C given and a JUV.SET here", {true, true, "/x/config", "/home/op"}, ""},
        {"a JUV.SET here", {false, true, "/x/config", "/home/op"}, ""},
        {"none here: XDG_CONFIG_HOME", {false, false, "/x/config", "/home/op"}, "/x/config/dds-lf-exciter"},
        {"none here: HOME", {false, false, "", "/home/op"}, "/home/op/.config/dds-lf-exciter"},
        {"a relative XDG_CONFIG_HOME is ignored", {false, false, "config", "/home/op"}, "/home/op/.config/dds-lf-exciter"},
        {"neither variable", {false, false, "", ""}, ""},
        {"only a relative XDG_CONFIG_HOME", {false, false, "config", ""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stationFolderFor(c.facts), c.folder) << c.name;
}

TEST(StationFolder, AnUnreadableSetupFileIsNamedWithItsFolderAndWhy) {
    EXPECT_EQ(setupFileProblem("/home/op/.config/dds-lf-exciter", "File not found", "No such file or directory"),
              "JUV.SET in /home/op/.config/dds-lf-exciter: File not found (No such file or directory)");
    EXPECT_EQ(setupFileProblem("/st", "File too large", ""), "JUV.SET in /st: File too large");
    EXPECT_EQ(setupFileProblem("", "File not found", "a FIFO, not a regular file"),
              "JUV.SET in the working folder: File not found (a FIFO, not a regular file)");
    EXPECT_EQ(setupFileProblem("/st\x1b[2J", "File not found", ""), "JUV.SET in /st\\x1B[2J: File not found");
}

}  // namespace
}  // namespace exciter
