// SPDX-License-Identifier: GPL-3.0-or-later
// Pseudo-terminal pairs for the virtual exciter and the tests. The master is
// close-on-exec (a child holding it would hide hang-ups) and non-blocking; the
// slave is kept open here too so the master never sees a hang-up and spins.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/serial_port.h"

namespace serial {

std::optional<PseudoTerminal> openPseudoTerminal(std::string* error) {
    auto fail = [error](const char* what) -> std::optional<PseudoTerminal> {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return std::nullopt;
    };
    PseudoTerminal pty;
    pty.masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.masterFd < 0) return fail("posix_openpt");
    char name[256];
    if (::grantpt(pty.masterFd) != 0 || ::unlockpt(pty.masterFd) != 0 ||
        ::ptsname_r(pty.masterFd, name, sizeof name) != 0) {
        auto result = fail("pseudo-terminal slave");
        closePseudoTerminal(pty);
        return result;
    }
    pty.slavePath = name;
    pty.slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slaveFd < 0) {
        auto result = fail("open slave");
        closePseudoTerminal(pty);
        return result;
    }
    struct termios tio {};
    if (::tcgetattr(pty.slaveFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(pty.slaveFd, TCSANOW, &tio);
    }
    ::fcntl(pty.masterFd, F_SETFL, ::fcntl(pty.masterFd, F_GETFL) | O_NONBLOCK);
    return pty;
}

void closePseudoTerminal(PseudoTerminal& pty) {
    if (pty.slaveFd >= 0) ::close(pty.slaveFd);
    if (pty.masterFd >= 0) ::close(pty.masterFd);
    pty.slaveFd = pty.masterFd = -1;
}

}  // namespace serial
