// SPDX-License-Identifier: GPL-3.0-or-later
// The real program end to end: build/bin/valdrim in an 80 x 25 tmux pane with
// a UTF-8 locale, its JUV.SET pointing at the pty fixture, driven by keys;
// the line's bytes and the screen tmux shows are checked. Also its start-up
// failures, which need no terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/comma_locale.h"
#include "tests/support/pty_exciter.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command; gives its stdout and sets the exit status.
std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int raw = ::pclose(p);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

void writeSetup(const fs::path& folder, const std::string& port, const std::string& baud = "9600") {
    std::ofstream(folder / "JUV.SET", std::ios::binary)
        << port << "\r\n" << baud << "\r\n20000000\r\n136500\r\n0\r\nASK Morse,0,0,0.1\r\n";
}

// Each pane has a tmux server of its own: a socket named by the process and
// a count, so one pane's kill-server never races the next one's new-session.
class Tmux {
public:
    Tmux() : socket_("valdrim-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++made_)) {}
    ~Tmux() { shell(base() + " kill-server 2>/dev/null"); }

    bool start(const fs::path& folder, const std::string& program, const std::string& size = "-x 80 -y 25") {
        int status = 0;
        shell(base() + " -f /dev/null new-session -d " + size + " -s e2e -c " + quoted(folder.string()) + " " +
                  quoted("env LANG=C.UTF-8 " + program + "; echo VALDRIM-EXIT=$?; sleep 600"),
              &status);
        return status == 0;
    }
    void keys(const std::string& keys) { shell(base() + " send-keys -t e2e " + keys); }
    // Bytes as they stand, given in hex ("1b 5b 41"), as a terminal would send them.
    void bytes(const std::string& hex) { shell(base() + " send-keys -t e2e -H " + hex); }
    std::string screen(bool colours = false) {
        return shell(base() + " capture-pane -p " + (colours ? "-e " : "") + "-t e2e");
    }
    std::string size() { return shell(base() + " display-message -p -t e2e '#{pane_width}x#{pane_height}'"); }
    // "1" while a full-screen program holds the pane, "0" once the terminal is given back.
    std::string alternateScreen() { return shell(base() + " display-message -p -t e2e '#{alternate_on}'"); }
    void resize(const std::string& size) { shell(base() + " resize-window -t e2e " + size); }
    // The program's process: the only child of the pane's shell.
    pid_t programPid() {
        const std::string shellPid = shell(base() + " display-message -p -t e2e '#{pane_pid}'");
        std::ifstream children("/proc/" + std::to_string(std::stol(shellPid)) + "/task/" +
                               std::to_string(std::stol(shellPid)) + "/children");
        long pid = 0;
        children >> pid;
        return static_cast<pid_t>(pid);
    }
    // Polls the pane until the text shows, with room for a loaded machine.
    bool waitFor(const std::string& text, std::chrono::seconds timeout = 30s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    std::string base() const { return "LANG=C.UTF-8 tmux -u -L " + socket_; }
    static inline std::atomic<int> made_{0};
    std::string socket_;
};

// The real program in a tmux pane, with a pty exciter and a working folder
// holding a setup file for it.
class TerminalEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOLS("tmux");
        ASSERT_FALSE(folder.empty());
        writeSetup(folder, exciter.slavePath());
    }

    testing_support::PtyExciter exciter;
    testing_support::ScratchDir scratch{"valdrim-e2e"};
    const fs::path folder = scratch.path();
    Tmux tmux;
};

