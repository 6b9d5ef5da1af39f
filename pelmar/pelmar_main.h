// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's start before its window: the command line checked whole, the
// common options answered, the station folder entered; then the window runs.
// The toolkit never sees argv, so no option of its own can change what runs.
#pragma once

#include <optional>

#include "common/station_folder.h"
#include "pelmar/command_line.h"

namespace pelmar {

// The window: runs until it ends and returns the program's exit status.
using RunWindow = int (*)(const exciter::StationFolder& station, const RemoteFaces& faces, bool schedule,
                          std::optional<int> keyingCpu);

int pelmarMain(int argc, char** argv, RunWindow run);

}  // namespace pelmar
