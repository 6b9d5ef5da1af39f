// SPDX-License-Identifier: GPL-3.0-or-later
// The waterfall PNG read back as a receiving station reads it: its scale from
// the text entries, the carrier share at a time and offset, any pixel, and
// the lettering of its labels read glyph by glyph against the Hell font.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "exciter-sim/waterfall.h"
#include "exciter-sim/waterfall_picture.h"
#include "sim_harness.h"

namespace simtest {

class WaterfallPicture {
public:
    explicit WaterfallPicture(const sim::Waterfall& waterfall);  // rendered, written and read back
    explicit WaterfallPicture(const std::string& pngPath);
    explicit WaterfallPicture(const sim::RgbImage& image) { load(image); }

    bool ok() const { return image_.width > 0; }
    // 0 for a dark pixel, 1 for a bin full of carrier.
    double share(double seconds, int offset) const;
    bool lit(double seconds, int offset) const { return share(seconds, offset) >= 0.5; }

    sim::Rgb pixel(int x, int y) const;
    // The text entry, or "" when the picture has none of that name.
    std::string entry(const std::string& key) const;
    double number(const std::string& key) const { return std::atof(entry(key).c_str()); }

    // Reads lettering whose first glyph's top left corner is at (x, top), up to
    // two spaces in a row or a place that holds no glyph of the font.
    std::string readText(int x, int top, int maxLetters = 40) const;
    // The column of the plot that shows `seconds`, and the middle row of an offset step.
    int columnOf(double seconds) const;
    int rowOf(int offset) const;
    // Columns of plot from the plot's left edge to the first pixel of background.
    int plotColumns() const;
    // The carrier at one offset as a receiver copies it off the screen: each run
    // of lit columns, from the start of its first bin to the end of its last.
    std::vector<Mark> marksAt(int offset) const;

    int top() const { return top_; }
    int plotLeft() const { return left_; }
    int plotTop() const { return plotTop_; }
    int rowsPerStep() const { return rowsPerStep_; }
    double binSeconds() const { return bin_; }
    const sim::RgbImage& image() const { return image_; }

private:
    void load(const sim::RgbImage& image);
    sim::RgbImage image_;
    std::map<std::string, std::string> entries_;
    double bin_ = 0, first_ = 0;
    int rowsPerStep_ = 0, top_ = 0, left_ = 0, plotTop_ = 0;
};

}  // namespace simtest
