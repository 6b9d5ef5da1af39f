// SPDX-License-Identifier: GPL-3.0-or-later
// The two small windows of the menu: Mode parameters and About. Each runs
// until it is closed (close box or Alt+F4; Esc does nothing) and then
// returns; the main dialog keeps working meanwhile.
#pragma once

#include "engine/controller.h"

class Fl_Widget;

namespace pelmar::fltk {

inline constexpr const char* aboutCaption = "DDS LF exciter controller interface";
inline constexpr const char* aboutTitle = "DDS Exciter Interface";
// Two credit lines, an empty line, the version line, a closing credit line.
inline constexpr const char* aboutText =
    "Keys a DDS LF exciter in real time\n"
    "in Morse, Hellschreiber and MFSK.\n"
    "\n"
    "This version:June 2002\n"
    "Made for the LF amateur bands.";

// Texts in Latin-1, as the controller gives them.
void showModeParameters(const ModeParametersTexts& texts);
void showAbout();

// A window callback that closes on the close box and ignores Esc.
void closeUnlessEscape(Fl_Widget* window, void*);

}  // namespace pelmar::fltk
