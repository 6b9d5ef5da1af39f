// The real program end to end: build/bin/pelmar under a private Xvfb, its
// JUV.SET pointing at the pty fixture, driven with xdotool as an operator
// would (clicks, typing, Alt shortcuts) and closed as a window manager would.
// The line's bytes, their times, the window's titles, size and colours are checked.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "setup_fixture.h"
#include "tests/support/pty_exciter.h"
#include "window_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::darkGreenish;
using testing::dialogTitle;
using testing::fileText;
using testing::Image;
using testing::reddish;
using testing::XServer;

bool statusShows(XServer& x, unsigned long window, bool (*matches)(Image::Pixel)) {
    return testing::statusShows(x, window, matches, patience);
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
    keys(dialog, {"End", "shift+Home"});
    type(dialog, "136000");
    clickControl(dialog, 120);
    ASSERT_TRUE(exciter.waitForText("F0FAACE", patience)) << exciter.receivedText();
    EXPECT_TRUE(exciter.staysQuiet(200ms));
    EXPECT_EQ(exciter.receivedText(), "F0FAACE");

    // The spin arrows and the Up and Down keys: 0.05 Hz a step, the word sent at each step
    // even when it stays the same (it changes every 0.13 Hz). The up arrow raises it.
    exciter.clearReceived();
    const layout::Rect spin = layout::windowPixels(122);
    xdotool({"mousemove", "--window", std::to_string(dialog), std::to_string(spin.x + spin.w / 2),
             std::to_string(spin.y + spin.h / 4), "click", "--repeat", "3", "--delay", "300", "1"});
    ASSERT_TRUE(exciter.waitForText("F0FAACEF0FAACEF0FAACF", patience)) << exciter.receivedText();
    clickControl(dialog, 108);
    keys(dialog, {"Down"});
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

    // A screenshot to look at (build/pelmar.png), and the colours of the dialog and the log box.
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
    keys(dialog, {"alt+m"});
    auto before = x_.waitForWindow(" ASK Morse mode parameters", patience);
    ASSERT_TRUE(before.has_value());
    const Image beforeShot = x_.capture(*before);
    x_.requestClose(*before);
    ASSERT_TRUE(x_.waitForNoWindow(" ASK Morse mode parameters", patience));
    exciter.clearReceived();
    EXPECT_TRUE(testing::pickFromList(x_, dialog, 121, 0, 4));
    keys(dialog, {"alt+m"});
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
    keys(dialog, {"Escape"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(program_->running());
    EXPECT_TRUE(x_.waitForWindow(dialogTitle, 1s).has_value());

    // The editor: change the start frequency, save, close; the re-read shows it.
    keys(dialog, {"alt+e"});
    auto editor = x_.waitForWindow("JUV.SET - Pelmar", patience);
    ASSERT_TRUE(editor.has_value());
    keys(*editor, {"ctrl+Home", "Down", "Down", "Down", "End", "shift+Home"});
    type(*editor, "137000");
    ASSERT_TRUE(x_.waitForWindow("*JUV.SET - Pelmar", patience).has_value());  // marked unsaved
    keys(*editor, {"ctrl+s"});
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
    keys(dialog, {"alt+h"});
    auto help = x_.waitForWindow("JUVhelp.txt (read only) - Pelmar", patience);
    ASSERT_TRUE(help.has_value());
    x_.requestClose(*help);
    ASSERT_TRUE(x_.waitForNoWindow("JUVhelp.txt (read only) - Pelmar", patience));

    // File > Exit: the carrier off, and the program ends after the link's one-second drain.
    exciter.clearReceived();
    const auto asked = testing::chooseExit(x_, dialog);
    ASSERT_TRUE(asked.has_value());
    expectCleanExit(*asked);
    EXPECT_EQ(exciter.receivedText(), "X");
}

// No setup file: the dialog still comes up (its link fails); keying goes on
// without a line, and the close box ends the program while the transmit thread
// is busy updating the window.
TEST_F(WindowEndToEnd, WithoutASetupFileItComesUpAndTheCloseBoxEndsItWhileSending) {
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    keys(dialog, {"alt+v"});  // the missing file is said so in the window
    auto view = x_.waitForWindow("JUV.SET (read only) - Pelmar", patience);
    ASSERT_TRUE(view.has_value());
    x_.requestClose(*view);
    ASSERT_TRUE(x_.waitForNoWindow("JUV.SET (read only) - Pelmar", patience));

    clickControl(dialog, 116);
    type(dialog, "EEEEEEEEEEEEEEEEEEEE");
    EXPECT_TRUE(statusShows(x_, dialog, reddish));  // "TRANSMIT" while the characters go
    keys(dialog, {"Escape"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(program_->running());

    const auto asked = std::chrono::steady_clock::now();
    x_.requestClose(dialog);
    expectCleanExit(asked);
}

// Where a control shows ink (anything clearly off the dialog's background), within its place.
struct Ink {
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
Ink inkOf(const Image& image, int id) {
    const layout::Rect r = layout::windowPixels(id);
    Ink ink;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const Image::Pixel p = image.at(x, y);
            if (std::abs(p.r - 158) + std::abs(p.g - 202) + std::abs(p.b - 245) < 60) continue;
            ink.left = std::min(ink.left, x - r.x);
            ink.right = std::max(ink.right, x - r.x);
            ink.top = std::min(ink.top, y - r.y);
            ink.bottom = std::max(ink.bottom, y - r.y);
        }
    return ink;
}

// WSPR in the real window: the countdown "WAIT mm:ss", the widest text the
// status label takes, stands on one line in it at the window's font (it
// would wrap, and lose its time, if it did not fit); the Mode parameters
// window's WSPR line stays inside it; the pause in the countdown writes only its "X".
TEST_F(WindowEndToEnd, WsprCountdownFitsTheStatusLabel) {
    testing_support::PtyExciter exciter;
    std::string setup = testing::exampleSetupText(exciter.slavePath());
    setup.replace(setup.find("MFSK 4 seconds,4,4,4"), 20, "WSPR,10,11,1");
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << setup;
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(statusShows(x_, dialog, darkGreenish));
    const Ink standby = inkOf(x_.capture(dialog), 127);

    // Far enough from a slot (1 s past an even UTC minute) that the countdown shows a while.
    using namespace std::chrono;
    const auto intoSlot = [] { return (system_clock::now().time_since_epoch() - 1s) % minutes(2); };
    if (minutes(2) - intoSlot() < 20s) std::this_thread::sleep_for(minutes(2) - intoSlot() + 1s);
    EXPECT_TRUE(testing::pickFromList(x_, dialog, 121, 0, 9));
    clickControl(dialog, 116);
    type(dialog, "K1ABC FN42 37");
    Ink wait;
    for (const auto until = steady_clock::now() + patience; steady_clock::now() < until;) {
        wait = inkOf(x_.capture(dialog), 127);
        if (wait.width() > standby.width() + 3) break;
        std::this_thread::sleep_for(100ms);
    }
    const layout::Rect label = layout::windowPixels(127);
    EXPECT_GT(wait.width(), standby.width() + 3) << "the countdown is not wider than STANDBY";
    EXPECT_GE(wait.width(), label.w - 4);  // "WAIT" and all of mm:ss
    EXPECT_LE(wait.height(), standby.height() + 1);  // one line, as STANDBY
    EXPECT_LT(wait.right, label.w);
    EXPECT_EQ(exciter.receivedText(), "");  // nothing before the slot

    keys(dialog, {"alt+m"});
    auto parameters = x_.waitForWindow(" WSPR mode parameters", patience);
    ASSERT_TRUE(parameters.has_value());
    const Image shot = x_.capture(*parameters);
    int rightmostBlue = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y).b > 200 && shot.at(x, y).r < 100) rightmostBlue = std::max(rightmostBlue, x);
    EXPECT_GT(rightmostBlue, shot.width / 2);  // the mode line is there
    EXPECT_LT(rightmostBlue, shot.width - 4);  // and not cut by the window's edge
    x_.requestClose(*parameters);
    ASSERT_TRUE(x_.waitForNoWindow(" WSPR mode parameters", patience));

    clickControl(dialog, 116);  // the pause: its "X", and the frame is abandoned
    ASSERT_TRUE(exciter.waitForText("X", patience));
    EXPECT_TRUE(exciter.staysQuiet(500ms));
    EXPECT_EQ(exciter.receivedText(), "X");
    const auto asked = std::chrono::steady_clock::now();
    x_.requestClose(dialog);
    expectCleanExit(asked);
}

// No display: the program says so under its own name and ends before it opens the port.
TEST(WindowStartUp, WithoutADisplayItEndsAndLeavesThePortAlone) {
    testing_support::PtyExciter exciter;
    const testing_support::ScratchDir scratch("pelmar-e2e");
    const fs::path folder = scratch.path();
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
