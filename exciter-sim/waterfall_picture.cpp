// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the waterfall picture; see waterfall_picture.h. The lettering uses
// the Hell font of the character tables, so the picture needs no font files
// and comes out the same on every machine.
#include "exciter-sim/waterfall_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/code_tables.h"

namespace sim {
namespace {

// Turns a set of bins into an RGB image with labelled axes, a title line and text entries that
// hold the scale. drawWaterfall first measures the lettering and derives the plot's place and the
// picture's size from it, since the canvas is made once and does not grow. It then paints one
// pixel column per bin and adds axes, ticks and labels. All drawing on the canvas goes through
// Canvas::set, which drops what lies outside. The measuring and the drawing use the same number
// formats and widths, so labels fit the room kept for them.
constexpr int pad = 6;
// A glyph's column bits from its top row down: rows 7 to 3 stand on the base line, 2 and 1 hang below it.
constexpr std::array<int, 7> rowMasksTopDown = {16, 8, 4, 2, 1, 32, 64};

class Canvas {
public:
    Canvas(int width, int height) {
        image.width = width;
        image.height = height;
        // Multiplied as size_t, so that a large picture does not overflow int.
        image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i < image.rgb.size(); i += 3) std::copy(pictureBackground.begin(), pictureBackground.end(), image.rgb.begin() + static_cast<std::ptrdiff_t>(i));
    }
    void set(int x, int y, Rgb c) {
        // Clipping here lets callers draw without checking edges; an x past the width would
        // otherwise land in the next row.
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
        std::copy(c.begin(), c.end(), image.rgb.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * image.width + x) * 3));
    }
    void horizontal(int x0, int x1, int y, Rgb c) {
        for (int x = x0; x <= x1; ++x) set(x, y, c);
    }
    void vertical(int x, int y0, int y1, Rgb c) {
        for (int y = y0; y <= y1; ++y) set(x, y, c);
    }
    // x is the left edge and top the glyph's highest row; each dot becomes letterScale pixels
    // square, and a character without a table entry is drawn as '?'.
    void text(int x, int top, const std::string& s, Rgb c) {
        for (unsigned char ch : s) {
            exciter::HellGlyph glyph = exciter::hellGlyph(exciter::hasTableEntry(ch) ? ch : '?');
            for (int k = 0; k < 5; ++k)
                for (int r = 0; r < 7; ++r)
                    if (glyph[k] & rowMasksTopDown[r])
                        for (int dy = 0; dy < letterScale; ++dy)
                            for (int dx = 0; dx < letterScale; ++dx) set(x + k * letterScale + dx, top + r * letterScale + dy, c);
            x += letterAdvance;
        }
    }
    RgbImage image;
};

// The space after the last glyph is not counted: "STEP" takes 4 * 12 - 2 = 46 pixels.
int textWidth(const std::string& s) { return s.empty() ? 0 : static_cast<int>(s.size()) * letterAdvance - letterScale; }

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// %g drops trailing zeros, so a quarter second reads 0.25.
std::string shortest(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Decimals that multiples of the interval need: none from 1 up, 1 for 0.5, 2 for 0.02. The 1e-9
// keeps a logarithm that is a hair off from adding a decimal to 0.1.
int decimalsFor(double interval) { return interval >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(interval) - 1e-9)); }

// The shortest of 1, 2 or 5 times a power of ten seconds between labelled
// ticks that leaves two letters between labels as wide as the last one.
double timeLabelInterval(double pixelsPerSecond, double lastSeconds) {
    // At 4 pixels a second and a last time of 100 s a label needs 34 + 24 = 58 pixels: 10 s gives
    // 40, 20 s gives 80, so 20 is taken. The width is measured for each candidate because its
    // decimals change with the interval.
    for (double decade = 1e-4; decade < 1e12; decade *= 10)
        for (double mantissa : {1.0, 2.0, 5.0}) {
            const double interval = mantissa * decade;
            if (interval * pixelsPerSecond >= textWidth(fixed(lastSeconds, decimalsFor(interval))) + 2 * letterAdvance)
                return interval;
        }
    return 1e12;
}

