// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a regular file on a POSIX system: stat(2) first, so nothing else is
// opened (a serial device's open raises its modem lines); then a non-blocking
// open(2), and fstat(2) of what was opened before a byte is read from it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/regular_file.h"

namespace exciter {
namespace {

std::string notRegularDetail(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory, not a regular file";
    if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "not a regular file";
}

LoadedFile refused(FileRead state, std::string detail) { return {state, std::nullopt, std::move(detail)}; }

constexpr std::size_t blockBytes = 65536;

}  // namespace

LoadedFile loadRegularFile(const std::string& path, std::size_t maxBytes, const std::function<void()>& betweenBlocks) {
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        return refused(FileRead::notRegular, notRegularDetail(before.st_mode));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return refused(FileRead::missing, std::strerror(error));
        // One the kernel would not open for reading (a socket) still says what it is.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return refused(FileRead::notRegular, notRegularDetail(info.st_mode));
        return refused(FileRead::failed, std::strerror(error));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refused(FileRead::failed, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return refused(FileRead::notRegular, notRegularDetail(info.st_mode));
    const std::string larger = "larger than " + sizeText(maxBytes);
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return refused(FileRead::tooLarge, larger);
    // Read to the end, not to the size fstat gave: the file may be growing,
    // and files under /proc report none.
    std::string bytes;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(std::min(at + blockBytes, maxBytes + 1));
        const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        const int error = errno;
        bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && error == EINTR) continue;
        if (n < 0) return refused(FileRead::failed, std::strerror(error));
        if (bytes.size() > maxBytes) return refused(FileRead::tooLarge, larger);
        if (n == 0) break;
        if (betweenBlocks) betweenBlocks();
    }
    return {FileRead::loaded, std::move(bytes), {}};
}

}  // namespace exciter
