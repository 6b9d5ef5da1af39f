// SPDX-License-Identifier: GPL-3.0-or-later
// The waterfall as a receiving station would read it: the PNG written, read
// back with libpng and sampled at pixel centres gives the Hell glyph bits and
// the MFSK tones (ITA2 codes with their case symbols), keyed by the Windows
// controller's engine and by the exciter's own beacon; its memory is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/code_tables.h"
#include "common/exciter_commands.h"
#include "exciter-sim/simulator.h"
#include "sim_harness.h"
#include "waterfall_reader.h"

namespace {

using simtest::WaterfallPicture;

// Where a multi-tone Hell character puts its pixels in time: each column's
// rows go up one after another; a set pixel lasts a unit at row x shift, a
// clear one half a unit of silence (none for rows 1 and 2, and none for row 7
// over a clear row 6); blank edge columns are left out; 5 units close it.
struct HellPixel {
    int column = 0, row = 0;
    bool set = false;
    double at = 0;  // the centre of its time, or the moment it passes when it takes none
};

double hellCharacter(int code, double start, double unit, std::vector<HellPixel>& pixels) {
    static constexpr std::array<int, 7> masks = {64, 32, 1, 2, 4, 8, 16};
    exciter::HellGlyph glyph = exciter::hellGlyph(code);
    double t = start;
    for (int k = 0; k < 5; ++k) {
        if (glyph[k] == 0 && (k == 0 || k >= 3)) continue;
        for (int r = 0; r < 7; ++r) {
            bool set = (glyph[k] & masks[r]) != 0;
            double length = set ? unit : (r < 2 || (r == 6 && (glyph[k] & masks[5]) == 0)) ? 0 : unit / 2;
            pixels.push_back({k, r + 1, set, t + length / 2});
            t += length;
        }
    }
    return t + 5 * unit;
}

void expectGlyphs(const WaterfallPicture& picture, const std::string& text, double start, double unit, int shift) {
    double t = start;
    for (unsigned char c : text) {
        std::vector<HellPixel> pixels;
        t = hellCharacter(c, t, unit, pixels);
        for (const auto& p : pixels)
            EXPECT_EQ(picture.lit(p.at, p.row * shift), p.set)
                << "'" << c << "' column " << p.column + 1 << " row " << p.row << " at " << p.at;
    }
}

sim::SimulatorConfig withBin(double bin) {
    sim::SimulatorConfig config;
    config.binSeconds = bin;
    return config;
}

std::string beaconLoad(const std::string& text) {
    std::string load = "B";
    for (unsigned char c : text) load += exciter::hexField(exciter::morseCode(c), 2);
    return load + "FF~";
}

TEST(Waterfall, HellKeyedByPelmarsEngineReadsBackAsItsGlyphs) {
    const double unit = 0.1;
    simtest::MemoryLog log;
    sim::Simulator simulator(withBin(unit / 4), log);
    keying::KeyingParameters params;
    params.keyingMode = 3;
    params.elementSeconds = unit;
    params.shiftSteps = 3;
    params.shiftHex = "03";
    const std::string text = "Hg1 ,Q|";  // descenders, a blank, the full-height bar
    double t = 1.0;
    simtest::keyWithPelmar(simulator, text, params, t);
    simulator.finish(t + 1);
    WaterfallPicture picture(simulator.waterfall());
    EXPECT_GE(picture.top(), 21);
    expectGlyphs(picture, text, 1.0, unit, 3);
}

TEST(Waterfall, BeaconHellReadsBackAsTheGlyphsOfItsCharacters) {
    simtest::MemoryLog log;
    sim::Simulator simulator(withBin(0.125 / 4), log);
    std::string reply;
    simulator.receive("A04K0008", 0.5, reply);  // rows 4 steps apart, 1/8 s pixels
    simulator.receive(beaconLoad("HI 73"), 1.0, reply);
    simulator.receive("M5", 2.0, reply);
    simulator.advance(30.0);
    simulator.finish(30.0);
    WaterfallPicture picture(simulator.waterfall());
    expectGlyphs(picture, "HI 73", 2.0, 0.125, 4);
}

// MFSK symbols read from the waterfall: five one-unit slots a symbol, a slot's
// bit set when its tone (0, 1, 3, 4, 5 x shift) is lit at the slot's centre,
// and never more than one tone lit at a time.
std::vector<int> readMfsk(const WaterfallPicture& picture, double start, double unit, int shift, int symbols) {
    static constexpr std::array<int, 5> multiples = {0, 1, 3, 4, 5};
    std::vector<int> codes;
    for (int s = 0; s < symbols; ++s) {
        int code = 0;
        for (int k = 0; k < 5; ++k) {
            double at = start + (5 * s + k + 0.5) * unit;
            int litTones = 0;
            for (int offset = 0; offset <= picture.top(); ++offset) litTones += picture.lit(at, offset);
            EXPECT_LE(litTones, 1) << "symbol " << s << " slot " << k;
            if (picture.lit(at, multiples[k] * shift)) code |= 1 << k;
        }
        codes.push_back(code);
    }
    return codes;
}

// ITA2 as the standard writes it (bit 0 the first element): letters shift 31,
// figures shift 27, A 11000 = 3, "1" on Q 11101 = 23, space 00100 = 4, B 10011 = 25.
const std::vector<int> a1SpaceB = {31, 3, 27, 23, 31, 4, 25};

TEST(Waterfall, MfskKeyedByPelmarsEngineReadsBackToIta2WithCaseSymbols) {
    const double unit = 0.2;
    simtest::MemoryLog log;
    sim::Simulator simulator(withBin(unit / 4), log);
    keying::KeyingParameters params;
    params.keyingMode = 4;
    params.elementSeconds = unit;
    params.shiftSteps = 5;
    params.shiftHex = "05";
    double t = 1.0;
    simtest::keyWithPelmar(simulator, "A1 B", params, t);
    simulator.finish(t + 1);
    EXPECT_DOUBLE_EQ(t, 1.0 + 7 * 5 * unit);
    EXPECT_EQ(readMfsk(WaterfallPicture(simulator.waterfall()), 1.0, unit, 5, 7), a1SpaceB);
}

TEST(Waterfall, BeaconMfskReadsBackToIta2WithCaseSymbols) {
    simtest::MemoryLog log;
    sim::Simulator simulator(withBin(0.25 / 4), log);
    std::string reply;
    simulator.receive("A06K0010", 0.5, reply);
    simulator.receive(beaconLoad("A1 B"), 1.0, reply);
    simulator.receive("M4", 2.0, reply);
    simulator.advance(20.0);
    simulator.finish(20.0);
    WaterfallPicture picture(simulator.waterfall());
    EXPECT_EQ(readMfsk(picture, 2.0, 0.25, 6, 7), a1SpaceB);
    // The repeat, after the end-of-message gap, starts again with the letters shift
    // (the last case sent was letters, so none is due): A, then 27 and "1".
    double repeat = 2.0 + (7 * 5 + sim::messageEndGapUnits) * 0.25;
    EXPECT_EQ(readMfsk(picture, repeat, 0.25, 6, 3), (std::vector<int>{3, 27, 23}));
}

TEST(Waterfall, ABinShowsTheShareOfItsTimeAtEachOffset) {
    sim::Waterfall w(1.0, 100);
    w.airChanged(0.25, {true, 7});
    w.airChanged(0.75, {true, 9});
    w.airChanged(1.5, {false, 0});
    w.finish(3.0);
    EXPECT_NEAR(w.share(0, 7), 0.5, 0.01);
    EXPECT_NEAR(w.share(0, 9), 0.25, 0.01);
    EXPECT_NEAR(w.share(1, 9), 0.5, 0.01);
    EXPECT_EQ(w.share(2, 9), 0);
    EXPECT_EQ(w.topStep(), 11);
}

TEST(Waterfall, ABinTooFineToNumberIsWidenedRatherThanLooping) {
    sim::Waterfall w(1e-18, 100);
    std::vector<sim::RgbImage> pictures;
    w.onPictureFull([&](sim::WaterfallPicturePart part) { pictures.push_back(part.render()); });
    EXPECT_GE(w.binSeconds(), sim::minBinSeconds);
    w.airChanged(0.5, {true, 5});
    w.airChanged(0.8, {false, 0});  // a span of 3e17 of the asked-for bins
    w.finish(0.8);
    EXPECT_LE(w.columnCount(), 100u);
    ASSERT_GE(pictures.size(), 79u);  // 0.01 s each
    EXPECT_NEAR(WaterfallPicture(pictures[78]).share(0.785, 5), 1.0, 0.01);
}

// A run longer than a picture goes on in the next one, where the last ended:
// every moment is in exactly one picture, none wider than a viewer opens, and
// what was keyed shows where it was keyed.
TEST(Waterfall, KeepsTheWholeRunInConsecutivePicturesOfItsColumns) {
    const struct {
        const char* what;
        double bin;  // 0: following the elements
        std::size_t columns;
    } cases[] = {
        {"a fixed bin, a small picture", 0.01, 500},
        {"a fixed bin, the default picture", 0.001, sim::defaultWaterfallColumns},
        {"a bin following 20 ms elements", 0, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Waterfall w(c.bin, c.columns);
        struct Part {
            int number;
            double from, to;
            sim::RgbImage image;
        };
        std::vector<Part> parts;
        w.onPictureFull([&](sim::WaterfallPicturePart part) {
            parts.push_back({part.number, part.from, part.to, part.render()});
        });
        // 300 s of 20 ms elements at a tone that climbs each second, then 30 s idle, then one more.
        double t = 0;
        std::vector<std::pair<double, int>> keyed;
        for (int i = 0; i < 6000; ++i, t += 0.05) {
            const int offset = 1 + static_cast<int>(t) % 50;
            if (i % 97 == 0) keyed.emplace_back(t + 0.0105, offset);  // inside the element, off any picture edge
            w.airChanged(t, {true, offset});
            w.airChanged(t + 0.02, {false, 0});
        }
        w.airChanged(t + 30, {true, 3});
        w.airChanged(t + 30.02, {false, 0});
        keyed.emplace_back(t + 30.01, 3);
        w.finish(t + 30.05);
        ASSERT_GE(parts.size(), 2u);
        const double bin = w.binSeconds();
        EXPECT_NEAR(bin, c.bin > 0 ? c.bin : 0.02 / 4, 1e-12);
        double expectedFrom = 0;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            SCOPED_TRACE("picture " + std::to_string(parts[k].number));
            EXPECT_EQ(parts[k].number, static_cast<int>(k) + 1);
            EXPECT_NEAR(parts[k].from, expectedFrom, 1e-9);  // where the one before ended
            WaterfallPicture p(parts[k].image);
            ASSERT_TRUE(p.ok());
            EXPECT_LE(parts[k].image.width, sim::maxPictureWidth);
            EXPECT_NEAR(p.number("First column seconds"), parts[k].from, 1e-6);
            EXPECT_EQ(p.plotColumns(), static_cast<int>(c.columns));
            EXPECT_NEAR(parts[k].to - parts[k].from, static_cast<double>(c.columns) * p.binSeconds(), 1e-6);
            expectedFrom = parts[k].to;
        }
        EXPECT_EQ(w.pictureNumber(), static_cast<int>(parts.size()) + 1);
        EXPECT_NEAR(w.pictureStartSeconds(), expectedFrom, 1e-9);
        EXPECT_LE(w.columnCount(), c.columns);
        // Each marked element is lit in the picture that holds its moment.
        for (const auto& [at, offset] : keyed) {
            SCOPED_TRACE("element at " + std::to_string(at));
            if (at >= w.pictureStartSeconds()) {
                EXPECT_NEAR(w.shareAt(at, offset), 1.0, 0.01);
                continue;
            }
            auto holder = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return at < p.to; });
            ASSERT_NE(holder, parts.end());
            EXPECT_NEAR(WaterfallPicture(holder->image).share(at, offset), 1.0, 0.01);
        }
    }
}

}  // namespace
