// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the window tests: a private Xvfb, a scratch working folder
// (kept when a test fails) and Pelmar started there, with the driving steps
// that fail the test when xdotool does.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dialog_driving.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"

namespace pelmar {

inline constexpr std::chrono::seconds patience{30};  // the machine may be loaded, the program built with a sanitizer

using Program = testing::PelmarProgram;

class WindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOLS("Xvfb", "xdotool");
        ASSERT_TRUE(x_.running()) << x_.error();
        ASSERT_FALSE(folder_.empty());
    }

    unsigned long start(std::vector<std::string> args = {}) {
        program_.emplace(folder_, x_.name(), std::move(args));
        auto window = x_.waitForWindow(testing::dialogTitle, patience);
        if (!window) ADD_FAILURE() << "no dialog; the program said:\n" << program_->output();
        return window.value_or(0);
    }
    // Each fails the test when xdotool does.
    void xdotool(const std::vector<std::string>& args) { EXPECT_TRUE(x_.xdotool(args)) << args.front(); }
    void clickControl(unsigned long window, int id) { EXPECT_TRUE(testing::clickControl(x_, window, id)) << id; }
    void keys(unsigned long window, const std::vector<std::string>& keys) {
        EXPECT_TRUE(x_.keys(window, keys)) << keys.front();
    }
    void type(unsigned long window, const std::string& text) { EXPECT_TRUE(x_.type(window, text)) << text; }
    // The program ends within `patience` with status 0, taking at least the link's grace second.
    void expectCleanExit(std::chrono::steady_clock::time_point asked) {
        auto status = program_->waitForExit(patience);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1000));
        EXPECT_EQ(*status, 0) << program_->output();
    }

    testing::XServer x_;
    testing_support::ScratchDir scratch_{"pelmar-e2e"};
    const std::filesystem::path folder_ = scratch_.path();
    std::optional<Program> program_;
};

}  // namespace pelmar
