// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <utility>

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
    // At start the exciter is put in a known state, and then nothing more is written.
    EXPECT_TRUE(exciter.takeOpening("XA00", patience)) << "written at start: " << exciter.receivedText();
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
        // No command before its time from the first element's "T" (the one
        // after the thread's own), 25 ms allowed for the fixture's stamps. How
        // late a loaded machine lets them come is no property of the program:
        // the schedule's deadlines are checked on a manual clock
        // (keying_timing_test), the lateness at the line by `make bench`.
        const auto bytes = exciter.received();
        ASSERT_EQ(bytes.size(), 6u);
        const auto first = bytes[1].at;
        const int expectedMs[] = {0, 0, 100, 200, 500, 600};
        for (int i = 2; i < 6; ++i) {
            const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(bytes[i].at - first).count();
            EXPECT_GE(at, expectedMs[i] - 25) << "command " << i;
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

// The rows of a control's place that hold ink (text) clearly off its paper, from its top.
std::vector<int> inkRows(const Image& image, int id) {
    const layout::Rect r = layout::windowPixels(id);
    std::vector<int> rows;
    const Image::Pixel paper = image.at(r.x + r.w - 4, r.y + r.h - 4);
    for (int y = r.y + 2; y < r.y + r.h - 2; ++y)
        for (int x = r.x + 3; x < r.x + r.w - 3; ++x) {
            const Image::Pixel p = image.at(x, y);
            if (std::abs(p.r - paper.r) + std::abs(p.g - paper.g) + std::abs(p.b - paper.b) > 150) {
                rows.push_back(y - r.y);
                break;
            }
        }
    return rows;
}

// No setup file: the dialog still comes up (its link fails) and says which
// file is missing and why, on stderr and in the log box; keying goes on
// without a line, and the close box ends the program while the transmit thread
// is busy updating the window.
TEST_F(WindowEndToEnd, WithoutASetupFileItComesUpAndTheCloseBoxEndsItWhileSending) {
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    const std::string said = "pelmar: JUV.SET in " + folder_.string() + ": File not found (No such file or directory)";
    EXPECT_NE(program_->output().find(said), std::string::npos) << program_->output();
    EXPECT_NE(program_->output().find("the station folder /dev/null/dds-lf-exciter cannot be made"), std::string::npos)
        << program_->output();
    // Below "Transmission log...", a line per notice, once the window has drawn them.
    std::vector<int> rows;
    for (const auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms)) {
        rows = inkRows(x_.capture(dialog), 101);
        if (!rows.empty() && rows.back() - rows.front() > 2 * layout::dialogFontPx) break;
    }
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.back() - rows.front(), 2 * layout::dialogFontPx) << "the log box shows no notice";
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

// Dark pixels in the upper half of a viewer's text, clear of its menu bar,
// borders and scroll bar: its text, not its status line.
int darkPixelsAbove(const Image& image) {
    int count = 0;
    for (int y = 30; y < image.height / 2; ++y)
        for (int x = 8; x < image.width - 24; ++x) count += image.at(x, y).r + image.at(x, y).g + image.at(x, y).b < 250;
    return count;
}

