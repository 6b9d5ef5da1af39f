// SPDX-License-Identifier: GPL-3.0-or-later
// valdrim.exe, cross-built with mingw-w64, end to end under Wine: in an
// 80 x 25 tmux pane, in a fresh Wine prefix whose COM5 is the pty that
// exciter-sim serves, driven by function keys; the sim's log, the screen and
// the sim's recording decoded by multimon-ng are checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/exciter-sim/sim_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"
#include "tests/support/wine_prefix.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing_support::shellOutput;
using testing_support::WinePrefix;
using testing_support::wineProgram;

std::string quoted(const std::string& s) { return testing_support::shellQuoted(s); }
std::string shell(const std::string& command, int* status = nullptr) { return shellOutput(command, status); }

// A tmux server of its own for each pane (the process and a count name its socket).
class Pane {
public:
    Pane() : base_("LANG=C.UTF-8 tmux -u -L valdrim-wine-" + std::to_string(::getpid()) + "-" + std::to_string(++made_)) {}
    ~Pane() { shell(base_ + " kill-server 2>/dev/null"); }
    bool start(const fs::path& folder, const std::string& program, const std::string& size = "-x 80 -y 25") {
        int status = 0;
        shell(base_ + " -f /dev/null new-session -d " + size + " -s wine -c " + quoted(folder.string()) + " " +
                  // Wine's console leaves the cursor where the program's screen had it: the
                  // status goes on a line of its own.
                  quoted("env LANG=C.UTF-8 " + program + "; s=$?; echo; echo VALDRIM-EXIT=$s; sleep 600"),
              &status);
        return status == 0;
    }
    void keys(const std::string& keys) { shell(base_ + " send-keys -t wine " + keys); }
    // Where the terminal's cursor is: "column row", counted from 0.
    std::string cursor() { return shell(base_ + " display-message -p -t wine '#{cursor_x} #{cursor_y}'"); }
    std::string screen(bool colours = false) {
        return shell(base_ + " capture-pane -p " + (colours ? "-e " : "") + "-t wine");
    }
    // Polls the cursor until it stands at "column row" (the text and the cursor come in two steps).
    bool waitForCursor(const std::string& at, std::chrono::seconds timeout = 60s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (cursor() == at + "\n") return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // Polls the pane until the text shows, with room for Wine on a loaded machine.
    bool waitFor(const std::string& text, std::chrono::seconds timeout = 120s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

private:
    static inline std::atomic<int> made_{0};
    std::string base_;
};

// The commands the sim's log shows, in order: the first word of each line
// after its time, for the lines that are commands the sim was sent.
std::vector<std::string> commandsIn(const std::string& log) {
    std::vector<std::string> commands;
    static const std::regex line(R"(^[0-9.]+ ([A-Z][0-9A-F]*~?) )");
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line)) commands.push_back(m[1]);
    }
    return commands;
}

// The last carrier command the program sent ("T" or "X"), or "" when none.
std::string lastCarrierCommand(const std::string& log) {
    std::string last;
    for (const std::string& c : commandsIn(log))
        if (c == "T" || c == "X") last = c;
    return last;
}

// Waits until the sim's log holds `text` `count` times; false when it has not
// within a bound that only guards against a hang.
bool waitForCount(const simtest::SimProcess& sim, const std::string& text, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + 300s;
    for (;;) {
        const std::string log = sim.logText();
        std::size_t found = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
        if (found >= count) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(200ms);
    }
}