TEST_F(TerminalEndToEnd, KeysLineAndScreenThroughTmux) {
    fs::copy_file(fs::path(VALDRIM_DOCS_DIR) / "SCRIPT.TXT", folder / "SCRIPT.TXT");

    ASSERT_TRUE(tmux.start(folder, VALDRIM_BINARY));
    ASSERT_TRUE(tmux.waitFor("Connect to " + exciter.slavePath())) << tmux.screen();
    EXPECT_EQ(tmux.size(), "80x25\n");
    const std::string first = tmux.screen();
    EXPECT_NE(first.find("┌───────────────┐"), std::string::npos) << first;
    EXPECT_NE(first.find("│F12 TX OFF     │"), std::string::npos) << first;
    EXPECT_NE(first.find("└───────────────┘"), std::string::npos) << first;
    const std::string coloured = tmux.screen(true);
    EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*(33|93)m[^\n]*LF Exciter"))) << coloured;

    tmux.keys("F1");
    EXPECT_TRUE(exciter.waitForText("M1", 30000ms));
    EXPECT_TRUE(tmux.waitFor("ASK Mode set!"));

    tmux.keys("F6");
    ASSERT_TRUE(tmux.waitFor("Enter frequency (Hz)"));
    EXPECT_TRUE(tmux.waitFor("(max 666667Hz)"));
    tmux.keys("136000 Enter");
    EXPECT_TRUE(exciter.waitForText("M1F0FAACE", 30000ms));
    EXPECT_TRUE(tmux.waitFor("Frequency F0FAACE set!")) << tmux.screen();

    tmux.keys("r");
    EXPECT_TRUE(exciter.waitForText("M1F0FAACER", 30000ms));
    exciter.send("EXCITER READY\r\n");
    EXPECT_TRUE(tmux.waitFor("    EXCITER READY")) << tmux.screen();

    tmux.keys("F9");
    ASSERT_TRUE(tmux.waitFor("Source File Name: ")) << tmux.screen();
    exciter.clearReceived();
    tmux.keys("SCRIPT.TXT Enter");
    const std::string message = "BF2FC0FB98CFD26FE00C018181801090201053F15061212F1FE000601053F15061212FF~";
    EXPECT_TRUE(exciter.waitForText(message, 60000ms)) << exciter.receivedText();
    EXPECT_TRUE(tmux.waitFor("Press ESC to continue...")) << tmux.screen();  // tmux trims the trailing space
    EXPECT_NE(tmux.screen().find("MODE2FREQ0FB98CSHIFT26KEY00C0VVV DE N0CALLMODE1KEY0006 N0CALL~FF"),
              std::string::npos) << tmux.screen();
    const auto bytes = exciter.received();
    ASSERT_EQ(bytes.size(), message.size());
    // A pause of 50 ms follows every character; only the lower bound is checked.
    EXPECT_GE(bytes.back().at - bytes.front().at, (message.size() - 1) * 45ms);
    tmux.keys("Escape");
    EXPECT_TRUE(tmux.waitFor("Function Menu:"));

    tmux.keys("h");
    EXPECT_TRUE(tmux.waitFor("DDS LF EXCITER CONTROL PROGRAM HELP"));
    tmux.keys("x");
    EXPECT_TRUE(tmux.waitFor("For more information, read VALDRIM.TXT and see the example SCRIPT.TXT."));
    EXPECT_EQ(tmux.screen().find("Function Menu:"), std::string::npos);   // scrolled away
    tmux.keys("x");
    EXPECT_TRUE(tmux.waitFor("Function Menu:"));

    exciter.clearReceived();
    tmux.keys("Escape");
    EXPECT_TRUE(tmux.waitFor("VALDRIM-EXIT=0")) << tmux.screen();
    EXPECT_EQ(tmux.alternateScreen(), "0\n");
    EXPECT_TRUE(exciter.staysQuiet(200ms));
    EXPECT_EQ(exciter.receivedText(), "");
}

