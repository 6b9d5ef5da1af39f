// SPDX-License-Identifier: GPL-3.0-or-later
// VALDRIM against the virtual exciter, end to end: in a tmux pane, with the
// JUV.SET exciter-sim writes, F9 compiles and downloads docs/SCRIPT.TXT, F1
// starts the beacon; the sim's log, decoded by libcw, gives the script's text.
// And the demo on a terminal: its steps, Enter, VALDRIM, the steps again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "sim_harness.h"
#include "tests/support/tools.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;

std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    int raw = ::pclose(p);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// A tmux server of its own for each pane (the process and a count name its socket).
class Pane {
public:
    Pane()
        : base_("LANG=C.UTF-8 tmux -u -L exciter-sim-" + std::to_string(::getpid()) + "-" + std::to_string(++made_)) {}
    ~Pane() { shell(base_ + " kill-server 2>/dev/null"); }
    bool start(const std::string& folder, const std::string& program) {
        int status = 0;
        shell(base_ + " -f /dev/null new-session -d -x 80 -y 25 -s sim -c '" + folder + "' 'env LANG=C.UTF-8 " +
                  program + "; echo VALDRIM-EXIT=$?; sleep 600'",
              &status);
        return status == 0;
    }
    void keys(const std::string& keys) { shell(base_ + " send-keys -t sim " + keys); }
    std::string screen() { return shell(base_ + " capture-pane -p -t sim"); }
    bool waitFor(const std::string& text, std::chrono::seconds timeout = 60s) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    static inline std::atomic<int> made_{0};
    std::string base_;
};

// The plain text of a beacon script: what is left without its $ commands,
// end mark and line ends, runs of spaces taken as one.
std::string scriptText(const std::string& script) {
    std::string text;
    for (std::size_t i = 0; i < script.size(); ++i) {
        char c = script[i];
        if (c == '$' && i + 1 < script.size()) {
            char letter = static_cast<char>(script[++i] & ~0x20);
            i += letter == 'M' ? 1 : letter == 'F' ? 6 : letter == 'A' ? 2 : letter == 'K' ? 4 : 0;
        } else if (c == '~') {
            break;
        } else if (static_cast<unsigned char>(c) >= 32 && !(c == ' ' && (text.empty() || text.back() == ' '))) {
            text += c;
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST(ValdrimWithExciterSim, ScriptDownloadedByF9AndStartedByF1DecodesToTheScriptText) {
    SKIP_WITHOUT_TOOLS("tmux");

    std::string dir = simtest::freshDir("valdrim");
    std::filesystem::copy_file(std::string(EXCITER_DOCS_DIR) + "/SCRIPT.TXT", dir + "/SCRIPT.TXT");
    const std::string expected = scriptText(simtest::readFile(dir + "/SCRIPT.TXT"));
    ASSERT_FALSE(expected.empty());

    // Sped up so that the script's QRSS part passes in seconds; a download's
    // pauses are on the wall clock and keep their meaning.
    simtest::SimProcess sim({"--speed", "400", "--setup-file", dir + "/JUV.SET"}, dir);
    ASSERT_TRUE(sim.started());
    Pane pane;
    ASSERT_TRUE(pane.start(dir, VALDRIM_PROGRAM));
    ASSERT_TRUE(pane.waitFor("Function Menu:")) << pane.screen();

    pane.keys("F9");
    ASSERT_TRUE(pane.waitFor("Source File Name: ")) << pane.screen();
    pane.keys("SCRIPT.TXT Enter");
    ASSERT_TRUE(pane.waitFor("Press ESC to continue...", 120s)) << pane.screen();
    pane.keys("Escape");
    ASSERT_TRUE(pane.waitFor("Function Menu:")) << pane.screen();
    pane.keys("F1");
    ASSERT_TRUE(pane.waitFor("ASK Mode set!")) << pane.screen();
    // One whole message of the beacon, some 470 s of the exciter's time.
    EXPECT_TRUE(sim.waitForLog("end of message, repeats")) << sim.logText().substr(0, 3000);
    pane.keys("Escape");
    EXPECT_TRUE(pane.waitFor("VALDRIM-EXIT=0")) << pane.screen();

    ASSERT_EQ(sim.stop(SIGTERM), 0) << sim.stderrText();
    std::string log = sim.logText();
    EXPECT_NE(log.find(" beacon memory loaded: "), std::string::npos) << log.substr(0, 3000);
    EXPECT_EQ(simtest::copyBeacon(log), expected) << log.substr(0, 3000);
}

TEST(ValdrimWithExciterSim, DemoOnATerminalShowsItsStepsWaitsForEnterAndShowsThemAgainWithTheOutputs) {
    SKIP_WITHOUT_TOOLS("tmux");
    // A build folder of its own (the programs linked in) so the demo folder is the test's.
    const std::string build = simtest::freshDir("terminal-demo");
    std::filesystem::create_directory_symlink(std::filesystem::path(VALDRIM_PROGRAM).parent_path(), build + "/bin");
    const std::string steps = "F9, SCRIPT.TXT, Enter   compiles the example beacon script";
    Pane pane;
    ASSERT_TRUE(pane.start(build, std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + EXCITER_SOURCE_DIR +
                                      "/scripts/run-demo '" + build + "'"));
    ASSERT_TRUE(pane.waitFor("Press Enter to start VALDRIM")) << pane.screen();
    EXPECT_NE(pane.screen().find(steps), std::string::npos) << pane.screen();
    std::this_thread::sleep_for(1s);  // it waits: neither the exciter nor VALDRIM has started
    EXPECT_FALSE(std::filesystem::exists(build + "/demo/exciter-sim.log"));
    EXPECT_EQ(pane.screen().find("Function Menu:"), std::string::npos);

    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("Function Menu:")) << pane.screen();
    pane.keys("Escape");
    ASSERT_TRUE(pane.waitFor("VALDRIM-EXIT=0")) << pane.screen();
    const std::string end = pane.screen();
    const std::size_t outputs = end.find("What went on air:");
    ASSERT_NE(outputs, std::string::npos) << end;
    const std::size_t again = end.rfind(steps);
    EXPECT_NE(again, std::string::npos) << end;
    EXPECT_LT(again, outputs) << end;
    EXPECT_GT(again, end.find("exciter-sim is on ")) << "the steps are not shown again at the end:\n" << end;
    EXPECT_NE(end.find("waterfall  " + build + "/demo/waterfall.png"), std::string::npos) << end;
    EXPECT_TRUE(std::filesystem::exists(build + "/demo/waterfall.png"));
}

}  // namespace
