// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files of RGB images, with their tEXt entries: the one place that
// includes libpng. Used for the waterfall and, in the tests, to read it back.
#pragma once

#include <optional>
#include <string>

#include "exciter-sim/waterfall.h"

namespace sim {

bool writePng(const std::string& path, const RgbImage& image, std::string* error = nullptr);
// Written beside `path` under a hidden name, then renamed over it: a reader
// sees the old picture or the new one, never half of one.
bool writePngAtomically(const std::string& path, const RgbImage& image, std::string* error = nullptr);
std::optional<RgbImage> readPng(const std::string& path, std::string* error = nullptr);

}  // namespace sim
