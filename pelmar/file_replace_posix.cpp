// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file on POSIX systems: atomically through a temporary file and
// a rename, or in place where a rename would change whose it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pelmar/file_replace.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes over the file itself, so its inode, links, owner, group and mode
// stay; room for the new text is claimed first, so a full disk leaves the
// old text whole.
bool writeInPlace(const std::string& target, const std::string& bytes, std::string& error) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText("cannot write " + target);
        return false;
    }
    const auto size = static_cast<off_t>(bytes.size());
    bool ok = size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 || errno == EOPNOTSUPP;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
    if (!ok) error = errnoText("cannot write " + target);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errnoText("cannot write " + target);
    }
    return ok;
}

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool replaceFileContents(const fs::path& target, const std::string& bytes, std::string& error) {
    struct stat old {};
    mode_t mode = 0644;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        mode = old.st_mode & 07777;
        // The rename needs only the folder's permission: the file's own is
        // honoured here, and a file no one may write is kept even from root.
        if (::access(target.c_str(), W_OK) != 0 || (mode & 0222) == 0) {
            error = target.filename().string() + " is read-only";
            return false;
        }
    }
    // A new file in its place would leave the other names with the old text.
    if (exists && old.st_nlink > 1) return writeInPlace(target.string(), bytes, error);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = errnoText("cannot create a file in " + folder.string());
        return false;
    }
    // The replacement is the old file's owner's, in its group (root saving
    // someone else's file); who may not give it those writes in place. The
    // mode comes after, since a change of owner clears the set-id bits.
    if (exists && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return writeInPlace(target.string(), bytes, error);
    }
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!ok) error = errnoText("cannot write " + temp);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errnoText("cannot write " + temp);
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errnoText("cannot replace " + target.string());
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);  // the rename itself reaches the disk
        ::close(dir);
    }
    return true;
}

}  // namespace pelmar
