// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual exciter's command line: values checked before anything is
// opened, and the power-up state and the recording derived from them.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "exciter-sim/options.h"
#include "tests/support/comma_locale.h"
#include "tests/support/command_words.h"

namespace {

// Runs both stages the program uses: the split into options, then the checks on their values. The
// expectation inside fails the test if the first stage already turns the arguments down, so a case
// meant to be refused has to get as far as optionsFrom, which answers with an empty optional and
// its reason in error.
std::optional<sim::Options> parse(const std::vector<std::string>& args, std::string& error) {
    const exciter::CommandLine line = testing_support::parseArguments(sim::commandLine, args);
    EXPECT_EQ(line.action, exciter::CommandLine::Action::run) << line.error;
    return sim::optionsFrom(line, error);
}

// At a 1000 Hz clock the step count is 1228.5 x 2^24, so dropping the whole multiples of 2^24
// leaves half of one, 8388608. At 20 MHz the count is about 1030540.49, already below 2^24, and
// only the fraction goes.
TEST(Options, PowerUpFrequencyWordKeepsItsLow24BitsAtAnyClock) {
    const struct {
        const char* clock;
        std::uint32_t word;
    } cases[] = {
        {"20000000", 1030540},  // 136500 Hz, the setup file's example
        {"1000", 8388608},      // 20610809856 steps: past 32 bits, low 24 bits kept
    };
    for (const auto& c : cases) {
        std::string error;
        auto options = parse({"--clock", c.clock}, error);
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_EQ(sim::simulatorConfig(*options).device.powerUp.frequencyWord, c.word) << c.clock;
    }
}

TEST(Options, FractionsReadAlikeUnderADecimalCommaLocale) {
    std::string why;
    const auto comma = testing_support::commaLocale(why);
    if (!comma) GTEST_SKIP() << why;
    // Stays in force until the test returns, so the parsing below runs under it.
    const testing_support::WholeLocale inForce(*comma);
    ASSERT_TRUE(inForce.set()) << comma->name;
    // Without a comma really in force the expectations below would pass and prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    std::string error;
    const auto options = parse({"--speed", "2.5", "--dot", "0.125", "--tone", "+1500.5"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    // Exact comparison holds because 2.5, 0.125 and 1500.5 all have exact binary forms.
    EXPECT_EQ(options->speed, 2.5);
    EXPECT_EQ(options->powerUpDotSeconds, 0.125);
    EXPECT_EQ(options->toneHz, 1500.5);
    EXPECT_FALSE(parse({"--speed", "2,5"}, error).has_value());
}

TEST(Options, RefusesValuesOutOfRangeWithTheOptionNamed) {
    // The first entry spells out its type because the loop deduces the list's element type from
    // it; bare braces give none. The last case relies on the default tone: 800 + 33.8 Hz is above
    // 800, half of 1600.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--bin", "0.00001"}, {"--dot", "2000"}, {"--columns", "1.5"}, {"--speed", "0"},
          {"--clock", "x"}, {"--png-every", "0.01"}, {"--rate", "11025.5"}, {"--rate", "500"}, {"--tone", "-800"},
          {"--baud", "-9600"}, {"--baud", "10"},
          // the highest shift's tone (33.8 Hz above) past half the rate
          {"--tone", "3970", "--wav"}, {"--rate", "1600", "--wav"}}) {
        std::string error;
        EXPECT_FALSE(parse(args, error).has_value()) << args[0];
        // Searching backwards from position 0 can match only there, so this demands that the
        // message begins with the option's name.
        EXPECT_EQ(error.rfind(args[0], 0), 0u) << error;
    }
}

TEST(Options, TheRecordingTakesItsToneAndRate) {
    const struct {
        std::vector<std::string> args;
        double toneHz;
        int rate;
    } cases[] = {
        {{"--wav"}, 800, 8000},
        {{"--wav", "--tone", "1500", "--rate", "12000"}, 1500, 12000},
        {{"--wav", "--tone", "3966"}, 3966, 8000},  // 3999.8 Hz at the highest shift: still below 4000
        {{"--tone", "3970"}, 3970, 8000},           // no recording, nothing to refuse
    };
    for (const auto& c : cases) {
        std::string error;
        auto options = parse(c.args, error);
        ASSERT_TRUE(options.has_value()) << error;
        const sim::SimulatorConfig config = sim::simulatorConfig(*options);
        EXPECT_EQ(config.wavToneHz, c.toneHz);
        EXPECT_EQ(config.wavSamplesPerSecond, c.rate);
        // The path is what switches the recording on: it is empty exactly when --wav is absent,
        // while tone and rate are carried over either way.
        EXPECT_EQ(config.wavPath.empty(), options->wav == false);
    }
}

TEST(Options, TheLineIsPacedAtTheControllersRateUnlessToldOtherwise) {
    const struct {
        std::vector<std::string> args;
        double baud;
    } cases[] = {
        {{}, 9600},
        {{"--baud", "115200"}, 115200},
        {{"--baud", "0"}, 0},  // bytes count from their arrival
    };
    for (const auto& c : cases) {
        std::string error;
        auto options = parse(c.args, error);
        ASSERT_TRUE(options.has_value()) << error;
        // Zero passes through unchanged as the unpaced setting, although a small rate such as 10
        // is refused above.
        EXPECT_EQ(sim::simulatorConfig(*options).baud, c.baud);
    }
}

}  // namespace
