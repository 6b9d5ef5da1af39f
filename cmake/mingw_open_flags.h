// SPDX-License-Identifier: GPL-3.0-or-later
// open() flags the shared file readers use that mingw-w64's C runtime lacks,
// given the meaning they have on Windows; the toolchain file includes this
// ahead of every source. Windows has no FIFO that an open would wait on and
// no controlling terminal; not inheriting the descriptor is its close-on-exec.
#pragma once

#include <fcntl.h>

#define O_NONBLOCK 0
#define O_NOCTTY 0
// Every shared reader passes O_CLOEXEC, so it also carries _O_BINARY: the
// runtime's default is text mode (CR LF read as LF, 0x1A an end of file),
// and mingw-w64's binmode.o no longer changes that default.
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