TEST_F(TerminalEndToEnd, TooSmallATerminalHoldsTheKeysAndASignalRestoresIt) {
    // An 8-colour terminal: bright colours come as bold.
    ASSERT_TRUE(tmux.start(folder, std::string("TERM=xterm ") + VALDRIM_BINARY, "-x 60 -y 20"));
    EXPECT_TRUE(tmux.waitFor("VALDRIM needs a terminal of at least 80 x 24")) << tmux.screen();
    EXPECT_TRUE(tmux.waitFor("Keys are held until then; ESC ends VALDRIM.")) << tmux.screen();
    tmux.keys("F11");
    EXPECT_TRUE(exciter.staysQuiet(500ms));   // nothing acts unseen
    tmux.resize("-x 80 -y 25");
    EXPECT_TRUE(tmux.waitFor("Function Menu:")) << tmux.screen();
    EXPECT_TRUE(exciter.waitForText("T", 30000ms));   // the held key, once the screen shows
    EXPECT_TRUE(tmux.waitFor("TRANSMITTER ON!")) << tmux.screen();
    const std::string coloured = tmux.screen(true);
    EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[1m\x1b\\[33m(\x1b\\[[0-9;]*m)*LF Exciter")))
        << coloured;
    EXPECT_EQ(tmux.alternateScreen(), "1\n");

    const pid_t pid = tmux.programPid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(tmux.waitFor("VALDRIM-EXIT=143")) << tmux.screen();
    EXPECT_EQ(tmux.alternateScreen(), "0\n");
    EXPECT_EQ(exciter.receivedText(), "T");
}

// A signal in the middle of a keyed dash ends the program with the carrier
// off: the "X" written on the way out reaches an exciter that is slow to read
// it, and is not dropped as the port closes.
TEST_F(TerminalEndToEnd, ASignalMidElementStillTakesTheCarrierOff) {
    ASSERT_TRUE(tmux.start(folder, VALDRIM_BINARY));
    ASSERT_TRUE(tmux.waitFor("Function Menu:")) << tmux.screen();
    tmux.keys("i");
    ASSERT_TRUE(tmux.waitFor("Enter text:")) << tmux.screen();
    tmux.keys("TTTTTTTT Enter");   // dashes: 0.3 s on, 0.1 s off
    ASSERT_TRUE(exciter.waitForText("T", 10000ms));
    exciter.pauseReading();
    const pid_t pid = tmux.programPid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(tmux.waitFor("VALDRIM-EXIT=143")) << tmux.screen();
    exciter.resumeReading();
    EXPECT_TRUE(exciter.waitForText("X", 10000ms));
    const std::string line = exciter.receivedText();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), 'X') << line;
}

// tmux leaves 24 rows of an 80 x 25 window to the pane; nothing is drawn on row 25.
TEST_F(TerminalEndToEnd, TwentyFourRowsShowTheScreenAndItRuns) {
    ASSERT_TRUE(tmux.start(folder, VALDRIM_BINARY, "-x 80 -y 24"));
    ASSERT_TRUE(tmux.waitFor("Function Menu:")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("└───────────────┘"), std::string::npos) << tmux.screen();
    tmux.keys("F1");
    EXPECT_TRUE(exciter.waitForText("M1", 30000ms));
    EXPECT_TRUE(tmux.waitFor("ASK Mode set!")) << tmux.screen();
    tmux.keys("Escape");
    EXPECT_TRUE(tmux.waitFor("VALDRIM-EXIT=0")) << tmux.screen();
}

// Without a UTF-8 locale the frame comes from curses' line-drawing set; the
// cursor is a reversed cell, whatever colour the terminal gives its own.
TEST_F(TerminalEndToEnd, WithoutAUtf8LocaleTheFrameShowsAndTheCursorIsACell) {
    ASSERT_TRUE(tmux.start(folder, std::string("LANG=C LC_ALL=C ") + VALDRIM_BINARY));
    ASSERT_TRUE(tmux.waitFor("Function Menu:")) << tmux.screen();
    // tmux gives line-drawing cells as their letters between shift-out and shift-in.
    const std::string screen = tmux.screen(true);
    EXPECT_NE(screen.find("\x0elqqqqqqqqqqqqqqqk"), std::string::npos) << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex("\x0ex(\x1b\\[[0-9;]*m|\x0f)*F12 TX OFF     \x0ex"))) << screen;
    EXPECT_NE(screen.find("\x0emqqqqqqqqqqqqqqqj"), std::string::npos) << screen;
    tmux.keys("i");
    ASSERT_TRUE(tmux.waitFor("Enter text:")) << tmux.screen();
    tmux.keys("de");
    ASSERT_TRUE(tmux.waitFor("? de")) << tmux.screen();
    // The cell after the text is reversed: row 23, column 24.
    EXPECT_TRUE(std::regex_search(tmux.screen(true), std::regex("\\? de(\x1b\\[[0-9;]*m)*\x1b\\[[0-9;]*7m ")))
        << tmux.screen(true);
}

