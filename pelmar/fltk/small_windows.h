// SPDX-License-Identifier: GPL-3.0-or-later
// The two small windows of the menu: Mode parameters and About. Each runs
// until it is closed (close box or Alt+F4; Esc does nothing) and then
// returns; the main dialog keeps working meanwhile.
#pragma once

#include "engine/controller.h"
#include "pelmar/about_text.h"

class Fl_Widget;

namespace pelmar::fltk {

// Texts in Latin-1, as the controller gives them.
void showModeParameters(const ModeParametersTexts& texts);
void showAbout();

// A window callback that closes on the close box and ignores Esc.
void closeUnlessEscape(Fl_Widget* window, void*);

}  // namespace pelmar::fltk
