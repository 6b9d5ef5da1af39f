// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's main dialog driven as an operator would, for the window test and
// the README's session: the program started in its folder, clicks aimed by
// the dialog's layout table, and the status label read by its colour.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "pelmar/dialog_layout.h"
#include "x_server.h"

namespace pelmar::testing {

inline const std::string dialogTitle = "Pelmar,a DDS LF Exciter";

// Pelmar (PELMAR_BINARY) in its working folder on `display`, its output kept
// in pelmar.err there. Its station folder is that working folder alone: a
// configuration folder that cannot be made, so that a test without a JUV.SET
// never reaches the user's own station, nor the example's port.
class PelmarProgram : public ChildProcess {
public:
    PelmarProgram(const std::filesystem::path& folder, const std::string& display, std::vector<std::string> args = {})
        : ChildProcess(folder, withProgram(std::move(args)), {"DISPLAY=" + display, "XDG_CONFIG_HOME=/dev/null"},
                       "pelmar.err") {}

private:
    static std::vector<std::string> withProgram(std::vector<std::string> args) {
        args.insert(args.begin(), PELMAR_BINARY);
        return args;
    }
};

inline bool clickControl(XServer& x, unsigned long window, int id) {
    const layout::Rect r = layout::windowPixels(id);
    return x.click(window, r.x + r.w / 2, r.y + r.h / 2);
}

// Picks entry `index` of a drop-down list whose entry `current` is selected:
// the list opens at its selection, and its pop-up holds the keyboard.
inline bool pickFromList(XServer& x, unsigned long window, int id, int current, int index) {
    if (!clickControl(x, window, id)) return false;
    std::vector<std::string> args{"key", "--delay", "80"};
    for (int i = current; i != index; i += index > current ? 1 : -1) args.push_back(index > current ? "Down" : "Up");
    args.push_back("Return");
    return x.xdotool(args);
}

// File > Exit from the menu bar; the moment Exit was clicked, or nothing when a click failed.
inline std::optional<std::chrono::steady_clock::time_point> chooseExit(XServer& x, unsigned long window) {
    if (!x.click(window, 15, layout::menuBarHeight / 2)) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto asked = std::chrono::steady_clock::now();
    if (!x.click(window, 15, layout::menuBarHeight + 10)) return std::nullopt;
    return asked;
}

// Pixels of `image` inside a control's place that `matches` accepts.
template <typename Match>
int countPixels(const Image& image, int id, Match matches) {
    const layout::Rect r = layout::windowPixels(id);
    int count = 0;
    for (int y = r.y; y < r.y + r.h && y < image.height; ++y)
        for (int x = r.x; x < r.x + r.w && x < image.width; ++x) count += matches(image.at(x, y)) ? 1 : 0;
    return count;
}

inline bool reddish(Image::Pixel p) { return p.r > 200 && p.g < 90 && p.b < 90; }
inline bool darkGreenish(Image::Pixel p) { return p.r < 60 && p.g > 90 && p.g < 160 && p.b < 60; }

// Waits until the status label shows text in the colour `matches` accepts
// ("TRANSMIT" red, "STANDBY" dark green).
template <typename Match>
bool statusShows(XServer& x, unsigned long window, Match matches, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (countPixels(x.capture(window), 127, matches) > 5) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace pelmar::testing
