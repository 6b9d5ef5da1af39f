// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard's systemd unit as systemd reads it: `systemd-analyze verify` finds
// nothing to say, with the program where the build put it and its manual
// page where man finds it (the unit names both). Skipped without systemd.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace pelmard::testing
