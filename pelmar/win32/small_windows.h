// SPDX-License-Identifier: GPL-3.0-or-later
// The menu's two small windows on Win32, from their DIALOGEX resources: Mode
// parameters and About. Each runs until it is closed (close box or Alt+F4;
// Esc does nothing) and then returns; the main dialog keeps working meanwhile.
#pragma once

#include "engine/controller.h"
#include "pelmar/win32/message_loop.h"

namespace pelmar::win32 {

// Texts in Latin-1, as the controller gives them.
void showModeParameters(const ModeParametersTexts& texts, MessageLoop& loop);
void showAbout(MessageLoop& loop);

}  // namespace pelmar::win32
