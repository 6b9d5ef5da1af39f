// SPDX-License-Identifier: GPL-3.0-or-later
// pelmar_session_driver: a session with Pelmar driven as an operator would,
// for the README's pictures (scripts/pelmar-session). Pelmar runs in FOLDER
// (its JUV.SET written beforehand) under a private Xvfb; the steps pick
// presets in the Mode list and type text ahead, each text keyed to its end;
// then the dialog's screenshot is saved and File > Exit ends the program.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dialog_driving.h"

namespace {

using namespace std::chrono_literals;
using namespace pelmar::testing;

constexpr auto patience = 30s;      // for a window or a status to come
constexpr auto keyingLimit = 120s;  // for one text to be keyed
constexpr int modeList = 121, sendData = 116, typeAheadBox = 132;

const char usage[] =
    "usage: pelmar_session_driver FOLDER SCREENSHOT [--preset N | --send TEXT]...\n"
    "Runs Pelmar in FOLDER under a private X server and, in order, picks preset N\n"
    "in the Mode list or types TEXT ahead and waits until it is keyed; then saves\n"
    "the dialog as the PNG SCREENSHOT and ends Pelmar with File > Exit.\n";

struct Step {
    std::optional<int> preset;
    std::string text;
};

std::optional<std::vector<Step>> stepsFrom(int argc, char** argv) {
    std::vector<Step> steps;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return std::nullopt;
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--send") {
            steps.push_back({std::nullopt, value});
        } else if (option == "--preset" && value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
            steps.push_back({value[0] - '0', {}});
        } else {
            return std::nullopt;
        }
    }
    return steps;
}

int fail(const std::string& what, const std::optional<PelmarProgram>& pelmar) {
    std::fprintf(stderr, "pelmar_session_driver: %s\n", what.c_str());
    if (pelmar) std::fprintf(stderr, "Pelmar said:\n%s", pelmar->output().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto steps = argc >= 3 ? stepsFrom(argc, argv) : std::nullopt;
    if (!steps) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string folder = argv[1], screenshot = argv[2];

    XServer x;
    if (!x.running()) return fail(x.error(), std::nullopt);
    std::optional<PelmarProgram> pelmar;
    pelmar.emplace(folder, x.name());
    const auto dialog = x.waitForWindow(dialogTitle, patience);
    if (!dialog) return fail("no dialog came up", pelmar);

    int preset = 0;  // the list starts at the first preset
    bool sending = false;
    for (const Step& step : *steps) {
        if (step.preset) {
            if (!pickFromList(x, *dialog, modeList, preset, *step.preset)) return fail("cannot pick a preset", pelmar);
            preset = *step.preset;
            continue;
        }
        // The first text starts the sending (which moves the focus to the
        // type-ahead box); a second click there would pause it.
        if (!clickControl(x, *dialog, sending ? typeAheadBox : sendData)) return fail("cannot click", pelmar);
        sending = true;
        if (!x.type(*dialog, step.text)) return fail("cannot type " + step.text, pelmar);
        if (!statusShows(x, *dialog, reddish, patience)) return fail(step.text + " was not sent", pelmar);
        if (!statusShows(x, *dialog, darkGreenish, keyingLimit)) return fail(step.text + " was not keyed to its end", pelmar);
    }

    if (!x.capture(*dialog).writePng(screenshot)) return fail("cannot write " + screenshot, pelmar);
    if (!chooseExit(x, *dialog)) return fail("cannot choose File > Exit", pelmar);
    const auto status = pelmar->waitForExit(patience);
    if (status != 0) return fail("Pelmar did not end cleanly", pelmar);
    return 0;
}