// Started where there is no JUV.SET and without -C (as from the desktop
// menu, in the home folder), Pelmar keys the exciter of the station folder in
// the user's configuration folder; Help finds the help installed with the
// program, and a copy of its own in the station folder wins.
TEST_F(WindowEndToEnd, WithoutASetupFileHereItUsesTheStationFolderAndTheInstalledHelp) {
    testing_support::PtyExciter exciter;
    const fs::path config = folder_ / "config", station = config / "dds-lf-exciter", work = folder_ / "work";
    fs::create_directories(station);
    fs::create_directory(work);
    std::ofstream(station / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
    testing::ChildProcess program(work, {PELMAR_BINARY}, {"DISPLAY=" + x_.name(), "XDG_CONFIG_HOME=" + config.string()},
                                  "pelmar.err");
    const auto dialog = x_.waitForWindow(dialogTitle, patience);
    ASSERT_TRUE(dialog.has_value()) << program.output();
    clickControl(*dialog, 125);
    clickControl(*dialog, 126);
    ASSERT_TRUE(exciter.waitForText("TX", patience)) << exciter.receivedText();

    auto helpText = [&] {
        keys(*dialog, {"alt+h"});
        const auto help = x_.waitForWindow("JUVhelp.txt (read only) - Pelmar", patience);
        if (!help) return -1;
        int dark = 0;  // once drawn: the same in two captures in a row
        for (int before = -1; dark <= 0 || dark != before;) {
            std::this_thread::sleep_for(300ms);
            before = std::exchange(dark, darkPixelsAbove(x_.capture(*help)));
        }
        x_.requestClose(*help);
        return x_.waitForNoWindow("JUVhelp.txt (read only) - Pelmar", patience) ? dark : -1;
    };
    const int installed = helpText();
    std::ofstream(station / "JUVhelp.txt") << "-\n";
    const int own = helpText();
    EXPECT_GT(installed, 2000) << "the installed help is not shown";
    EXPECT_GE(own, 0);
    EXPECT_LT(own, installed / 10) << "the station's own help does not win";
    x_.requestClose(*dialog);
    EXPECT_EQ(program.waitForExit(patience), 0) << program.output();
    EXPECT_TRUE(fs::is_empty(work) || fs::directory_iterator(work)->path().filename() == "pelmar.err");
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
// A slot beacon preset in place of the example's last: its countdown in the
// status label, its Mode parameters window, and a pause that ends it.
class SlotBeaconWindow : public WindowEndToEnd {
protected:
    // Starts the program with `preset` last, picks it and sends `message`, far
    // enough from a slot (1 s past a multiple of `period`) that the countdown shows a while.
    void startCountdown(const std::string& preset, std::chrono::seconds period) {
        std::string setup = testing::exampleSetupText(exciter_.slavePath());
        const std::string last = "MFSK 4 seconds,4,4,4";
        setup.replace(setup.find(last), last.size(), preset);
        std::ofstream(folder_ / "JUV.SET", std::ios::binary) << setup;
        dialog_ = start();
        ASSERT_NE(dialog_, 0u);
        ASSERT_TRUE(exciter_.takeOpening("XA00", patience)) << exciter_.receivedText();
        ASSERT_TRUE(statusShows(x_, dialog_, darkGreenish));
        standby_ = inkOf(x_.capture(dialog_), 127);
        using namespace std::chrono;
        const auto intoSlot = [&] { return (system_clock::now().time_since_epoch() - 1s) % period; };
        if (period - intoSlot() < 20s) std::this_thread::sleep_for(period - intoSlot() + 1s);
        EXPECT_TRUE(testing::pickFromList(x_, dialog_, 121, 0, 9));
        clickControl(dialog_, 116);
        type(dialog_, "K1ABC FN42 37");
        for (const auto until = steady_clock::now() + patience; steady_clock::now() < until;) {
            wait_ = inkOf(x_.capture(dialog_), 127);
            if (wait_.width() > standby_.width() + 3) break;
            std::this_thread::sleep_for(100ms);
        }
        const layout::Rect label = layout::windowPixels(127);
        EXPECT_GT(wait_.width(), standby_.width() + 3) << "the countdown is not wider than STANDBY";
        EXPECT_LE(wait_.height(), standby_.height() + 1);  // one line, as STANDBY
        EXPECT_LT(wait_.right, label.w);
        EXPECT_EQ(exciter_.receivedText(), "");  // nothing before the slot
    }
    // Opens Mode parameters and returns its picture, closed again.
    Image modeParameters(const std::string& caption) {
        keys(dialog_, {"alt+m"});
        auto parameters = x_.waitForWindow(caption, patience);
        if (!parameters) {
            ADD_FAILURE() << "no window " << caption;
            return {};
        }
        const Image shot = x_.capture(*parameters);
        x_.requestClose(*parameters);
        EXPECT_TRUE(x_.waitForNoWindow(caption, patience));
        return shot;
    }
    // The pause: its "X", and the frame is abandoned; then the close box.
    void pauseAndClose() {
        clickControl(dialog_, 116);
        ASSERT_TRUE(exciter_.waitForText("X", patience));
        EXPECT_TRUE(exciter_.staysQuiet(500ms));
        EXPECT_EQ(exciter_.receivedText(), "X");
        const auto asked = std::chrono::steady_clock::now();
        x_.requestClose(dialog_);
        expectCleanExit(asked);
    }

    testing_support::PtyExciter exciter_;
    unsigned long dialog_ = 0;
    Ink standby_, wait_;
};

// The rightmost pixel matching `ink`, -1 for none, and how many rows hold one.
struct InkExtent {
    int right = -1, rows = 0;
};
InkExtent extentOf(const Image& shot, bool (*ink)(Image::Pixel)) {
    InkExtent extent;
    for (int y = 0; y < shot.height; ++y) {
        bool any = false;
        for (int x = 0; x < shot.width; ++x)
            if (ink(shot.at(x, y))) extent.right = std::max(extent.right, x), any = true;
        extent.rows += any;
    }
    return extent;
}
bool blueInk(Image::Pixel p) { return p.b > 200 && p.r < 100; }
bool blackInk(Image::Pixel p) { return p.r < 80 && p.g < 80 && p.b < 80; }

TEST_F(SlotBeaconWindow, WsprCountdownFitsTheStatusLabel) {
    startCountdown("WSPR,10,11,1", std::chrono::minutes(2));
    EXPECT_GE(wait_.width(), layout::windowPixels(127).w - 4);  // "WAIT" and all of mm:ss
    const Image shot = modeParameters(" WSPR mode parameters");
    const InkExtent blue = extentOf(shot, blueInk);
    EXPECT_GT(blue.right, shot.width / 2);  // the mode line is there
    EXPECT_LT(blue.right, shot.width - 4);  // and not cut by the window's edge
    pauseAndClose();
}

// FST4W-1800: a countdown of up to half an hour, and the Mode parameters
// window naming the period, none of its lines cut.
TEST_F(SlotBeaconWindow, Fst4wCountdownAndModeParameters) {
    startCountdown("FST4W-1800,11,0,1800", std::chrono::minutes(30));
    const Image shot = modeParameters(" FST4W-1800 mode parameters");
    const InkExtent blue = extentOf(shot, blueInk), black = extentOf(shot, blackInk);
    EXPECT_GT(blue.right, shot.width / 3);  // the mode line is there
    EXPECT_LT(blue.right, shot.width - 4);  // and not cut by the window's edge
    EXPECT_GT(black.right, shot.width / 2);  // the mode value, shift and speed lines
    EXPECT_LT(black.right, shot.width - 4);
    EXPECT_GT(black.rows, 3 * standby_.height() / 2);  // more than one line of them
    pauseAndClose();
}

// A port named as the README advises, by its /dev/serial/by-id/ name: the
// comms label shows it on one line, cut in the middle, inside its frame (whose
// bottom edge it leaves alone), and its tooltip holds the whole name. The
// window's class names the program, as docks and desktop entries match it.
TEST_F(WindowEndToEnd, ALongPortNameStandsOnOneLineInsideTheCommsFrame) {
    testing_support::PtyExciter exciter;
    const fs::path byId = folder_ / "serial" / "by-id";
    fs::create_directories(byId);
    const fs::path port = byId / "usb-FTDI_FT232R_USB_UART_A10K5GQZ-if00-port0";
    fs::create_symlink(exciter.slavePath(), port);
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(port.string());
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    // The instance as the desktop entry's StartupWMClass names it, the class capitalised as X's convention has it.
    EXPECT_EQ(x_.windowClass(dialog), std::make_pair(std::string("pelmar"), std::string("Pelmar")));

    const layout::Rect label = layout::windowPixels(128);
    // Waited for until it shows so (a capture may come before the window is painted, or the name shown).
    Ink ink;
    for (const auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;) {
        ink = inkOf(x_.capture(dialog), 128);
        if (ink.width() > label.w * 3 / 4 && ink.height() <= layout::dialogFontPx + 3) break;
        std::this_thread::sleep_for(100ms);
    }
    const Image shot = x_.capture(dialog);
    shot.writePng((folder_ / "dialog.png").string());  // kept with the folder when the test fails
    EXPECT_GT(ink.width(), label.w * 3 / 4) << "the name is cut short, not in the middle";
    EXPECT_LE(ink.height(), layout::dialogFontPx + 3) << "more than one line";

    // The frame's bottom edge reads the same under the label as beside it.
    const layout::Rect frame = layout::place(layout::controls[layout::indexOf(128) - 1]);
    ASSERT_EQ(std::string(layout::controls[layout::indexOf(128) - 1].caption), "Comms status");
    for (int y = frame.y + frame.h - 2; y < frame.y + frame.h; ++y) {
        const Image::Pixel beside = shot.at(frame.x + 10, y);
        for (int x = label.x; x < label.x + label.w; ++x) {
            const Image::Pixel p = shot.at(x, y);
            ASSERT_TRUE(p.r == beside.r && p.g == beside.g && p.b == beside.b) << "at " << x << "," << y;
        }
    }

    xdotool({"mousemove", "--window", std::to_string(dialog), std::to_string(label.x + label.w / 2),
             std::to_string(label.y + label.h / 2)});
    const auto tip = x_.waitForWindow("", patience);
    ASSERT_TRUE(tip.has_value()) << "no tooltip";
    EXPECT_GT(x_.geometry(*tip).width, label.w) << "the tooltip is not the whole name";
    x_.requestClose(dialog);
    expectCleanExit(std::chrono::steady_clock::now());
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