// Under a decimal-comma locale the entries still take a decimal point, and
// the screen still shows its frame in that locale's UTF-8.
TEST_F(TerminalEndToEnd, ADecimalCommaLocaleReadsTheEntriesAlike) {
    std::string why;
    const auto comma = testing_support::commaLocale(why);
    if (!comma) GTEST_SKIP() << why;
    ASSERT_TRUE(tmux.start(folder, comma->environment() + " " + VALDRIM_BINARY));
    ASSERT_TRUE(tmux.waitFor("Function Menu:")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("\u2514\u2500\u2500\u2500"), std::string::npos) << tmux.screen();
    tmux.keys("F8");
    ASSERT_TRUE(tmux.waitFor("Enter dot length (sec)")) << tmux.screen();
    tmux.keys("0.5 Enter");
    EXPECT_TRUE(exciter.waitForText("K", 10000ms));
    EXPECT_TRUE(tmux.waitFor("K0020 set!")) << tmux.screen();
    tmux.keys("F6");
    ASSERT_TRUE(tmux.waitFor("Enter frequency (Hz)")) << tmux.screen();
    tmux.keys("136500.5 Enter");
    EXPECT_TRUE(tmux.waitFor("Frequency F0FB990 set!")) << tmux.screen();
    tmux.keys("F7");
    ASSERT_TRUE(tmux.waitFor("Enter shift (Hz)")) << tmux.screen();
    tmux.keys("0,5 Enter");   // a comma is a second field, in this locale too
    EXPECT_TRUE(tmux.waitFor("Redo from start")) << tmux.screen();
    tmux.keys("0.53 Enter");
    EXPECT_TRUE(tmux.waitFor("Shift A04 set!")) << tmux.screen();
    EXPECT_EQ(exciter.receivedText(), "K0020F0FB990A04");
    tmux.keys("Escape");
    EXPECT_TRUE(tmux.waitFor("VALDRIM-EXIT=0")) << tmux.screen();
}

// F9 on large files: one of the largest size read is counted to its end at
// once, one past the bound and a sparse one of 4 GiB are refused unread;
// the keys are served throughout.
TEST_F(TerminalEndToEnd, LargeScriptsAreCountedOrRefusedWithoutHoldingTheKeys) {
    std::ofstream(folder / "BIG.TXT", std::ios::binary) << std::string(1 << 20, 'E');
    std::ofstream(folder / "HUGE.TXT", std::ios::binary).close();
    fs::resize_file(folder / "HUGE.TXT", std::uintmax_t{4} << 30);
    ASSERT_TRUE(tmux.start(folder, VALDRIM_BINARY));
    ASSERT_TRUE(tmux.waitFor("Function Menu:")) << tmux.screen();
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"BIG.TXT", "Sorry, file is 2097033 too long!"},
        {"HUGE.TXT", "Sorry, file is larger than 1 MiB!"},
    };
    for (const auto& c : cases) {
        exciter.clearReceived();
        tmux.keys("F9");
        ASSERT_TRUE(tmux.waitFor("Source File Name:")) << tmux.screen();
        tmux.keys(std::string(c.name) + " Enter F11");
        EXPECT_TRUE(tmux.waitFor(c.says)) << c.name << "\n" << tmux.screen();
        EXPECT_TRUE(tmux.waitFor("Press ESC to continue...")) << tmux.screen();
        EXPECT_TRUE(exciter.waitForText("T", 10000ms)) << c.name;   // F11, served meanwhile
        tmux.keys("Escape");
        EXPECT_TRUE(tmux.waitFor("Function Menu:")) << tmux.screen();
        EXPECT_EQ(exciter.receivedText(), "T") << c.name;   // nothing of the script
    }
    tmux.keys("F12 Escape");
    EXPECT_TRUE(tmux.waitFor("VALDRIM-EXIT=0")) << tmux.screen();
}

