// SPDX-License-Identifier: GPL-3.0-or-later
// The window's remote face: Pelmar started with --rigctld under the private
// Xvfb, driven by pelmarctl and a raw rigctld client. What a client asks
// runs in the dialog as its control would (the frequency box shows it as it
// does after the operator's own click), a client waiting for its typed text
// is told once it is keyed, and File > Exit takes a client's carrier with it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "setup_fixture.h"
#include "tests/remote/net_client.h"
#include "tests/support/pty_exciter.h"
#include "window_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;

// The pixels of a control's place.
std::vector<testing::Image::Pixel> pixelsOf(const testing::Image& image, int id) {
    const layout::Rect r = layout::windowPixels(id);
    std::vector<testing::Image::Pixel> pixels;
    for (int y = r.y; y < r.y + r.h && y < image.height; ++y)
        for (int x = r.x; x < r.x + r.w && x < image.width; ++x) pixels.push_back(image.at(x, y));
    return pixels;
}

bool samePixels(const std::vector<testing::Image::Pixel>& a, const std::vector<testing::Image::Pixel>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
    return true;
}

class WindowRemote : public WindowEndToEnd {
protected:
    unsigned long startWithRigctld() {
        std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter_.slavePath());
        return start({"--rigctld", "127.0.0.1:" + std::to_string(port_)});
    }
    // The frequency box once it no longer shows `before`.
    std::vector<testing::Image::Pixel> boxChangedFrom(unsigned long dialog, const std::vector<testing::Image::Pixel>& before) {
        const auto end = std::chrono::steady_clock::now() + patience;
        std::vector<testing::Image::Pixel> now = pixelsOf(x_.capture(dialog), 108);
        while (samePixels(now, before) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            now = pixelsOf(x_.capture(dialog), 108);
        }
        return now;
    }

    testing_support::PtyExciter exciter_;
    int port_ = remote::testing::freePort(SOCK_STREAM);
};

TEST_F(WindowRemote, PelmarctlSetsTheFrequencyAsSetManualFreqDoesAndTheBoxShowsIt) {
    const unsigned long dialog = startWithRigctld();
    ASSERT_NE(dialog, 0u);
    const std::vector<testing::Image::Pixel> initial = pixelsOf(x_.capture(dialog), 108);

    const remote::testing::RunResult r = remote::testing::runProgram(
        {PELMARCTL_PROGRAM, "--connect", "127.0.0.1:" + std::to_string(port_), "F", "136000"});
    EXPECT_EQ(r.status, 0) << r.output << program_->output();
    ASSERT_TRUE(exciter_.waitForText("F0FAACE", patience)) << exciter_.receivedText();
    const std::vector<testing::Image::Pixel> byClient = boxChangedFrom(dialog, initial);
    EXPECT_FALSE(samePixels(byClient, initial)) << "the frequency box still shows the start's";

    // The operator sets the same by hand: the box looks the same as after the client.
    exciter_.clearReceived();
    clickControl(dialog, 108);
    keys(dialog, {"End", "shift+Home"});
    type(dialog, "136000");
    clickControl(dialog, 120);
    ASSERT_TRUE(exciter_.waitForText("F0FAACE", patience)) << exciter_.receivedText();
    std::this_thread::sleep_for(300ms);  // painted
    EXPECT_TRUE(samePixels(pixelsOf(x_.capture(dialog), 108), byClient));
}

// \wait_morse answers only once the window's thread has seen the typed
// source stand by; then File > Exit, with a client's carrier on, leaves it off.
TEST_F(WindowRemote, AClientsTypedTextIsKeyedItsWaitEndsAndExitTakesItsCarrier) {
    const unsigned long dialog = startWithRigctld();
    ASSERT_NE(dialog, 0u);
    remote::testing::TcpClient client(port_);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send("b E\n\\wait_morse\n"));
    ASSERT_TRUE(client.readUntil("RPRT 0\nRPRT 0\n")) << program_->output();
    EXPECT_TRUE(exciter_.waitForText("TTX", patience)) << exciter_.receivedText();  // the thread's T, the dot

    exciter_.clearReceived();
    ASSERT_TRUE(client.send("T 1\n"));
    ASSERT_TRUE(client.readUntil("RPRT 0\n"));
    ASSERT_TRUE(exciter_.waitForText("T", patience));
    const auto asked = testing::chooseExit(x_, dialog);
    ASSERT_TRUE(asked);
    expectCleanExit(*asked);
    EXPECT_TRUE(exciter_.waitForText("TX", patience)) << exciter_.receivedText();
    EXPECT_EQ(exciter_.receivedText(), "TX");
}

}  // namespace
}  // namespace pelmar
