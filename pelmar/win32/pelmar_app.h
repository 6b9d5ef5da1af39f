// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar as a Win32 program: makes the main dialog hidden, starts the
// station, shows the dialog and runs the message loop until File > Exit, the
// close box, the session's end or Ctrl+C / the console closing; then the
// station stops with the carrier off before the process ends.
#pragma once

#include <optional>

#include "common/station_folder.h"
#include "pelmar/command_line.h"

namespace pelmar::win32 {

int runPelmar(const exciter::StationFolder& station, const RemoteFaces& faces, bool schedule,
              std::optional<int> keyingCpu);

}  // namespace pelmar::win32
