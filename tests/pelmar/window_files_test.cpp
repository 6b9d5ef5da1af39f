// SPDX-License-Identifier: GPL-3.0-or-later
// The real program given files that are not files: a FIFO at SCHEDULE.TXT
// must neither hold the window from opening nor go unsaid. Same private Xvfb
// and pty as the operator's session.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "setup_fixture.h"
#include "tests/support/pty_exciter.h"
#include "window_fixture.h"

namespace pelmar {
namespace {

// Opened for reading, a FIFO waits for a writer that never comes: the window
// must open anyway, and say why the schedule is not followed.
TEST_F(WindowEndToEnd, AFifoAsTheScheduleIsRefusedAndTheWindowOpens) {
    testing_support::PtyExciter exciter;
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
    ASSERT_EQ(::mkfifo((folder_ / "SCHEDULE.TXT").c_str(), 0600), 0);
    const unsigned long dialog = start({"--schedule"});
    ASSERT_NE(dialog, 0u);
    const std::string refused = "pelmar: SCHEDULE.TXT refused: the station stands by\n";
    for (auto end = std::chrono::steady_clock::now() + patience;
         program_->output().find(refused) == std::string::npos && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string said = program_->output();
    EXPECT_NE(said.find("pelmar: SCHEDULE.TXT is a FIFO, not a regular file\n" + refused), std::string::npos) << said;
    x_.requestClose(dialog);
    expectCleanExit(std::chrono::steady_clock::now());
}

}  // namespace
}  // namespace pelmar
