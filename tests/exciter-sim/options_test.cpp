// The virtual exciter's command line: values checked before anything is
// opened, and the power-up state derived from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exciter-sim/options.h"

namespace {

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
        auto options = sim::parseOptions({"--clock", c.clock}, error);
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_EQ(sim::simulatorConfig(*options).device.powerUp.frequencyWord, c.word) << c.clock;
    }
}

TEST(Options, RefusesValuesOutOfRangeWithTheOptionNamed) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--bin", "0.00001"}, {"--dot", "2000"},
                                          {"--columns", "1.5"}, {"--speed", "0"}, {"--clock", "x"}}) {
        std::string error;
        EXPECT_FALSE(sim::parseOptions(args, error).has_value()) << args[0];
        EXPECT_EQ(error.rfind(args[0], 0), 0u) << error;
    }
}

}  // namespace
