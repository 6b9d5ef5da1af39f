// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard's systemd unit as systemd reads it: `systemd-analyze verify` finds
// nothing to say, with the program where the build put it and its manual
// page where man finds it (the unit names both), skipped without systemd;
// and its first start putting the example setup in the setup folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "daemon_fixture.h"
#include "tests/support/tools.h"

namespace pelmard::testing {
namespace {

TEST(PelmardUnit, SystemdAnalyzeVerifiesItClean) {
    SKIP_WITHOUT_TOOLS("systemd-analyze");
    StationFolder folder;
    std::stringstream unit;
    unit << std::ifstream(PELMARD_UNIT).rdbuf();
    std::string text = unit.str();
    const std::string installed = "/usr/bin/pelmard";
    ASSERT_NE(text.find("ExecStart=" + installed + " "), std::string::npos) << text;
    text.replace(text.find(installed), installed.size(), PELMARD_PROGRAM);
    std::ofstream(folder.path() / "pelmard.service") << text;
    fs::create_directories(folder.path() / "man" / "man1");
    fs::copy_file(PELMARD_PAGE, folder.path() / "man" / "man1" / "pelmard.1");

    pelmar::testing::ChildProcess verify(folder.path(), {"systemd-analyze", "verify", "pelmard.service"},
                                         {"MANPATH=" + (folder.path() / "man").string()}, "verify.out");
    EXPECT_EQ(verify.waitForExit(patience), 0) << verify.output();
    EXPECT_EQ(verify.output(), "");
}

// The unit's ExecStartPre line as the shell runs it, its specifiers and the
// installed example's folder replaced by the test's.
std::string startPre(const fs::path& setupFolder, const fs::path& exampleFolder) {
    std::ifstream unit(PELMARD_UNIT);
    for (std::string line; std::getline(unit, line);) {
        if (line.rfind("ExecStartPre=+/bin/sh -c '", 0) != 0) continue;
        std::string command = line.substr(std::string("ExecStartPre=+/bin/sh -c '").size());
        command.pop_back();  // the closing quote
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"%E/pelmard", setupFolder.string()},
                                       {"/usr/share/dds-lf-exciter", exampleFolder.string()}})
            for (std::size_t at; (at = command.find(from)) != std::string::npos;) command.replace(at, from.size(), to);
        return command;
    }
    return "";
}

// The first start finds /etc/pelmard empty and puts the example JUV.SET there,
// readable by the service's own user; a setup made since is kept.
TEST(PelmardUnit, TheFirstStartPutsTheExampleSetupInTheSetupFolderAndLaterOnesKeepIt) {
    StationFolder folder;
    const fs::path setup = folder.path() / "etc-pelmard", example = folder.path() / "share";
    fs::create_directories(setup);
    fs::create_directories(example);
    std::ofstream(example / "JUV.SET", std::ios::binary) << "/dev/ttyUSB0\r\n";
    const std::string command = startPre(setup, example);
    ASSERT_NE(command, "") << "no ExecStartPre=+/bin/sh -c '...' in the unit";
    ASSERT_EQ(pelmar::testing::runToEnd({"/bin/sh", "-c", command}), 0) << command;
    EXPECT_EQ(pelmar::testing::fileText(setup / "JUV.SET"), "/dev/ttyUSB0\r\n");
    EXPECT_EQ(fs::status(setup / "JUV.SET").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    std::ofstream(setup / "JUV.SET", std::ios::binary) << "/dev/ttyAMA0\r\n";
    ASSERT_EQ(pelmar::testing::runToEnd({"/bin/sh", "-c", command}), 0) << command;
    EXPECT_EQ(pelmar::testing::fileText(setup / "JUV.SET"), "/dev/ttyAMA0\r\n");
}

}  // namespace
}  // namespace pelmard::testing
