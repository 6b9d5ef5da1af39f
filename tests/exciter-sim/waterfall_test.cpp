// The waterfall as a receiving station would read it: the PNG written, read
// back with libpng and sampled at pixel centres gives the Hell glyph bits and
// the MFSK tones (ITA2 codes with their case symbols), keyed by the Windows
// controller's engine and by the exciter's own beacon; its memory is bounded.
#include <gtest/gtest.h>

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
    EXPECT_GE(w.binSeconds(), sim::minBinSeconds);
    w.airChanged(0.5, {true, 5});
    w.airChanged(0.8, {false, 0});  // a span of 3e17 of the asked-for bins
    w.finish(0.8);
    EXPECT_LE(w.columnCount(), 100u);
    EXPECT_NEAR(w.share(static_cast<std::int64_t>(0.795 / w.binSeconds()), 5), 1.0, 0.01);
}

TEST(Waterfall, KeepsOnlyItsLatestColumnsHoweverLongTheRun) {
    sim::Waterfall w(0.01, 500);
    double t = 0;
    for (int i = 0; i < 20000; ++i) {
        w.airChanged(t, {true, i % 50});
        w.airChanged(t + 0.005, {false, 0});
        t += 0.013;
        ASSERT_LE(w.columnCount(), 500u);
    }
    w.airChanged(t, {true, 3});
    w.airChanged(t + 0.01, {false, 0});
    w.finish(t + 0.01);
    auto lastBin = static_cast<std::int64_t>(std::floor(t / 0.01));
    EXPECT_EQ(w.columnCount(), 500u);
    EXPECT_NEAR(w.firstColumnSeconds(), (lastBin + 2 - 500) * 0.01, 0.011);
    EXPECT_GT(w.share(lastBin, 3), 0.0);
    EXPECT_EQ(w.share(0, 0), 0);  // long gone
    // Stretches far longer than the window, idle or keyed, leave just the window.
    w.airChanged(t + 1e6, {true, 1});
    w.airChanged(t + 2e6, {false, 0});
    w.finish(t + 2e6 + 0.01);
    EXPECT_LE(w.columnCount(), 500u);
    EXPECT_EQ(w.share(lastBin, 3), 0);
    auto keyedBin = static_cast<std::int64_t>(std::floor((t + 2e6) / 0.01)) - 1;
    EXPECT_NEAR(w.share(keyedBin, 1), 1.0, 0.01);
    EXPECT_EQ(WaterfallPicture(w).plotColumns(), static_cast<int>(w.columnCount()));
}

}  // namespace