// The bytes that terminals send, whatever TERM says, read as the keys they
// are; every other sequence is a key that does nothing.
TEST_F(TerminalEndToEnd, EachFamilyOfKeyBytes) {
    ASSERT_TRUE(tmux.start(folder, VALDRIM_BINARY));
    ASSERT_TRUE(tmux.waitFor("Function Menu:")) << tmux.screen();
    // A key that does nothing is followed by "s": the program is still there
    // and sends "S" alone.
    struct Case {
        const char* family;
        const char* hex;
        const char* line;   // what goes on the line
    };
    const Case cases[] = {
        {"xterm F1", "1b 4f 50", "M1"},
        {"xterm F5", "1b 5b 31 35 7e", "M5"},
        {"vt220 and rxvt F1", "1b 5b 31 31 7e", "M1"},
        {"rxvt F4", "1b 5b 31 34 7e", "M4"},
        {"Linux console F2", "1b 5b 5b 42", "M2"},
        {"Linux console F5", "1b 5b 5b 45", "M5"},
        {"F10", "1b 5b 32 31 7e", "M0"},
        {"F12", "1b 5b 32 34 7e", "X"},
        {"Alt+letter", "1b 78", "S"},
        {"Alt+accented letter", "1b c3 a9", "S"},
        {"Menu key", "1b 5b 32 39 7e", "S"},
        {"rxvt keypad +", "1b 4f 6b", "S"},
        {"rxvt keypad /", "1b 4f 6f", "S"},
        {"rxvt Ctrl+F1", "1b 5b 31 31 5e", "S"},
        {"xterm Shift+F1", "1b 5b 31 3b 32 50", "S"},
        {"cursor up", "1b 5b 41", "S"},
    };
    for (const Case& c : cases) {
        exciter.clearReceived();
        tmux.bytes(c.hex);
        if (std::string(c.line) == "S") tmux.bytes("73");
        EXPECT_TRUE(exciter.waitForText(c.line, 30000ms)) << c.family << "\n" << tmux.screen();
        EXPECT_TRUE(exciter.staysQuiet(100ms));
        EXPECT_EQ(exciter.receivedText(), c.line) << c.family;
    }

    // A sequence split by a slow link, within the escape delay.
    exciter.clearReceived();
    tmux.bytes("1b 5b 31");
    std::this_thread::sleep_for(100ms);   // four times the delay that used to end the program
    tmux.bytes("35 7e");
    EXPECT_TRUE(exciter.waitForText("M5", 30000ms)) << tmux.screen();

    // The rxvt keypad types into an entry: F8, "+1.5", keypad Enter.
    exciter.clearReceived();
    tmux.bytes("1b 5b 31 39 7e");
    ASSERT_TRUE(tmux.waitFor("Enter dot length (sec)")) << tmux.screen();
    tmux.bytes("1b 4f 6b 1b 4f 71 1b 4f 6e 1b 4f 75 1b 4f 4d");
    EXPECT_TRUE(exciter.waitForText("K0060", 30000ms)) << tmux.screen();

    tmux.bytes("1b");   // ESC alone, once the delay has passed
    EXPECT_TRUE(tmux.waitFor("VALDRIM-EXIT=0")) << tmux.screen();
}

// A line faster than the loop: the screen is drawn all the same, and ESC ends it.
TEST_F(TerminalEndToEnd, AFloodOnTheLineStillDrawsTheScreen) {
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        const std::string block(4096, 'A');
        while (flooding) exciter.send(block);
    });
    const bool started = tmux.start(folder, VALDRIM_BINARY);
    EXPECT_TRUE(started && tmux.waitFor("Function Menu:")) << tmux.screen();
    EXPECT_TRUE(tmux.waitFor("    " + std::string(70, 'A'))) << tmux.screen();
    tmux.keys("Escape");
    EXPECT_TRUE(tmux.waitFor("VALDRIM-EXIT=0")) << tmux.screen();
    flooding = false;
    flood.join();
}

// Keys from a pipe that closes, or from a file at its end: the program ends
// and gives the terminal back instead of spinning on a keyboard that reports
// nothing but its end.
TEST_F(TerminalEndToEnd, AKeyboardThatGoesAwayEndsTheProgram) {
    for (const std::string& program : {std::string("sleep 2 | ") + VALDRIM_BINARY,
                                       std::string(VALDRIM_BINARY) + " </dev/null"}) {
        Tmux pane;
        ASSERT_TRUE(pane.start(folder, program));
        EXPECT_TRUE(pane.waitFor("VALDRIM-EXIT=129")) << program << "\n" << pane.screen();
        EXPECT_EQ(pane.alternateScreen(), "0\n") << program;
    }
    EXPECT_EQ(exciter.receivedText(), "");
}

