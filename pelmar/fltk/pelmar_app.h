// Pelmar as a program: builds the main dialog hidden, starts the transmit
// thread, initialises the dialog, shows it and runs the event loop until
// File > Exit or the close box; then lets the transmit thread go, joins it
// and closes the link (with its one-second grace).
#pragma once

namespace pelmar::fltk {

// Returns the program's exit status.
int runPelmar();

}  // namespace pelmar::fltk
