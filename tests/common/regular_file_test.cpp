// SPDX-License-Identifier: GPL-3.0-or-later
// The one loader of every file the programs read: what is not a regular file
// is refused without being opened at all (inotify sees every open), a file is
// read whole to its end however it reports its size, and the bound holds.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/regular_file.h"
#include "tests/support/scratch_dir.h"

namespace exciter {
namespace {

namespace fs = std::filesystem;

// Opens of `path` as inotify reports them once the loader has run.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
    }
    ~OpenWatch() { ::close(fd_); }
    bool opened() {
        alignas(inotify_event) char buffer[4096];
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

TEST(RegularFile, WhatIsNoRegularFileIsRefusedWithoutBeingOpened) {
    testing_support::ScratchDir dir("regular-file");
    const fs::path fifo = dir.path() / "fifo", folder = dir.path() / "folder";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    const struct Case {
        fs::path path;
        std::string detail;
    } cases[] = {{fifo, "a FIFO, not a regular file"}, {folder, "a directory, not a regular file"}};
    for (const Case& c : cases) {
        OpenWatch watch(c.path);
        const LoadedFile file = loadRegularFile(c.path.string(), 1024);
        EXPECT_EQ(file.state, FileRead::notRegular) << c.path;
        EXPECT_EQ(file.detail, c.detail);
        EXPECT_EQ(reasonPhrase(file), "is " + c.detail);
        EXPECT_FALSE(watch.opened()) << c.path << " was opened";
    }
    // A regular file is, which shows the watch sees an open.
    const fs::path plain = dir.path() / "plain";
    std::ofstream(plain) << "text";
    OpenWatch watch(plain);
    EXPECT_EQ(loadRegularFile(plain.string(), 1024).bytes, "text");
    EXPECT_TRUE(watch.opened());
}

TEST(RegularFile, ReadsToTheEndWithinTheBound) {
    testing_support::ScratchDir dir("regular-file");
    const fs::path path = dir.path() / "file";
    const std::string text(200000, 'x');  // several blocks
    std::ofstream(path, std::ios::binary) << text;
    int blocks = 0;
    const LoadedFile whole = loadRegularFile(path.string(), text.size(), [&] { ++blocks; });
    EXPECT_EQ(whole.bytes, text);
    EXPECT_GE(blocks, 3);
    const LoadedFile over = loadRegularFile(path.string(), text.size() - 1);
    EXPECT_EQ(over.state, FileRead::tooLarge);
    EXPECT_EQ(reasonPhrase(over), "is larger than 199999 bytes");
    // Files under /proc report no size and are still read to their end, bounded.
    const LoadedFile status = loadRegularFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status.bytes);
    EXPECT_NE(status.bytes->find("Name:"), std::string::npos);
    EXPECT_EQ(loadRegularFile("/proc/self/status", 16).state, FileRead::tooLarge);
    const LoadedFile missing = loadRegularFile((dir.path() / "none").string(), 16);
    EXPECT_EQ(missing.state, FileRead::missing);
    EXPECT_EQ(reasonPhrase(missing), "is not there");
}

}  // namespace
}  // namespace exciter
