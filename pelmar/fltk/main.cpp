// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's entry point: the command line checked whole, then the program is its window.
// The toolkit never sees argv, so no option of its own can change what runs.
#include <string>

#include "common/station_folder.h"
#include "pelmar/command_line.h"
#include "pelmar/fltk/pelmar_app.h"

int main(int argc, char** argv) {
    const exciter::CommandLine given = exciter::parseCommandLine(pelmar::commandLine, argc, argv);
    if (auto status = exciter::handleCommonOptions(pelmar::commandLine, given)) return *status;
    const pelmar::WindowOptions options = pelmar::readWindowOptions(given);
    if (!options.faces) return exciter::usageError(pelmar::commandLine, options.error);
    return pelmar::fltk::runPelmar(exciter::enterStationFolder(!given.directories.empty()), *options.faces,
                                   options.schedule, options.keyingCpu);
}
