// SPDX-License-Identifier: GPL-3.0-or-later
// Baud rates outside the standard termios table, through termios2. Kept apart
// because <asm/termbits.h> cannot share a translation unit with <termios.h>.
#pragma once

#include <cstdint>

namespace serial::detail {

// Sets both speeds to `baud` with BOTHER; false when the driver refuses it.
bool setCustomBaudRate(int fd, std::int64_t baud);

}  // namespace serial::detail
