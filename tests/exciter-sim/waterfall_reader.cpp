// SPDX-License-Identifier: GPL-3.0-or-later
// The waterfall picture read back for the tests; see waterfall_reader.h.
#include "waterfall_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "common/code_tables.h"
#include "exciter-sim/png_file.h"

namespace simtest {
namespace {

// Bit of each glyph row counted from the top, so index 0 is the highest row (16) and index 6 the
// lowest (64). The bits don't run in row order: the two lowest rows hold 32 and 64.
constexpr int topDownMasks[7] = {16, 8, 4, 2, 1, 32, 64};

bool isText(const sim::Rgb& c) { return c == sim::pictureText || c == sim::pictureTitle || c == sim::pictureAxis; }

}  // namespace

// The process id in the name keeps test programs running side by side off each other's file. It is
// removed before the result is checked, so a failed read leaves nothing behind either.
WaterfallPicture::WaterfallPicture(const sim::Waterfall& waterfall) {
    std::string path = ::testing::TempDir() + "waterfall-" + std::to_string(::getpid()) + ".png";
    std::string error;
    EXPECT_TRUE(sim::writePng(path, waterfall.render(), &error)) << error;
    auto image = sim::readPng(path, &error);
    std::remove(path.c_str());
    if (!image) {
        ADD_FAILURE() << error;
        return;
    }
    load(*image);
}

WaterfallPicture::WaterfallPicture(const std::string& pngPath) {
    std::string error;
    auto image = sim::readPng(pngPath, &error);
    if (!image) {
        ADD_FAILURE() << error;
        return;
    }
    load(*image);
}

// A missing entry reads as "" and so as 0. The two checks at the end catch that for the bin, which
// columnOf divides by, and for the step height.
void WaterfallPicture::load(const sim::RgbImage& image) {
    image_ = image;
    for (const auto& [key, value] : image_.text) entries_[key] = value;
    bin_ = number("Bin seconds");
    first_ = number("First column seconds");
    rowsPerStep_ = static_cast<int>(number("Rows per step"));
    top_ = static_cast<int>(number("Top step"));
    left_ = static_cast<int>(number("Plot left"));
    plotTop_ = static_cast<int>(number("Plot top"));
    EXPECT_GT(bin_, 0);
    EXPECT_GT(rowsPerStep_, 0);
}

std::string WaterfallPicture::entry(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? std::string() : it->second;
}

int WaterfallPicture::columnOf(double seconds) const {
    // The small addition keeps a time on a bin's edge in that bin: 0.3 / 0.1 comes out just under
    // 3 in floating point and would floor to column 2.
    return left_ + static_cast<int>(std::floor((seconds - first_) / bin_ + 1e-6));
}

int WaterfallPicture::rowOf(int offset) const { return plotTop_ + (top_ - offset) * rowsPerStep_ + rowsPerStep_ / 2; }

sim::Rgb WaterfallPicture::pixel(int x, int y) const {
    // Outside the image counts as background, so callers may sample past the edges.
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return sim::pictureBackground;
    std::size_t at = (static_cast<std::size_t>(y) * image_.width + x) * 3;
    return {image_.rgb[at], image_.rgb[at + 1], image_.rgb[at + 2]};
}

double WaterfallPicture::share(double seconds, int offset) const {
    int x = columnOf(seconds);
    if (x < left_ || offset < 0 || offset > top_) return 0;
    sim::Rgb c = pixel(x, rowOf(offset));
    if (c == sim::pictureBackground) return 0;
    // Green runs from 14 for no carrier to 240 for a full bin; 127 gives 113 / 226 = 0.5, the
    // limit for lit.
    return (c[1] - 14) / 226.0;
}

int WaterfallPicture::plotColumns() const {
    int x = left_;
    while (x < image_.width && pixel(x, plotTop_) != sim::pictureBackground) ++x;
    return x - left_;
}

std::vector<Mark> WaterfallPicture::marksAt(int offset) const {
    std::vector<Mark> marks;
    const int columns = plotColumns();
    bool down = false;
    // One step past the last column, where nothing is on, closes a run that reaches the plot's
    // edge. With 0.25 s bins from 0, columns 2 and 3 lit give a mark from 0.5 to 1.0.
    for (int x = 0; x <= columns; ++x) {
        const double at = first_ + x * bin_;
        const bool on = x < columns && share(at + bin_ / 2, offset) >= 0.5;
        if (on && !down) marks.push_back({at, at, offset});
        if (!on && down) marks.back().up = at;
        down = on;
    }
    return marks;
}

std::string WaterfallPicture::readText(int x, int top, int maxLetters) const {
    std::string text;
    for (int n = 0; n < maxLetters; ++n, x += sim::letterAdvance) {
        // The glyph's bits as drawn: one sample from the middle of each enlarged dot.
        exciter::HellGlyph seen{};
        for (int k = 0; k < 5; ++k)
            for (int r = 0; r < 7; ++r)
                if (isText(pixel(x + k * sim::letterScale + sim::letterScale / 2, top + r * sim::letterScale + sim::letterScale / 2)))
                    seen[k] |= static_cast<std::uint8_t>(topDownMasks[r]);
        char found = 0;
        // The match must be exact in all 35 dots; of codes with the same glyph the lowest wins.
        for (int code = 32; code < 127 && !found; ++code)
            if (exciter::hellGlyph(code) == seen) found = static_cast<char>(code);
        if (!found) break;
        if (found == ' ' && !text.empty() && text.back() == ' ') break;  // a gap between two pieces of lettering
        text += found;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace simtest
