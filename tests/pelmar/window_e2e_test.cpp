// The real program end to end: build/bin/pelmar under a private Xvfb, its
// JUV.SET pointing at the pty fixture, driven with xdotool as an operator
// would (clicks, typing, Alt shortcuts) and closed as a window manager would.
// The line's bytes, their times, the window's titles, size and colours are checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "pelmar/fltk/dialog_layout.h"
#include "setup_fixture.h"
#include "tests/support/pty_exciter.h"
#include "x_server.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::Image;
using testing::XServer;

constexpr auto patience = 30s;  // the machine may be loaded, the program built with a sanitizer
const std::string dialogTitle = "Pelmar,a DDS LF Exciter";

fs::path freshFolder() {
    std::string pattern = (fs::temp_directory_path() / "pelmar-e2e-XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program in its working folder, its output kept in pelmar.err there.
class Program {
public:
    Program(const fs::path& folder, const std::string& display) : folder_(folder) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that dies
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            int out = ::open("pelmar.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("DISPLAY", display.c_str(), 1);
            ::execl(PELMAR_BINARY, PELMAR_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~Program() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    // The exit status once the program has ended within `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
        struct pollfd p {pidfd_, POLLIN, 0};
        if (!status_ && ::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
            int raw = 0;
            ::waitpid(pid_, &raw, 0);
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        return status_;
    }
    bool running() { return !waitForExit(0ms); }
    std::string output() const { return fileText(folder_ / "pelmar.err"); }

private:
    fs::path folder_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> status_;
};

class WindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x_.running()) GTEST_SKIP() << "no X server";
        folder_ = freshFolder();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        if (!HasFailure() && !folder_.empty()) fs::remove_all(folder_);
        else if (!folder_.empty()) std::fprintf(stderr, "kept %s\n", folder_.c_str());
    }

    unsigned long start() {
        program_.emplace(folder_, x_.name());
        auto window = x_.waitForWindow(dialogTitle, patience);
        if (!window) ADD_FAILURE() << "no dialog; the program said:\n" << program_->output();
        return window.value_or(0);
    }
    void xdotool(const std::string& args) {
        const std::string command = "DISPLAY=" + x_.name() + " xdotool " + args;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    void click(unsigned long window, int x, int y) {
        xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) +
                " click 1");
    }
    void clickControl(unsigned long window, int id) {
        layout::Rect r = layout::windowPixels(id);
        click(window, r.x + r.w / 2, r.y + r.h / 2);
    }
    // Keys to a window: it gets the keyboard focus first.
    void keys(unsigned long window, const std::string& keys) {
        xdotool("windowfocus " + std::to_string(window) + " key --delay 40 " + keys);
    }
    void type(unsigned long window, const std::string& text) {
        xdotool("windowfocus " + std::to_string(window) + " type --delay 40 '" + text + "'");
    }
    // The program ends within `patience` with status 0, taking at least the link's grace second.
    void expectCleanExit(std::chrono::steady_clock::time_point asked) {
        auto status = program_->waitForExit(patience);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_GE(std::chrono::steady_clock::now() - asked, 1000ms);
        EXPECT_EQ(*status, 0) << program_->output();
    }

    XServer x_;
    fs::path folder_;
    std::optional<Program> program_;
};

// Pixels of `image` inside a control's place that `matches` accepts.
template <typename Match>
int countPixels(const Image& image, int id, Match matches) {
    const layout::Rect r = layout::windowPixels(id);
    int count = 0;
    for (int y = r.y; y < r.y + r.h && y < image.height; ++y)
        for (int x = r.x; x < r.x + r.w && x < image.width; ++x) count += matches(image.at(x, y)) ? 1 : 0;
    return count;
}

bool reddish(Image::Pixel p) { return p.r > 200 && p.g < 90 && p.b < 90; }
bool darkGreenish(Image::Pixel p) { return p.r < 60 && p.g > 90 && p.g < 160 && p.b < 60; }

