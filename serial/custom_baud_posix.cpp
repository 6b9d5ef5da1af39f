// SPDX-License-Identifier: GPL-3.0-or-later
// termios2 speed setting for rates the classic Bnnn constants do not name.
#include "serial/custom_baud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace serial::detail {

bool setCustomBaudRate(int fd, std::int64_t baud) {
    if (baud <= 0 || baud > 0x7fffffff) return false;
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    tio.c_cflag &= ~(CBAUD << IBSHIFT);
    tio.c_cflag |= BOTHER << IBSHIFT;
    tio.c_ospeed = static_cast<speed_t>(baud);
    tio.c_ispeed = static_cast<speed_t>(baud);
    if (ioctl(fd, TCSETS2, &tio) != 0) return false;
    struct termios2 check {};
    if (ioctl(fd, TCGETS2, &check) != 0) return false;
    return check.c_ospeed == static_cast<speed_t>(baud);
}

}  // namespace serial::detail
