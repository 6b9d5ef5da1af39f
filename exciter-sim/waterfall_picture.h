// SPDX-License-Identifier: GPL-3.0-or-later
// The waterfall as a picture that reads at a glance: the plot of the bins, a
// time axis in seconds from the start along the bottom, the tone offset in Hz
// and steps up the side, and a title line; the scale in its text entries.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "exciter-sim/waterfall.h"

namespace sim {

using Rgb = std::array<std::uint8_t, 3>;
inline constexpr Rgb pictureBackground = {0, 0, 0};
inline constexpr Rgb pictureAxis = {150, 150, 150};  // axis lines and ticks
inline constexpr Rgb pictureText = {230, 230, 230};  // labels
inline constexpr Rgb pictureTitle = {255, 230, 120};

// Lettering: the Hell font's 5 x 7 glyphs at twice their size.
inline constexpr int letterScale = 2;
inline constexpr int letterAdvance = 6 * letterScale;  // a glyph and its space
inline constexpr int letterHeight = 7 * letterScale;   // two rows of it below the base line
inline constexpr int majorTickLength = 5;
inline constexpr int minorTickLength = 2;
inline constexpr int tickLabelGap = 3;  // between a tick's end and its label

RgbImage drawWaterfall(const WaterfallBins& bins, double hzPerStep);

// The title line: the carrier frequency (or the range it moved over) and the bin length.
std::string waterfallTitle(const WaterfallBins& bins, double hzPerStep);

}  // namespace sim