// Waits until the status label shows text in the colour `matches` accepts.
template <typename Match>
bool statusShows(XServer& x, unsigned long window, Match matches) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (countPixels(x.capture(window), 127, matches) > 5) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST_F(WindowEndToEnd, AnOperatorsSessionWithTheExampleSetup) {
    testing_support::PtyExciter exciter;
    const std::string setup = testing::exampleSetupText(exciter.slavePath());
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << setup;
    fs::copy_file(fs::path(PELMAR_DOCS_DIR) / "JUVhelp.txt", folder_ / "JUVhelp.txt");

    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    const testing::Geometry g = x_.geometry(dialog);
    EXPECT_EQ(g.width, 476);
    EXPECT_EQ(g.height, 333 + layout::menuBarHeight);
    EXPECT_EQ(x_.sizeLimits(dialog), (std::vector<int>{476, 353, 476, 353}));  // not resizable
    EXPECT_EQ(x_.iconSize(dialog), std::make_pair(32L, 32L));
    EXPECT_TRUE(exciter.staysQuiet(500ms)) << "written at start: " << exciter.receivedText();

    // Carrier ON, then OFF: exactly "TX", the status label red, then dark green.
    clickControl(dialog, 125);
    ASSERT_TRUE(exciter.waitForText("T", patience));
    EXPECT_TRUE(statusShows(x_, dialog, reddish));
    clickControl(dialog, 126);
    ASSERT_TRUE(exciter.waitForText("TX", patience));
    EXPECT_TRUE(statusShows(x_, dialog, darkGreenish));
    EXPECT_TRUE(exciter.staysQuiet(200ms));
    EXPECT_EQ(exciter.receivedText(), "TX");

    // A typed frequency.
    exciter.clearReceived();
    clickControl(dialog, 108);
    keys(dialog, "End shift+Home");
    type(dialog, "136000");
    clickControl(dialog, 120);
    ASSERT_TRUE(exciter.waitForText("F0FAACE", patience)) << exciter.receivedText();
    EXPECT_TRUE(exciter.staysQuiet(200ms));
    EXPECT_EQ(exciter.receivedText(), "F0FAACE");

    // The spin arrows and the Up and Down keys: 0.05 Hz a step, the word sent at each step
    // even when it stays the same (it changes every 0.13 Hz). The up arrow raises it.
    exciter.clearReceived();
    const layout::Rect spin = layout::windowPixels(122);
    xdotool("mousemove --window " + std::to_string(dialog) + " " + std::to_string(spin.x + spin.w / 2) + " " +
            std::to_string(spin.y + spin.h / 4) + " click --repeat 3 --delay 300 1");
    ASSERT_TRUE(exciter.waitForText("F0FAACEF0FAACEF0FAACF", patience)) << exciter.receivedText();
    clickControl(dialog, 108);
    keys(dialog, "Down");
    ASSERT_TRUE(exciter.waitForText("F0FAACFF0FAACE", patience)) << exciter.receivedText();
    EXPECT_TRUE(exciter.staysQuiet(200ms));
    EXPECT_EQ(exciter.receivedText(), "F0FAACEF0FAACEF0FAACFF0FAACE");

    // SEND DATA, then "A" typed ahead: keyed in ASK at the start values' 0.1 s elements.
    exciter.clearReceived();
    clickControl(dialog, 116);  // the focus goes to the type-ahead box
    type(dialog, "A");
    ASSERT_TRUE(exciter.waitForText("TTXTXX", patience)) << exciter.receivedText();
    {
        const auto bytes = exciter.received();
        ASSERT_EQ(bytes.size(), 6u);
        const auto first = bytes[1].at;  // the first element's "T", right after the thread's own
        const int expectedMs[] = {0, 0, 100, 200, 500, 600};
        EXPECT_LT(first - bytes[0].at, 25ms);
        for (int i = 2; i < 6; ++i) {
            const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(bytes[i].at - first).count();
            EXPECT_GE(at, expectedMs[i] - 25) << "command " << i;
            EXPECT_LE(at, expectedMs[i] + 75) << "command " << i;
        }
    }
    EXPECT_TRUE(exciter.staysQuiet(300ms));
    EXPECT_TRUE(statusShows(x_, dialog, darkGreenish));  // "STANDBY" once the box is empty

    // The screenshot of the README, and the colours of the dialog and the log box.
    const Image shot = x_.capture(dialog);
    EXPECT_TRUE(shot.writePng(PELMAR_SCREENSHOT));
    const layout::Rect log = layout::windowPixels(101);
    const Image::Pixel background = shot.at(238, 100), logGrey = shot.at(log.x + log.w / 2, log.y + log.h - 10);
    EXPECT_EQ((std::vector<int>{background.r, background.g, background.b}), (std::vector<int>{158, 202, 245}));
    EXPECT_EQ((std::vector<int>{logGrey.r, logGrey.g, logGrey.b}), (std::vector<int>{226, 226, 226}));
    EXPECT_GT(countPixels(shot, 101, reddish), 5);  // the logged "A"

    // The second click pauses, with "X".
    exciter.clearReceived();
    clickControl(dialog, 116);
    ASSERT_TRUE(exciter.waitForText("X", patience));
    EXPECT_TRUE(exciter.staysQuiet(300ms));
    EXPECT_EQ(exciter.receivedText(), "X");

    // Mode parameters before and after a preset is picked in the list.
    keys(dialog, "alt+m");
    auto before = x_.waitForWindow(" ASK Morse mode parameters", patience);
    ASSERT_TRUE(before.has_value());
    const Image beforeShot = x_.capture(*before);
    x_.requestClose(*before);
    ASSERT_TRUE(x_.waitForNoWindow(" ASK Morse mode parameters", patience));
    exciter.clearReceived();
    clickControl(dialog, 121);
    xdotool("key --delay 80 Down Down Down Down Return");  // the list's pop-up holds the keyboard
    keys(dialog, "alt+m");
    auto after = x_.waitForWindow(" DFSK QRSS 3 mode parameters", patience);
    ASSERT_TRUE(after.has_value());
    const Image afterShot = x_.capture(*after);
    ASSERT_EQ(afterShot.width, layout::pixelsX(220));
    ASSERT_EQ(afterShot.height, layout::pixelsY(80));
    EXPECT_NE(afterShot.rgb, beforeShot.rgb);  // the labels show the values now in force
    EXPECT_EQ(afterShot.at(afterShot.width - 3, afterShot.height - 3).b, 223);  // the window's own paper colour
    x_.requestClose(*after);
    ASSERT_TRUE(x_.waitForNoWindow(" DFSK QRSS 3 mode parameters", patience));
    EXPECT_TRUE(exciter.staysQuiet(200ms)) << "a preset writes nothing";

    // Esc leaves the dialog open.
    keys(dialog, "Escape");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(program_->running());
    EXPECT_TRUE(x_.waitForWindow(dialogTitle, 1s).has_value());

    // The editor: change the start frequency, save, close; the re-read shows it.
    keys(dialog, "alt+e");
    auto editor = x_.waitForWindow("JUV.SET - Pelmar", patience);
    ASSERT_TRUE(editor.has_value());
    keys(*editor, "ctrl+Home Down Down Down End shift+Home");
    type(*editor, "137000");
    ASSERT_TRUE(x_.waitForWindow("*JUV.SET - Pelmar", patience).has_value());  // marked unsaved
    keys(*editor, "ctrl+s");
    ASSERT_TRUE(x_.waitForWindow("JUV.SET - Pelmar", patience).has_value());
    std::string edited = setup;
    edited.replace(edited.find("136500"), 6, "137000");
    EXPECT_EQ(fileText(folder_ / "JUV.SET"), edited);  // CR LF kept
    x_.requestClose(*editor);
    ASSERT_TRUE(x_.waitForNoWindow("JUV.SET - Pelmar", patience));
    exciter.clearReceived();
    clickControl(dialog, 120);  // sends what the frequency box shows now
    ASSERT_TRUE(exciter.waitForText("F0FC84B", patience)) << exciter.receivedText();

    // Help opens the help file beside the setup file, read-only.
    keys(dialog, "alt+h");
    auto help = x_.waitForWindow("JUVhelp.txt (read only) - Pelmar", patience);
    ASSERT_TRUE(help.has_value());
    x_.requestClose(*help);
    ASSERT_TRUE(x_.waitForNoWindow("JUVhelp.txt (read only) - Pelmar", patience));

    // File > Exit: the program ends after the link's one-second drain.
    exciter.clearReceived();
    click(dialog, 15, layout::menuBarHeight / 2);
    std::this_thread::sleep_for(300ms);
    const auto asked = std::chrono::steady_clock::now();
    click(dialog, 15, layout::menuBarHeight + 10);
    expectCleanExit(asked);
    EXPECT_EQ(exciter.receivedText(), "");
}