void setPortField(const fs::path& setup, const std::string& port) {
    std::ifstream in(setup, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = port + text.substr(text.find('\r'));
    std::ofstream(setup, std::ios::binary) << text;
}

// The sim on a pty with a JUV.SET for COM5 in a folder of the test's own, a
// Wine prefix whose COM5 is that pty, and the example beacon script.
class WineEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(VALDRIM_EXE).empty())
            GTEST_SKIP() << "x86_64-w64-mingw32-g++-posix is not installed (Debian package g++-mingw-w64-x86-64-posix)";
        if (wineProgram().empty()) GTEST_SKIP() << "wine64 is not installed (Debian package wine64)";
        SKIP_WITHOUT_TOOLS("tmux", "tmux");
        ASSERT_FALSE(folder.empty());
        fs::copy_file(fs::path(EXCITER_DOCS_DIR) / "SCRIPT.TXT", folder / "SCRIPT.TXT");
        // Sped up so that the script's QRSS part passes in seconds (a download's
        // pauses are on the wall clock and keep their meaning); the recording at
        // a low rate, since every wall-clock second is a hundred of it.
        sim = std::make_unique<simtest::SimProcess>(
            std::vector<std::string>{"--speed", "100", "--wav", "--rate", "4000", "--setup-file",
                                     (folder / "JUV.SET").string()},
            folder.string());
        ASSERT_TRUE(sim->started());
        setPortField(folder / "JUV.SET", "5");
        prefix = std::make_unique<WinePrefix>(folder, sim->devicePath());
    }

    testing_support::ScratchDir scratch{"valdrim-wine"};
    const fs::path folder = scratch.path();
    std::unique_ptr<simtest::SimProcess> sim;
    std::unique_ptr<WinePrefix> prefix;
    Pane pane;
};

TEST_F(WineEndToEnd, FunctionKeysDriveTheExciterAndTheDownloadedBeaconDecodes) {
    ASSERT_TRUE(pane.start(folder, prefix->run(VALDRIM_EXE)));
    ASSERT_TRUE(pane.waitFor("Connect to COM5")) << pane.screen();
    EXPECT_NE(pane.screen().find("┌───────────────┐"), std::string::npos) << pane.screen();
    EXPECT_NE(pane.screen().find("│F12 TX OFF     │"), std::string::npos) << pane.screen();
    // Colours as console attributes, which Wine's console gives the terminal as SGR colours.
    const std::string coloured = pane.screen(true);
    const struct {
        int colour;
        const char* sgr;   // the foreground code it shows as
        const char* text;
    } colours[] = {
        {14, "93", "LF Exciter Controller"},
        {13, "95", "Connect to COM5"},
        {6, "33", "Settings are lost"},
        {15, "97", "\u2502F12 TX OFF"},
    };
    for (const auto& c : colours)
        EXPECT_NE(coloured.find(std::string("\x1b[") + c.sgr + "m" + c.text), std::string::npos)
            << "colour " << c.colour << " for " << c.text << "\n" << coloured;

    pane.keys("F6");
    ASSERT_TRUE(pane.waitFor("Enter frequency (Hz)")) << pane.screen();
    pane.keys("136000");
    // The number entry reads at row 23, column 35, after "? ": the cursor follows what is typed.
    EXPECT_TRUE(pane.waitFor("? 136000")) << pane.screen();
    EXPECT_TRUE(pane.waitForCursor("42 22")) << pane.cursor();
    pane.keys("Enter");
    EXPECT_TRUE(sim->waitForLog("F0FAACE frequency 136000.05 Hz")) << sim->logText();
    EXPECT_TRUE(pane.waitFor("Frequency F0FAACE set!")) << pane.screen();

    pane.keys("F9");
    ASSERT_TRUE(pane.waitFor("Source File Name: ")) << pane.screen();
    pane.keys("SCRIPT.TXT Enter");
    ASSERT_TRUE(pane.waitFor("Press ESC to continue...", 180s)) << pane.screen();
    const std::string message = "BF2FC0FB98CFD26FE00C018181801090201053F15061212F1FE000601053F15061212FF~";
    EXPECT_TRUE(sim->waitForLog(message + " beacon memory loaded: ")) << sim->logText();
    pane.keys("Escape");
    ASSERT_TRUE(pane.waitFor("Function Menu:")) << pane.screen();

    pane.keys("F1");
    EXPECT_TRUE(pane.waitFor("ASK Mode set!")) << pane.screen();
    // Two whole messages of the beacon, some 410 s of the exciter's time each:
    // the decoder learns the Morse speed on the first.
    EXPECT_TRUE(waitForCount(*sim, "end of message, repeats", 2)) << sim->logText().substr(0, 3000);

    pane.keys("r");
    EXPECT_TRUE(sim->waitForLog("R report sent")) << sim->logText();
    // The exciter's answer on the report line: the beacon's 35 bytes in its memory.
    EXPECT_TRUE(pane.waitFor(" beacon, 35 bytes")) << pane.screen();

    pane.keys("Escape");
    EXPECT_TRUE(pane.waitFor("VALDRIM-EXIT=0")) << pane.screen();
    ASSERT_EQ(sim->stop(SIGTERM), 0) << sim->stderrText();
    const std::string log = sim->logText();
    const std::vector<std::string> commands = commandsIn(log);
    const std::vector<std::string> expected = {"F0FAACE", message, "M1", "R"};
    EXPECT_EQ(commands, expected) << log.substr(0, 3000);
    EXPECT_NE(lastCarrierCommand(log), "T") << log.substr(0, 3000);

    if (testing_support::onPath("multimon-ng") && testing_support::onPath("sox")) {
        // From the beacon's start on: the hours of the exciter's time before it are silence.
        std::smatch start;
        ASSERT_TRUE(std::regex_search(log, start, std::regex(R"((?:^|\n)([0-9.]+) M1 )"))) << log.substr(0, 3000);
        const std::string decoded = shell("sox " + quoted((folder / "on-air.wav").string()) +
                                          " -t raw -e signed-integer -b 16 -r 22050 - trim " + std::string(start[1]) +
                                          " remix 1 2>/dev/null | multimon-ng -q -c -a MORSE_CW -t raw - 2>&1");
        EXPECT_NE(decoded.find("N0CALL"), std::string::npos) << decoded;
    } else {
        ADD_FAILURE() << "multimon-ng or sox is not installed (Debian packages multimon-ng, sox)";
    }
}

}  // namespace

