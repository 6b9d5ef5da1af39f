// SPDX-License-Identifier: GPL-3.0-or-later
// A paste of 1 MiB into the real window's type-ahead box, offered by xclip in
// chunks (INCR) as large selections are: from the clipboard with Ctrl+V and
// from the primary selection with the middle button, with the transmit thread
// standing by and with it keying from the box meanwhile. The box is read back
// through the other selection, which the source's transfer does not touch.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "setup_fixture.h"
#include "tests/support/pty_exciter.h"
#include "window_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;

// 1 MiB of lines of call signs and words, each line different.
std::string largeText() {
    std::string text;
    for (int line = 0; text.size() < (1u << 20); ++line)
        text += "CQ DE N0CALL LINE " + std::to_string(line) + " THE QUICK BROWN FOX\n";
    text.resize(1u << 20);
    return text;
}

class WindowPaste : public WindowEndToEnd {
protected:
    void SetUp() override {
        WindowEndToEnd::SetUp();
        SKIP_WITHOUT_TOOLS("xclip");
        std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter_.slavePath());
        std::ofstream(folder_ / "paste.txt", std::ios::binary) << text_;
    }

    // xclip owning `selection` with the text, once it answers.
    std::unique_ptr<testing::ChildProcess> offer(const std::string& selection) {
        auto owner = std::make_unique<testing::ChildProcess>(
            folder_, std::vector<std::string>{"xclip", "-quiet", "-selection", selection, "-i", "paste.txt"}, display(),
            "xclip-in.txt");
        for (auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(100ms))
            if (testing::ChildProcess(folder_, {"xclip", "-selection", selection, "-o", "-t", "TARGETS"}, display(),
                                      "xclip-targets.txt")
                    .waitForExit(patience) == 0)
                return owner;
        ADD_FAILURE() << "xclip never took the " << selection << " selection";
        return owner;
    }

    // What `selection` holds, as xclip gets it.
    std::string selectionText(const std::string& selection) {
        testing::ChildProcess reader(folder_, {"xclip", "-selection", selection, "-o"}, display(), "xclip-out.txt");
        if (reader.waitForExit(patience) != 0) return "(xclip -o failed: " + reader.output() + ")";
        return testing::fileText(folder_ / "xclip-out.txt");
    }

    // The box's whole text, selected and copied into `into` by its own keys.
    std::string boxText(unsigned long dialog, const std::string& into) {
        if (into == "primary")
            keys(dialog, {"ctrl+a"});  // selecting all also offers it as the primary selection
        else
            keys(dialog, {"ctrl+End", "shift+ctrl+Home", "ctrl+c"});
        return selectionText(into);
    }

    // Waits until `done` accepts the box's text; that text, to show on failure.
    template <typename Done>
    std::string waitForBox(unsigned long dialog, const std::string& into, Done done) {
        std::string box;
        for (auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(500ms))
            if (!program_->running() || done(box = boxText(dialog, into))) break;
        return box;
    }

    std::vector<std::string> display() const { return {"DISPLAY=" + x_.name()}; }

    const std::string text_ = largeText();
    testing_support::PtyExciter exciter_;
};

std::string describe(const std::string& box, const std::string& text) {
    return std::to_string(box.size()) + " of " + std::to_string(text.size()) + " bytes in the box";
}

TEST_F(WindowPaste, OneMebibyteFromTheClipboardAndFromThePrimarySelectionArrivesWhole) {
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);

    auto clipboard = offer("clipboard");
    keys(dialog, {"ctrl+v"});
    std::string box = waitForBox(dialog, "primary", [&](const std::string& b) { return b.size() >= text_.size(); });
    ASSERT_TRUE(program_->running()) << "the paste ended it:\n" << program_->output();
    EXPECT_TRUE(box == text_) << describe(box, text_);

    // The box emptied, then the middle button over it pastes the primary selection.
    keys(dialog, {"ctrl+a", "Delete"});
    auto primary = offer("primary");
    const layout::Rect r = layout::windowPixels(132);
    xdotool({"mousemove", "--window", std::to_string(dialog), std::to_string(r.x + r.w / 2),
             std::to_string(r.y + r.h / 2), "click", "2"});
    box = waitForBox(dialog, "clipboard", [&](const std::string& b) { return b.size() >= text_.size(); });
    EXPECT_TRUE(box == text_) << describe(box, text_);

    program_->signal(SIGTERM);
    EXPECT_TRUE(program_->waitForExit(patience).has_value());
}

// SEND DATA first: the thread reads the box every tenth of a second while it
// stands by, and keys from its front while the paste comes in and after.
TEST_F(WindowPaste, OneMebibyteArrivesWholeWhileTheTransmitThreadKeysFromTheBox) {
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    clickControl(dialog, 116);  // SEND DATA; the focus goes to the box

    auto clipboard = offer("clipboard");
    keys(dialog, {"ctrl+v"});
    // The keyed front gone, the rest of the text as pasted: far more than the thread can key meanwhile.
    const std::string box = waitForBox(dialog, "primary", [&](const std::string& b) { return b.size() > text_.size() / 2; });
    ASSERT_TRUE(program_->running()) << "the paste ended it:\n" << program_->output();
    ASSERT_GT(box.size(), text_.size() - 2000) << describe(box, text_);
    EXPECT_EQ(text_.compare(text_.size() - box.size(), box.size(), box), 0) << "not the end of what was pasted";
    ASSERT_TRUE(exciter_.waitForText("TTX", patience)) << "nothing keyed: " << exciter_.receivedText();

    program_->signal(SIGTERM);
    EXPECT_TRUE(program_->waitForExit(patience).has_value());
}

}  // namespace
}  // namespace pelmar