// No setup file: the dialog still comes up (its link fails); keying goes on
// without a line, and the close box ends the program while the transmit thread
// is busy updating the window.
TEST_F(WindowEndToEnd, WithoutASetupFileItComesUpAndTheCloseBoxEndsItWhileSending) {
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    keys(dialog, "alt+v");  // the missing file is said so in the window
    auto view = x_.waitForWindow("JUV.SET (read only) - Pelmar", patience);
    ASSERT_TRUE(view.has_value());
    x_.requestClose(*view);
    ASSERT_TRUE(x_.waitForNoWindow("JUV.SET (read only) - Pelmar", patience));

    clickControl(dialog, 116);
    type(dialog, "EEEEEEEEEEEEEEEEEEEE");
    EXPECT_TRUE(statusShows(x_, dialog, reddish));  // "TRANSMIT" while the characters go
    keys(dialog, "Escape");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(program_->running());

    const auto asked = std::chrono::steady_clock::now();
    x_.requestClose(dialog);
    expectCleanExit(asked);
}

// No display: the program says so under its own name and ends before it opens the port.
TEST(WindowStartUp, WithoutADisplayItEndsAndLeavesThePortAlone) {
    testing_support::PtyExciter exciter;
    const fs::path folder = freshFolder();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
    for (const std::string display : {"", ":987654"}) {
        Program program(folder, display);
        const auto status = program.waitForExit(patience);
        ASSERT_TRUE(status.has_value()) << "still running with DISPLAY=" << display;
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(program.output().rfind("pelmar: Can't open display", 0), 0u) << program.output();
        const int fd = ::open(exciter.slavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        int exclusive = -1;  // a port the program had taken would be left exclusive
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ::close(fd);
    }
    EXPECT_EQ(exciter.receivedText(), "");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pelmar
