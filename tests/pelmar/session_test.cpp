// SPDX-License-Identifier: GPL-3.0-or-later
// The session that makes the README's pictures (scripts/pelmar-session, which
// `make pictures` runs), run into a scratch folder: it must still drive Pelmar
// through PELMAR in its Hell preset and DE N0CALL in its DFSK preset, and leave
// the exciter's log with exactly those characters' commands, a waterfall with
// carrier at their tones and nowhere else, and the dialog's screenshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "common/exciter_commands.h"
#include "common/setup_file.h"
#include "dialog_driving.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"
#include "exciter-sim/png_file.h"
#include "keying/character_schedule.h"
#include "tests/exciter-sim/sim_harness.h"
#include "tests/exciter-sim/waterfall_reader.h"

namespace {

namespace fs = std::filesystem;
using pelmar::testing::Image;

// The session as the README's caption tells it: each text typed ahead in the preset before it.
struct Part {
    int preset;
    const char* text;
};
constexpr Part session[] = {{1, "PELMAR "}, {2, "DE N0CALL"}};

keying::KeyingParameters parametersOf(const exciter::ModePreset& preset) {
    keying::KeyingParameters p;
    p.keyingMode = preset.mode;
    p.elementSeconds = preset.elementSeconds;
    p.shiftSteps = static_cast<std::int32_t>(preset.shift);
    p.shiftHex = exciter::hexField(p.shiftSteps, 2);
    return p;
}

// What Pelmar writes for typed `text`: "T" before each character, then the character's schedule.
void addCommands(std::vector<std::string>& commands, const std::string& text, const keying::KeyingParameters& params) {
    keying::CharacterKeyer keyer;
    for (unsigned char c : text) {
        commands.push_back("T");
        for (const keying::KeyingStep& step : keying::scheduleCharacter(keyer, c, params))
            if (step.kind == keying::KeyingStep::Kind::command) commands.push_back(step.command);
    }
}

class PicturesSession : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TOOLS("Xvfb", "xdotool");
        ASSERT_FALSE(folder_.empty());
    }
    testing_support::ScratchDir scratch_{"pelmar-session"};
    const fs::path folder_ = scratch_.path();
};

TEST_F(PicturesSession, KeysHellThenDfskAndLeavesTheLogTheWaterfallAndTheScreenshot) {
    ASSERT_EQ(pelmar::testing::runToEnd({PELMAR_SESSION_SCRIPT, PELMAR_BUILD_DIR, folder_.string()}), 0);

    // The presets the script wrote for the session.
    const exciter::SetupFile setup = exciter::readSetupFile((folder_ / "JUV.SET").string());
    const keying::KeyingParameters hell = parametersOf(setup.presets[session[0].preset]);
    const keying::KeyingParameters dfsk = parametersOf(setup.presets[session[1].preset]);
    ASSERT_EQ(keying::keyingModeFromValue(hell.keyingMode), keying::KeyingMode::hell);
    ASSERT_EQ(keying::keyingModeFromValue(dfsk.keyingMode), keying::KeyingMode::dfsk);

    // Everything that came off the line, in order (as one text: the sim may
    // read two writes at once): the open's known state, the presets picked at
    // the right moments and not a character lost or added; the program's end
    // switches the carrier off.
    std::vector<std::string> expected{"X", "A00"};
    addCommands(expected, session[0].text, hell);
    addCommands(expected, session[1].text, dfsk);
    expected.push_back("X");
    std::string sent, keyed;
    for (const simtest::LogLine& line : simtest::parseLog(pelmar::testing::fileText(folder_ / "exciter-sim.log")))
        if (simtest::isSentCommand(line)) sent += line.command;
    for (const std::string& command : expected) keyed += command;
    EXPECT_EQ(sent, keyed);

    // The waterfall: carrier at the tones of those commands (the Hell rows the
    // letters use, DFSK's two), at no other.
    simtest::WaterfallPicture waterfall((folder_ / "waterfall.png").string());
    ASSERT_TRUE(waterfall.ok());
    std::set<int> tones;
    for (const std::string& command : expected)
        if (command.rfind("TA", 0) == 0) tones.insert(std::stoi(command.substr(2), nullptr, 16));
    ASSERT_TRUE(tones.count(0) && tones.count(dfsk.shiftSteps) && tones.count(7 * hell.shiftSteps));
    EXPECT_GE(waterfall.top(), *tones.rbegin());
    for (int offset = 0; offset <= waterfall.top(); ++offset)
        EXPECT_EQ(!waterfall.marksAt(offset).empty(), tones.count(offset) == 1) << "offset " << offset;

    // The screenshot: the dialog in its colours, the keyed text red in the log box, the status "STANDBY".
    const auto png = sim::readPng((folder_ / "pelmar.png").string());
    ASSERT_TRUE(png.has_value());
    const Image shot{png->width, png->height, png->rgb};
    EXPECT_EQ(shot.width, 476);
    EXPECT_EQ(shot.height, 333 + pelmar::layout::menuBarHeight);
    const Image::Pixel background = shot.at(238, 100);
    EXPECT_EQ((std::vector<int>{background.r, background.g, background.b}), (std::vector<int>{158, 202, 245}));
    int letters = 0;
    for (const Part& part : session)
        for (const char* c = part.text; *c; ++c) letters += *c != ' ';
    EXPECT_GT(pelmar::testing::countPixels(shot, 101, pelmar::testing::reddish), 8 * letters);  // a letter has 10 to 25
    EXPECT_GT(pelmar::testing::countPixels(shot, 127, pelmar::testing::darkGreenish), 5);
}

}  // namespace
