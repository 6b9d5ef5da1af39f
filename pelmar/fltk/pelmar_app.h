// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar as a program: builds the main dialog hidden, starts the transmit
// thread, initialises the dialog, opens the remote faces asked for, shows it
// and runs the event loop until File > Exit or the close box; then stops the
// faces, lets the transmit thread go, joins it and closes the link (with its
// one-second grace).
#pragma once

#include "common/station_folder.h"
#include "pelmar/command_line.h"

namespace pelmar::fltk {

// In the station folder entered; what entering it did is said at start. Returns the
// program's exit status (1 when a face of `faces` cannot be bound). `schedule`:
// SCHEDULE.TXT in the station folder is followed; `keyingCpu`: --keying-cpu.
int runPelmar(const exciter::StationFolder& station, const RemoteFaces& faces, bool schedule = false,
              std::optional<int> keyingCpu = {});

}  // namespace pelmar::fltk
