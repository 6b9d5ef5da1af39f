// SPDX-License-Identifier: GPL-3.0-or-later
// The waterfall picture as an operator reads it: ticks where the text entries
// say the scale puts them, labels that read back (against the font) as their
// times, offsets in Hz and steps, the title with the carrier frequency; and a
// bin that follows the shortest element keyed, so that default-bin pictures of
// a 0.1 s Morse ID and of a 3 s QRSS beacon both read back as their text, and
// Pelmar's keying shows whole, not binned by the burst before each character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/code_tables.h"
#include "common/exciter_commands.h"
#include "exciter-sim/simulator.h"
#include "sim_harness.h"
#include "waterfall_reader.h"

namespace {

using simtest::WaterfallPicture;

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Where `text` is lettered on the row of glyph tops `top` between x0 and x1; -1 when nowhere.
int findLettering(const WaterfallPicture& p, const std::string& text, int top, int x0, int x1) {
    for (int x = std::max(0, x0); x <= x1; ++x)
        if (p.readText(x, top) == text) return x;
    return -1;
}

int textWidth(const std::string& text) { return static_cast<int>(text.size()) * sim::letterAdvance - sim::letterScale; }

struct KeyedSpan {
    double from, to;
    int offset;
};

struct AxesCase {
    const char* name;
    double bin;           // 0: following the elements
    std::size_t columns;
    std::vector<KeyedSpan> keyed;
    double end;
};

void checkAxes(const AxesCase& c) {
    SCOPED_TRACE(c.name);
    constexpr std::uint32_t word = 1030540;  // 136500 Hz at the 20 MHz clock
    sim::Waterfall w(c.bin, c.columns);
    for (const KeyedSpan& k : c.keyed) {
        w.airChanged(k.from, {true, k.offset, word});
        w.airChanged(k.to, {false, 0, 0});
    }
    w.finish(c.end);
    WaterfallPicture p(w);
    ASSERT_TRUE(p.ok());
    const int columns = p.plotColumns();
    EXPECT_EQ(columns, static_cast<int>(w.columnCount()));
    const int axisY = p.plotTop() + (p.top() + 1) * p.rowsPerStep();
    for (int y = p.plotTop(); y <= axisY; ++y) ASSERT_EQ(p.pixel(p.plotLeft() - 1, y), sim::pictureAxis) << y;
    for (int x = p.plotLeft() - 1; x < p.plotLeft() + columns; ++x) ASSERT_EQ(p.pixel(x, axisY), sim::pictureAxis) << x;

    // Time: ticks at round intervals in seconds from the start, each label its time.
    const std::string intervalText = p.entry("Time label seconds");
    const double interval = std::atof(intervalText.c_str());
    const double mantissa = interval / std::pow(10, std::floor(std::log10(interval) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
        << intervalText;
    const int decimals = intervalText.find('.') == std::string::npos ? 0 : static_cast<int>(intervalText.size() - intervalText.find('.') - 1);
    const double first = p.number("First column seconds");
    const int labelsTop = axisY + 1 + sim::majorTickLength + sim::tickLabelGap;
    int ticks = 0, labels = 0, previousRight = -1;
    for (auto k = static_cast<long long>(std::ceil(first / interval - 1e-9)); k * interval < first + columns * p.binSeconds(); ++k) {
        const double t = static_cast<double>(k) * interval;
        const int x = p.columnOf(t);
        ++ticks;
        EXPECT_EQ(p.pixel(x, axisY + sim::majorTickLength), sim::pictureAxis) << "tick at " << t;
        EXPECT_EQ(p.pixel(x, axisY + sim::majorTickLength + 1), sim::pictureBackground) << "tick at " << t;
        const std::string label = fixed(t, decimals);
        const int left = findLettering(p, label, labelsTop, x - textWidth(label), x);
        if (left < 0) continue;  // left out where it would run into the previous lettering
        ++labels;
        EXPECT_LE(std::abs(left + textWidth(label) / 2 - x), sim::letterScale) << label << " not centred on its tick";
        EXPECT_GT(left, previousRight) << label;
        previousRight = left + textWidth(label);
    }
    EXPECT_GE(ticks, 2);
    EXPECT_GE(labels, ticks - 1);  // only the first may give way to the axis caption
    if (columns > 40) {            // nothing between two ticks but the minor ones
        const int x = p.columnOf(first + 0.5 * interval) + 1;
        EXPECT_EQ(p.pixel(x, axisY + sim::majorTickLength), sim::pictureBackground);
    }

    // Offset: a tick and its two labels, Hz and step number, at the middle of each labelled step.
    const double hzPerStep = p.number("Hz per step");
    EXPECT_NEAR(hzPerStep, 20000000.0 / 150994944.0, 1e-8);
    const int every = static_cast<int>(p.number("Offset label steps"));
    ASSERT_GT(every, 0);
    int previousTop = 1 << 30;
    for (int s = 0; s <= p.top(); s += every) {
        const int y = p.rowOf(s);
        EXPECT_EQ(p.pixel(p.plotLeft() - 1 - sim::majorTickLength, y), sim::pictureAxis) << "step " << s;
        const int capitals = y - 5 * sim::letterScale / 2;
        const int hzAt = findLettering(p, fixed(s * hzPerStep, 2), capitals, 0, p.plotLeft());
        const int stepAt = findLettering(p, std::to_string(s), capitals, 0, p.plotLeft());
        EXPECT_GE(hzAt, 0) << "step " << s << ": no " << fixed(s * hzPerStep, 2) << " Hz";
        EXPECT_GT(stepAt, hzAt) << "step " << s;
        EXPECT_LT(capitals + sim::letterHeight, previousTop + sim::letterHeight) << "labels overlap at step " << s;
        previousTop = capitals;
    }

    // The title: the carrier frequency and the bin.
    const std::string carrier = "CARRIER " + fixed(word * hzPerStep, 2) + " HZ";
    EXPECT_GE(findLettering(p, carrier, sim::letterAdvance / 2, p.plotLeft(), p.image().width), 0) << p.entry("Title");
    EXPECT_EQ(p.entry("Title"), carrier + "   BIN " + p.entry("Bin seconds") + " S");
}

TEST(WaterfallPicture, AxesTicksAndLabelsSitWhereTheScaleSays) {
    const AxesCase cases[] = {
        {"fine bin, a few seconds", 0.01, sim::defaultWaterfallColumns, {{0.5, 1.5, 4}}, 3.0},
        {"coarse bin, an hour", 2.0, sim::defaultWaterfallColumns, {{100, 400, 30}, {1000, 1010, 1}}, 3600},
        {"window well past the start", 0.05, 300, {{100, 101, 200}, {105, 106, 7}}, 112},
        {"bin following 0.2 s elements", 0, sim::defaultWaterfallColumns, {{1, 1.2, 3}, {1.4, 2, 3}}, 12},
    };
    for (const AxesCase& c : cases) checkAxes(c);
}

TEST(WaterfallPicture, TitleGivesTheRangeWhenTheCarrierMoved) {
    sim::Waterfall w(0.1);
    w.airChanged(1.0, {true, 2, 1030540});
    w.airChanged(2.0, {true, 2, 1030541});
    w.airChanged(3.0, {false, 0, 0});
    w.finish(4.0);
    const double hzPerStep = 20000000.0 / 150994944.0;
    EXPECT_EQ(WaterfallPicture(w).entry("Title"),
              "CARRIER " + fixed(1030540 * hzPerStep, 2) + " TO " + fixed(1030541 * hzPerStep, 2) + " HZ   BIN 0.1 S");
    sim::Waterfall silent(0.1);
    silent.finish(4.0);
    EXPECT_EQ(WaterfallPicture(silent).entry("Title"), "NO CARRIER   BIN 0.1 S");
}

// The bin without --bin: a quarter of the shortest carrier element (on at one
// offset from start to end), silence and bursts shorter than the exciter's
// shortest dot not counted, within its limits.
TEST(WaterfallPicture, BinFollowsTheShortestElement) {
    const struct {
        const char* name;
        std::vector<std::pair<double, sim::AirState>> changes;
        double bin;
    } cases[] = {
        {"nothing keyed: the start bin", {}, 0.25},
        {"one dot", {{1, {true, 0, 1}}, {1.1, {false, 0, 0}}}, 0.025},
        {"the shorter of two", {{1, {true, 0, 1}}, {4, {false, 0, 0}}, {5, {true, 0, 1}}, {5.4, {false, 0, 0}}}, 0.1},
        {"a tone change ends an element",
         {{1, {true, 0, 1}}, {1.2, {true, 4, 1}}, {3, {false, 0, 0}}}, 0.05},
        {"a frequency change does not", {{1, {true, 0, 1}}, {1.01, {true, 0, 2}}, {2, {false, 0, 0}}}, 0.25},
        {"short silence does not count", {{1, {true, 0, 1}}, {2, {false, 0, 0}}, {2.001, {true, 0, 1}}, {3.001, {false, 0, 0}}}, 0.25},
        {"an element still on at the end does not count", {{1, {true, 0, 1}}, {1.02, {false, 0, 0}}, {9, {true, 0, 1}}}, 0.005},
        {"the exciter's shortest dot counts", {{1, {true, 0, 1}}, {1 + 1.0 / 64, {false, 0, 0}}}, 1.0 / 256},
        {"a burst does not, and the element it moves to counts from its start",
         {{1, {true, 0, 1}}, {1.004, {true, 4, 1}}, {1.1, {false, 0, 0}}}, 0.025},
        {"nor a burst the carrier ends", {{1, {true, 0, 1}}, {1.015, {false, 0, 0}}, {2, {true, 0, 1}}, {3, {false, 0, 0}}}, 0.25},
        {"a long carrier alone", {{1, {true, 0, 1}}, {2001, {false, 0, 0}}}, sim::maxFollowingBinSeconds},
    };
    for (const auto& c : cases) {
        sim::Waterfall w(0, 1000);
        for (const auto& [at, state] : c.changes) w.airChanged(at, state);
        w.finish(9.1);
        EXPECT_NEAR(w.binSeconds(), c.bin, c.bin * 1e-9) << c.name;
        EXPECT_NEAR(WaterfallPicture(w).binSeconds(), c.bin, c.bin * 1e-8) << c.name;
    }
}

// A fixed bin stays as it is, and a following bin re-bins what came before a shorter element.
TEST(WaterfallPicture, AShorterElementLaterRebinsTheWholeWindow) {
    sim::Waterfall w(0);
    w.airChanged(1.0, {true, 3, 1});
    w.airChanged(4.0, {false, 0, 0});  // 3 s: bins of 0.75 s
    EXPECT_NEAR(w.binSeconds(), 0.75, 1e-12);
    w.airChanged(6.0, {true, 5, 1});
    w.airChanged(6.1, {false, 0, 0});  // 0.1 s: bins of 0.025 s from the start
    w.finish(7.0);
    EXPECT_NEAR(w.binSeconds(), 0.025, 1e-12);
    EXPECT_NEAR(w.share(static_cast<std::int64_t>(1.0 / 0.025), 3), 1.0, 0.01);
    EXPECT_NEAR(w.share(static_cast<std::int64_t>(3.99 / 0.025), 3), 1.0, 0.01);
    EXPECT_EQ(w.share(static_cast<std::int64_t>(4.01 / 0.025), 3), 0.0);
    EXPECT_NEAR(w.share(static_cast<std::int64_t>(6.05 / 0.025), 5), 1.0, 0.01);
}

// Glitches far finer than any bin cannot make the following waterfall keep
// more than a picture's worth or run past its column count, nor set its bin.
TEST(WaterfallPicture, AFloodOfGlitchesKeepsTheWindowBounded) {
    sim::Waterfall w(0, 200);
    // A picture that gathers more changes than a few a column ends there, and the next takes up.
    int pictures = 0;
    double end = 0;
    w.onPictureFull([&](sim::WaterfallPicturePart part) {
        EXPECT_EQ(part.number, ++pictures);
        EXPECT_DOUBLE_EQ(part.from, end);
        EXPECT_LE(part.bins.columnCount(), 200u);
        end = part.to;
    });
    double t = 1.0;
    for (int i = 0; i < 200000; ++i, t += 2e-5) w.airChanged(t, {i % 2 == 0, 1, 1});
    w.airChanged(t, {true, 6, 1});
    w.airChanged(t + 0.02, {false, 0, 0});
    w.finish(t + 0.03);
    EXPECT_GE(pictures, 200000 / (4 * 200) - 1);
    EXPECT_DOUBLE_EQ(w.pictureStartSeconds(), end);
    EXPECT_LE(w.columnCount(), 200u);
    EXPECT_NEAR(w.binSeconds(), 0.02 / 4, 1e-9);
    EXPECT_NEAR(w.shareAt(t + 0.01, 6), 1.0, 0.01);
}

std::string beaconLoad(const std::string& text) {
    std::string load = "B";
    for (unsigned char c : text) load += exciter::hexField(exciter::morseCode(c), 2);
    return load + "FF~";
}

// Without --bin, with the power-up dot of 1 s: a Morse ID at a 0.1 s dot
// (VALDRIM's) and an exciter beacon at a 3 s QRSS dot, copied off the picture.
TEST(WaterfallPicture, DefaultBinPicturesOfAFastIdAndASlowBeaconReadBack) {
    {
        simtest::MemoryLog log;
        sim::Simulator simulator(sim::SimulatorConfig{}, log);
        keying::KeyingParameters params;
        params.keyingMode = 0;
        params.elementSeconds = 0.1;
        double t = 1.0;
        simtest::keyWithPelmar(simulator, "DE N0CALL", params, t);
        simulator.finish(t + 1);
        WaterfallPicture p(simulator.waterfall());
        EXPECT_NEAR(p.binSeconds(), 0.1 / 4, 1e-6);
        EXPECT_EQ(simtest::decodeMorse(p.marksAt(0), 0.1, simtest::pelmarCharacterGap), "DE N0CALL");
    }
    {
        simtest::MemoryLog log;
        sim::Simulator simulator(sim::SimulatorConfig{}, log);
        std::string reply;
        simulator.receive("K00C0" + beaconLoad("VVV N0CALL") + "M1", 1.0, reply);  // a 3 s dot
        simulator.advance(1.0 + 115 * 3);  // the message and its end gap: 115 units
        simulator.finish(1.0 + 115 * 3);
        WaterfallPicture p(simulator.waterfall());
        EXPECT_NEAR(p.binSeconds(), 3.0 / 4, 1e-6);
        EXPECT_EQ(simtest::decodeMorse(p.marksAt(0), 3.0), "VVV N0CALL");
    }
}

// Without --bin, Pelmar keying as its transmit thread does: "T" before each
// character, and the character's first command a moment later, so in DFSK,
// Hell and MFSK (and in ASK before a space) the carrier stands for that moment
// at the last tone. The bin follows the keyed elements all the same, and the
// picture holds the whole run: every element in the log shows at its tone
// within a bin, and nothing lit is not in the log.
TEST(WaterfallPicture, DefaultBinFollowsPelmarsElementsNotTheBurstBeforeEachCharacter) {
    const struct {
        const char* name;
        int mode;
        double element;
        int shift;
        const char* text;
    } keyings[] = {
        {"DFSK", 2, 0.1, 8, "DE N0CALL"},
        {"Hell", 3, 0.05, 1, "PELMAR "},
        {"MFSK", 4, 0.1, 4, "CQ 73"},
        {"ASK at 20 ms", 0, 0.02, 0, "DE N0CALL"},
    };
    const double delays[] = {0.0003, 0.004, 0.012};  // a quick thread, a busy one, a slow one
    for (const auto& k : keyings) {
        for (double delay : delays) {
            SCOPED_TRACE(std::string(k.name) + ", first command " + fixed(delay * 1000, 1) + " ms after the T");
            simtest::MemoryLog log;
            sim::Simulator simulator(sim::SimulatorConfig{}, log);
            keying::KeyingParameters params;
            params.keyingMode = k.mode;
            params.elementSeconds = k.element;
            params.shiftSteps = k.shift;
            params.shiftHex = exciter::hexField(k.shift, 2);
            double t = 1.0;
            simtest::keyWithPelmar(simulator, k.text, params, t, nullptr, delay);
            simulator.finish(t + 1);
            WaterfallPicture p(simulator.waterfall());
            ASSERT_NEAR(p.binSeconds(), k.element / 4, 1e-9);

            const std::vector<simtest::Mark> onAir = simtest::marksFromLog(log.text());
            auto near = [&](const simtest::Mark& a, const simtest::Mark& b) {
                return a.offsetSteps == b.offsetSteps && std::fabs(a.down - b.down) <= p.binSeconds() &&
                       std::fabs(a.up - b.up) <= p.binSeconds();
            };
            int elements = 0;
            for (int offset = 0; offset <= p.top(); ++offset) {
                const std::vector<simtest::Mark> shown = p.marksAt(offset);
                for (const simtest::Mark& m : onAir) {
                    if (m.offsetSteps != offset || m.up - m.down < k.element / 2) continue;  // a burst shows or not
                    ++elements;
                    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& s) { return near(s, m); }))
                        << "element at +" << offset << " from " << m.down << " to " << m.up << " not shown";
                }
                for (const simtest::Mark& s : shown)
                    EXPECT_TRUE(std::any_of(onAir.begin(), onAir.end(), [&](const auto& m) { return near(s, m); }))
                        << "lit at +" << offset << " from " << s.down << " to " << s.up << " but not on air";
            }
            EXPECT_GT(elements, 10);
        }
    }
}

}  // namespace