// Ctrl+C ends the program with SIGINT's status and the carrier off, both in
// the middle of a keyed dash and with the carrier switched on by F11. (Wine
// lets a second program open a COM port that one holds, which Windows' serial
// driver refuses: that refusal is not tested here.)
TEST_F(WineEndToEnd, CtrlCSwitchesTheCarrierOff) {
    const struct {
        const char* when;
        const char* keys;
        const char* waitFor;   // on the screen, once the carrier is on
    } cases[] = {
        {"in a dash of the ID", "i", nullptr},
        {"after TX ON", "F11", "TRANSMITTER ON!"},
    };
    for (const auto& c : cases) {
        Pane program;
        ASSERT_TRUE(program.start(folder, prefix->run(VALDRIM_EXE)));
        ASSERT_TRUE(program.waitFor("Function Menu:")) << program.screen();
        const std::size_t before = sim->logText().size();
        program.keys(c.keys);
        if (c.waitFor) {
            ASSERT_TRUE(program.waitFor(c.waitFor)) << c.when << "\n" << program.screen();
        } else {
            ASSERT_TRUE(program.waitFor("Enter text:")) << program.screen();
            program.keys("TTTTTTTT Enter");   // dashes: 0.3 s on, 0.1 s off
        }
        const auto carrierOn = [&] { return sim->logText().find(" T carrier on", before) != std::string::npos; };
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!carrierOn() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(carrierOn()) << c.when << "\n" << sim->logText();
        program.keys("C-c");
        EXPECT_TRUE(program.waitFor("VALDRIM-EXIT=130")) << c.when << "\n" << program.screen();
        const auto carrierOff = [&] { return lastCarrierCommand(sim->logText().substr(before)) == "X"; };
        const auto offBy = std::chrono::steady_clock::now() + 30s;
        while (!carrierOff() && std::chrono::steady_clock::now() < offBy) std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(carrierOff()) << c.when << "\n" << sim->logText().substr(before);
        const std::vector<std::string> commands = commandsIn(sim->logText().substr(before));
        EXPECT_LT(std::count(commands.begin(), commands.end(), "T"), 8) << c.when;   // the ID cut short
    }
    EXPECT_EQ(sim->stop(SIGTERM), 0) << sim->stderrText();
}