// A terminal that curses cannot drive is found before the port is taken, so
// the port is not left held (exclusive) behind the program; TERM is quoted
// with its control characters escaped.
TEST(TerminalStartUp, AnUnknownTerminalLeavesThePortAlone) {
    testing_support::PtyExciter exciter;
    const testing_support::ScratchDir scratch("valdrim-e2e");
    const fs::path folder = scratch.path();
    writeSetup(folder, exciter.slavePath());
    const struct {
        const char* term;   // as the shell is given it
        const char* shown;
    } cases[] = {
        {"no-such-terminal", "no-such-terminal"},
        {"\"$(printf '\\033[2Jvt')\"", "\\x1B[2Jvt"},
    };
    for (const auto& c : cases) {
        int status = 0;
        const std::string err = shell("cd " + quoted(folder.string()) + " && TERM=" + c.term + " " VALDRIM_BINARY
                                      " 2>&1 </dev/null", &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.rfind(std::string("VALDRIM: the terminal type \"") + c.shown + "\"", 0), 0u) << err;
        const int fd = ::open(exciter.slavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        int exclusive = -1;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ::close(fd);
    }
    EXPECT_EQ(exciter.receivedText(), "");
    fs::remove_all(folder);
}

std::string setupWithPort(const std::string& port) { return port + "\r\n9600\r\n20000000\r\n0\r\n0\r\n"; }

// Each failure ends the program at once with one short line on stderr that
// names it; nothing of the file reaches the terminal raw.
TEST(TerminalStartUp, FailuresGoToStderrWithANonZeroStatus) {
    testing_support::PtyExciter exciter;
    struct Case {
        const char* name;
        std::string setup;   // empty: no file at all, unless `make` puts something there
        const char* error;
        const char* detail = "";
        std::function<void(const fs::path&)> make = nullptr;
    };
    const Case cases[] = {
        {"no setup file", "", "File not found"},
        {"short setup file", "1\r\n9600\r\n", "Input past end of file"},
        {"port names nothing", "x\r\n9600\r\n20000000\r\n0\r\n0\r\n", "Bad file name"},
        {"baud not a number", exciter.slavePath() + "\r\n96o0\r\n20000000\r\n0\r\n0\r\n", "Bad file name"},
        {"no such device", "/nonexistent/ttyX\r\n9600\r\n20000000\r\n0\r\n0\r\n", "Device unavailable"},
        {"setup file is a folder", "", "File not found", "a directory",
         [](const fs::path& p) { fs::create_directory(p); }},
        {"setup file is a FIFO", "", "File not found", "a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
        {"setup file is /dev/zero", "", "File not found", "a device",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"setup file over 1 MiB", setupWithPort(exciter.slavePath()) + std::string(1 << 20, ' '), "File too large"},
        {"NUL in the port field", setupWithPort(exciter.slavePath() + std::string(1, '\0') + "/../../etc/passwd"),
         "Bad file name", "\\x00/../../etc/passwd"},
        {"escape sequences in the port field", setupWithPort("\x1b]2;owned\x07\x1b[2J"), "Bad file name",
         "\\x1B]2;owned\\x07"},
        {"a port field of 500 kB", setupWithPort("/" + std::string(500'000, 'A') + "\x1b[2J"), "Device unavailable"},
        {"the program's own terminal", setupWithPort("/dev/tty"), "Device unavailable", "own terminal"},
        {"the pty multiplexer", setupWithPort("/dev/ptmx"), "Device unavailable", "multiplexer"},
    };
    for (const Case& c : cases) {
        const testing_support::ScratchDir scratch("valdrim-e2e");
        const fs::path folder = scratch.path();
        if (c.make) c.make(folder / "JUV.SET");
        else if (!c.setup.empty()) std::ofstream(folder / "JUV.SET", std::ios::binary) << c.setup;
        int status = 0;
        const std::string err =
            shell("cd " + quoted(folder.string()) + " && XDG_CONFIG_HOME=/dev/null timeout 20 " VALDRIM_BINARY " 2>&1 </dev/null", &status);
        EXPECT_NE(status, 0) << c.name;
        EXPECT_NE(status, 124) << c.name << ": the program hung";
        EXPECT_EQ(err.rfind(std::string("VALDRIM: ") + c.error, 0), 0u) << c.name << ": " << err.substr(0, 300);
        EXPECT_NE(err.find(c.detail), std::string::npos) << c.name << ": " << err.substr(0, 300);
        EXPECT_LT(err.size(), 400u) << c.name;
        EXPECT_EQ(std::count_if(err.begin(), err.end(), [](char ch) { return static_cast<unsigned char>(ch) < 32; }), 1)
            << c.name << ": only the line end may be a control character";
        fs::remove_all(folder);
    }
}

}  // namespace
