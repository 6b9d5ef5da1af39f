// Pelmar as a program: builds the main dialog hidden, starts the transmit
// thread, initialises the dialog, shows it and runs the event loop until
// File > Exit or the close box; then lets the transmit thread go, joins it
// and closes the link (with its one-second grace).
#pragma once

#include "common/station_folder.h"

namespace pelmar::fltk {

// In the station folder entered; what entering it did is said at start. Returns the program's exit status.
// `schedule`: SCHEDULE.TXT in the station folder is followed.
int runPelmar(const exciter::StationFolder& station, bool schedule = false);

}  // namespace pelmar::fltk