// Top of a line of capitals centred on row y.
int capitalsTopFor(int y) { return y - 5 * letterScale / 2; }

}  // namespace

std::string waterfallTitle(const WaterfallBins& bins, double hzPerStep) {
    std::string carrier = "NO CARRIER";
    if (auto words = bins.carrierWords()) {
        carrier = "CARRIER " + fixed(words->first * hzPerStep, 2);
        if (words->second != words->first) carrier += " TO " + fixed(words->second * hzPerStep, 2);
        carrier += " HZ";
    }
    return carrier + "   BIN " + shortest(bins.binSeconds()) + " S";
}

RgbImage drawWaterfall(const WaterfallBins& bins, double hzPerStep) {
    const int top = bins.topStep();
    const int perStep = bins.rowsPerStep();
    const int columns = static_cast<int>(bins.columnCount());
    const double bin = bins.binSeconds();
    const double first = bins.firstColumnSeconds();
    const double last = first + columns * bin;
    const std::string title = waterfallTitle(bins, hzPerStep);

    // Offset labels: every stepLabels steps, at least a line of lettering apart.
    int stepLabels = 1;
    // With 4 rows a step the 16 rows wanted are first reached at 5 steps (20 rows); if no entry
    // reaches them, 200 stays.
    for (int n : {1, 2, 5, 10, 20, 25, 50, 100, 200}) {
        stepLabels = n;
        if (n * perStep >= letterHeight + 2) break;
    }
    int hzWidth = textWidth("HZ"), stepWidth = textWidth("STEP");
    for (int s = 0; s <= top; s += stepLabels) {
        hzWidth = std::max(hzWidth, textWidth(fixed(s * hzPerStep, 2)));
        stepWidth = std::max(stepWidth, textWidth(std::to_string(s)));
    }
    const std::string timeCaption = "SECONDS";
    // The caption stands below both label columns and can be wider than they are; widening the Hz
    // column keeps its left edge from passing the margin.
    hzWidth = std::max(hzWidth, textWidth(timeCaption) - stepWidth);
    const int labelsRight = pad + hzWidth + letterAdvance + stepWidth;  // the right edge of the offset labels
    const int plotLeft = labelsRight + tickLabelGap + majorTickLength + 1;
    const int plotTop = pad + letterHeight + pad;
    const int plotHeight = (top + 1) * perStep;
    const int axisY = plotTop + plotHeight;
    const int timeLabelsTop = axisY + 1 + majorTickLength + tickLabelGap;

    const double pixelsPerSecond = 1 / bin;
    const double interval = timeLabelInterval(pixelsPerSecond, last);
    const int decimals = decimalsFor(interval);
    const double mantissa = interval / std::pow(10, std::floor(std::log10(interval) + 1e-9));
    // An interval of 20 s is cut in 4, a tick every 5 s; 10 and 50 are cut in 5, every 2 and 10 s.
    // Tick times stay round either way.
    const double minor = interval / (std::lround(mantissa) == 2 ? 4 : 5);
    // Time labels are centred on their ticks, so one near the right edge reaches up to half its
    // width past the plot.
    const int rightPad = textWidth(fixed(last, decimals)) / 2 + pad;

    const int titleLeft = plotLeft + letterAdvance;
    // A plot of few columns is narrower than its title, so the wider of the two sets the width.
    const int width = std::max(plotLeft + columns + rightPad, titleLeft + textWidth(title) + pad);
    const int height = timeLabelsTop + letterHeight + pad;
    Canvas canvas(width, height);

    // The plot: dark blue for silence, through to pale yellow for a bin full of carrier.
    for (int x = 0; x < columns; ++x) {
        const std::int64_t b = bins.firstBin() + x;
        for (int step = 0; step <= top; ++step) {
            const double s = bins.share(b, step);
            // A share of 0..1 keeps each channel within a byte: 0 gives 10, 14, 48 and 1 gives
            // 255, 240, 140.
            const Rgb colour = {static_cast<std::uint8_t>(10 + s * 245), static_cast<std::uint8_t>(14 + s * 226),
                                static_cast<std::uint8_t>(48 + s * 92)};
            // Picture rows count downwards, so top - step puts offset 0 in the lowest band.
            for (int k = 0; k < perStep; ++k) canvas.set(plotLeft + x, plotTop + (top - step) * perStep + k, colour);
        }
    }
    canvas.vertical(plotLeft - 1, plotTop, axisY, pictureAxis);
    canvas.horizontal(plotLeft - 1, plotLeft + columns - 1, axisY, pictureAxis);

    canvas.text(titleLeft, pad, title, pictureTitle);
    canvas.text(pad + hzWidth - textWidth("HZ"), pad, "HZ", pictureAxis);
    canvas.text(labelsRight - textWidth("STEP"), pad, "STEP", pictureAxis);
    for (int s = 0; s <= top; ++s) {
        const int y = plotTop + (top - s) * perStep + perStep / 2;
        if (s % stepLabels == 0) {
            canvas.horizontal(plotLeft - 1 - majorTickLength, plotLeft - 2, y, pictureAxis);
            const std::string hz = fixed(s * hzPerStep, 2), step = std::to_string(s);
            canvas.text(pad + hzWidth - textWidth(hz), capitalsTopFor(y), hz, pictureText);
            canvas.text(labelsRight - textWidth(step), capitalsTopFor(y), step, pictureText);
        } else if (perStep >= 4) {
            canvas.horizontal(plotLeft - 1 - minorTickLength, plotLeft - 2, y, pictureAxis);
        }
    }

    // The millionth of a bin keeps a time on a bin's edge, rounded a hair low, out of the column
    // before.
    auto columnOf = [&](double t) { return plotLeft + static_cast<int>(std::floor((t - first) / bin + 1e-6)); };
    // Minor ticks are left out when they would stand closer than 4 pixels. k counts multiples from
    // time 0, not from the picture's start: with a first column at 1920 s and ticks every 5 s it
    // begins at 384.
    if (minor * pixelsPerSecond >= 4)
        for (auto k = static_cast<long long>(std::ceil(first / minor - 1e-9)); k * minor < last; ++k)
            canvas.vertical(columnOf(k * minor), axisY + 1, axisY + minorTickLength, pictureAxis);
    const int captionRight = labelsRight - letterAdvance;
    canvas.text(captionRight - textWidth(timeCaption), timeLabelsTop, timeCaption, pictureAxis);
    int labelsEnd = captionRight;  // lettering never overlaps what is left of it
    for (auto k = static_cast<long long>(std::ceil(first / interval - 1e-9)); k * interval < last; ++k) {
        const double t = static_cast<double>(k) * interval;
        const int x = columnOf(t);
        canvas.vertical(x, axisY + 1, axisY + majorTickLength, pictureAxis);
        const std::string label = fixed(t, decimals);
        const int left = x - textWidth(label) / 2;
        // The tick stays even when its label is skipped. At the plot's left edge a "0" clears the
        // caption, but "1920", 46 pixels wide, would reach 23 pixels left and is dropped.
        if (left < labelsEnd + letterAdvance / 2) continue;
        canvas.text(left, timeLabelsTop, label, pictureText);
        labelsEnd = left + textWidth(label);
    }

    RgbImage& image = canvas.image;
    // These entries let a reader turn pixels back into values: column x begins at First column
    // seconds + (x - Plot left) * Bin seconds, and row y shows step Top step - (y - Plot top) /
    // Rows per step, rounded down in the division.
    image.text.emplace_back("Title", title);
    image.text.emplace_back("Bin seconds", shortest(bin));
    image.text.emplace_back("First column seconds", shortest(first));
    image.text.emplace_back("Rows per step", std::to_string(perStep));
    image.text.emplace_back("Top step", std::to_string(top));
    image.text.emplace_back("Plot left", std::to_string(plotLeft));
    image.text.emplace_back("Plot top", std::to_string(plotTop));
    image.text.emplace_back("Hz per step", shortest(hzPerStep));
    image.text.emplace_back("Time label seconds", shortest(interval));
    image.text.emplace_back("Offset label steps", std::to_string(stepLabels));
    // image is a reference into canvas, so without the move the pixels would be copied.
    return std::move(image);
}

}  // namespace sim
