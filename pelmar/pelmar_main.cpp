// SPDX-License-Identifier: GPL-3.0-or-later
// The checks before Pelmar's window, the same for every window.
#include "pelmar/pelmar_main.h"

namespace pelmar {

int pelmarMain(int argc, char** argv, RunWindow run) {
    const exciter::CommandLine given = exciter::parseCommandLine(commandLine, argc, argv);
    if (auto status = exciter::handleCommonOptions(commandLine, given)) return *status;
    const WindowOptions options = readWindowOptions(given);
    if (!options.faces) return exciter::usageError(commandLine, options.error);
    return run(exciter::enterStationFolder(!given.directories.empty()), *options.faces, options.schedule,
               options.keyingCpu);
}

}  // namespace pelmar