// A console window too small for the screen is said, and the keys are held
// (F11 keys nothing unseen); ESC still ends the program.
TEST_F(WineEndToEnd, TooSmallAConsoleIsSaidAndHoldsTheKeys) {
    ASSERT_TRUE(pane.start(folder, prefix->run(VALDRIM_EXE), "-x 60 -y 20"));
    ASSERT_TRUE(pane.waitFor("VALDRIM needs a console window of at least 80 x 25;")) << pane.screen();
    EXPECT_NE(pane.screen().find("Keys are held until then; ESC ends VALDRIM."), std::string::npos) << pane.screen();
    pane.keys("F11");
    pane.keys("Escape");
    EXPECT_TRUE(pane.waitFor("VALDRIM-EXIT=0")) << pane.screen();
    ASSERT_EQ(sim->stop(SIGTERM), 0) << sim->stderrText();
    EXPECT_EQ(commandsIn(sim->logText()), std::vector<std::string>{}) << sim->logText();
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The installer, silent, for the user alone: the program and its Start-menu
// entry; the installed program's first start makes the station folder with the
// example JUV.SET and says so; the uninstaller takes the program and its entry
// away and leaves the station folder.
TEST(WineInstaller, InstallsForTheUserMakesTheStationFolderAndUninstalls) {
    if (std::string(VALDRIM_INSTALLER).empty())
        GTEST_SKIP() << "the installer is not built: mingw-w64, nsis or zip is not installed "
                        "(Debian packages g++-mingw-w64-x86-64-posix, nsis, zip)";
    if (wineProgram().empty()) GTEST_SKIP() << "wine64 is not installed (Debian package wine64)";
    const testing_support::ScratchDir scratch("valdrim-installer");
    const fs::path folder = scratch.path();
    ASSERT_FALSE(folder.empty());
    const WinePrefix prefix(folder, "");
    int status = -1;
    const std::string installing = shell(prefix.run(VALDRIM_INSTALLER) + " /S 2>&1", &status);
    ASSERT_EQ(status, 0) << installing;
    prefix.waitForPrograms();
    const fs::path user = prefix.userFolder();
    ASSERT_FALSE(user.empty());
    const fs::path program = user / "AppData/Local/Programs/dds-lf-exciter";
    const fs::path entries = user / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/DDS LF exciter";
    for (const fs::path& installed : {program / "valdrim.exe", program / "pelmar.exe", program / "example/JUV.SET",
                                      program / "VALDRIM.TXT", program / "example/JUVhelp.txt", program / "README-Windows.txt",
                                      program / "COPYING.txt", program / "uninstall.exe", entries / "Pelmar.lnk",
                                      entries / "VALDRIM.lnk", entries / "Uninstall.lnk"})
        EXPECT_TRUE(fs::is_regular_file(installed)) << installed;

    // Started where there is no JUV.SET, without a console (so it ends at that).
    fs::create_directory(folder / "elsewhere");
    const fs::path station = user / "AppData/Roaming/dds-lf-exciter";
    const std::string first =
        shell("cd " + quoted((folder / "elsewhere").string()) + " && " + prefix.run((program / "valdrim.exe").string()) +
                  " 2>&1 </dev/null",
              &status);
    EXPECT_EQ(status, 1) << first;
    EXPECT_NE(first.find("VALDRIM: made the station folder C:\\users\\"), std::string::npos) << first;
    EXPECT_NE(first.find("\\AppData\\Roaming\\dds-lf-exciter with the example JUV.SET"), std::string::npos) << first;
    EXPECT_NE(first.find("start VALDRIM in a console window"), std::string::npos) << first;
    EXPECT_EQ(fileText(station / "JUV.SET"), fileText(fs::path(EXCITER_DOCS_DIR) / "JUV.SET"));
    const std::string again =
        shell("cd " + quoted((folder / "elsewhere").string()) + " && " + prefix.run((program / "valdrim.exe").string()) +
              " 2>&1 </dev/null");
    EXPECT_EQ(again.find("made the station folder"), std::string::npos) << again;

    // The uninstaller runs a copy of itself and returns at once: the prefix's programs are waited for.
    shell(prefix.run((program / "uninstall.exe").string()) + " /S 2>&1", &status);
    EXPECT_EQ(status, 0);
    prefix.waitForPrograms();
    EXPECT_FALSE(fs::exists(program));
    EXPECT_FALSE(fs::exists(entries));
    EXPECT_TRUE(fs::is_regular_file(station / "JUV.SET"));   // the user's setup stays
}
