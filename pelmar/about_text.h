// SPDX-License-Identifier: GPL-3.0-or-later
// The About window's texts, the same in every window.
#pragma once

namespace pelmar {

inline constexpr const char* aboutCaption = "DDS LF exciter controller interface";
inline constexpr const char* aboutTitle = "DDS Exciter Interface";
// Two credit lines, an empty line, the version line, a closing credit line.
inline constexpr const char* aboutText =
    "Keys a DDS LF exciter in real time\n"
    "in Morse, Hellschreiber and MFSK.\n"
    "\n"
    "This version:June 2002\n"
    "Made for the LF amateur bands.";

}  // namespace pelmar
