// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of pelmar.exe's end-to-end tests under Wine: one private Xvfb
// and one Wine prefix for the test program (a prefix costs seconds), and for
// each test its own folder, exciter-sim on a pty that the prefix's COM5 is
// mapped to, and pelmar.exe started there. The dialog is read with
// window_probe.exe in the same prefix and driven through X with xdotool.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/exciter-sim/sim_harness.h"
#include "tests/exciter-sim/sim_process.h"
#include "tests/pelmar/x_server.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wine_prefix.h"

namespace pelmar::wine {

// Wine on a loaded machine: only a program that hangs runs out of it.
inline constexpr std::chrono::seconds patience{90};

inline const std::string dialogTitle = "Pelmar,a DDS LF Exciter";

// The dialog's controls, as in the Linux window.
namespace control {
inline constexpr int logBox = 101, sendData = 116, frequencyBox = 108, setFrequency = 120, modeList = 121,
                     carrierOn = 125, carrierOff = 126, statusLabel = 127, commsLabel = 128, typeAhead = 132;
}

// The example JUV.SET's presets, in the Mode list's order.
inline constexpr int askMorse = 0, askQrss3 = 1, fskQrss10 = 3, wsprPreset = 9;

struct ScreenRect {
    long left = 0, top = 0, right = 0, bottom = 0;
    long centreX() const { return (left + right) / 2; }
    long centreY() const { return (top + bottom) / 2; }
};

struct ControlSeen {
    ScreenRect rect;
    std::string className;
    long selected = -1;    // a list's selected entry
    bool dropped = false;  // a drop-down list open
    std::string text;
};

// What window_probe.exe printed of a dialog.
struct DialogSeen {
    bool found = false;
    ScreenRect window, client;
    std::optional<ScreenRect> menuBar;
    std::map<int, ControlSeen> controls;
    const ControlSeen* find(int id) const;
};
DialogSeen parseProbe(const std::string& printed);

// The commands the sim was sent, from the offset `from` of its log on.
std::vector<std::string> sentCommands(const std::string& log, std::size_t from = 0);
// The last command that switches the carrier ("T...", "X"), or "" when none.
std::string lastCarrierCommand(const std::vector<std::string>& commands);

class PelmarUnderWine : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // exciter-sim with `args` in the test's folder, its JUV.SET naming COM5, and COM5 mapped to its pty.
    void startSim(std::vector<std::string> args);
    // pelmar.exe in the test's folder with `args`; its dialog's X window, or 0 (the test has failed).
    unsigned long startPelmar(const std::vector<std::string>& args = {});
    // The exit status once the program has ended.
    std::optional<int> waitForPelmarExit();
    std::string pelmarOutput() const;

    DialogSeen probe() const;
    // Waits until control `id` shows what `wanted` accepts; the last text seen.
    template <typename Wanted>
    bool waitForControl(int id, Wanted wanted, std::string* seen = nullptr);

    // Through X, as the operator does: a click on a control's centre, an entry
    // of a drop-down list picked, text typed into the focused control.
    bool click(int id);
    bool pick(int listId, int index);
    bool type(const std::string& text);
    // The menu bar's first menu (File) opened with a click, and its first item (Exit) chosen.
    bool chooseFileExit();

    pelmar::testing::XServer& x() const;
    const testing_support::WinePrefix& prefix() const;
    unsigned long dialog_ = 0;
    testing_support::ScratchDir scratch_{"pelmar-wine"};
    const std::filesystem::path folder_ = scratch_.path();
    std::unique_ptr<simtest::SimProcess> sim_;
    std::unique_ptr<pelmar::testing::ChildProcess> pelmar_;

private:
    struct Suite;
    static inline Suite* suite_ = nullptr;
};

template <typename Wanted>
bool PelmarUnderWine::waitForControl(int id, Wanted wanted, std::string* seen) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const DialogSeen dialog = probe();
        const ControlSeen* c = dialog.find(id);
        if (c && seen) *seen = c->text;
        if (c && wanted(*c)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace pelmar::wine
