// SPDX-License-Identifier: GPL-3.0-or-later
// The log's lines as they reach stderr: the UTC stamp or the journal's level
// prefix, text made safe for a terminal and the journal, the journal's
// stream recognised only when stderr is it, and a writer that never holds up
// the caller when nobody reads.
#include "pelmard/event_log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/support/scratch_dir.h"
#include "tests/support/within.h"

namespace pelmard {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(EventLog, LinesAreStampedWithUtcUnlessTheJournalStampsThem) {
    const keying::UtcTime at = sys_days{2026y / 3 / 14} + 10h + 2min + 1s + 234ms;
    EXPECT_EQ(formatLine({Level::info, "status TRANSMIT"}, at, false), "2026-03-14T10:02:01.234Z status TRANSMIT\n");
    EXPECT_EQ(formatLine({Level::info, "x"}, sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 900ms, false),
              "1969-12-31T23:59:59.900Z x\n");
    EXPECT_EQ(formatLine({Level::warning, "comms: Comms failure!"}, at, true), "<4>comms: Comms failure!\n");
    EXPECT_EQ(formatLine({Level::notice, "sending on"}, at, true), "<5>sending on\n");
}

TEST(EventLog, TextIsPrintableAsciiOrUtf8) {
    EXPECT_EQ(printableForLog("CQ DE K1ABC"), "CQ DE K1ABC");
    EXPECT_EQ(printableForLog("a\x1b[2Jb\n"), "a\\x1B[2Jb\\x0A");
    EXPECT_EQ(printableForLog("\xe4\xa0\xff"), "\xc3\xa4\xc2\xa0\xc3\xbf");  // Latin-1 letters
    EXPECT_EQ(printableForLog("\xc3\x89T\xc3\xa9"), "\xc3\x89T\xc3\xa9");  // UTF-8 as it is, encoded once
    EXPECT_EQ(printableForLog(std::string("\x85\x7f\0", 3)), "\\x85\\x7F\\x00");
}

TEST(EventLog, TheJournalsStreamIsStderrOnlyWhenItsDeviceAndInodeAreStderrs) {
    const testing_support::ScratchDir dir("event-log");
    const std::string path = (dir.path() / "err").string();
    std::ofstream(path) << "";
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    const std::string own = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const std::string other = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1);
    EXPECT_TRUE(isJournalStream(own.c_str(), fd));
    EXPECT_FALSE(isJournalStream(other.c_str(), fd));
    EXPECT_FALSE(isJournalStream(nullptr, fd));
    EXPECT_FALSE(isJournalStream("", fd));
    EXPECT_FALSE(isJournalStream((own + "x").c_str(), fd));
    ::close(fd);
}

// Nobody reads the pipe while ten thousand lines are logged: the caller goes
// on, the lines beyond the queue are dropped, and the count of them is told.
TEST(EventLog, ANeverReadStderrNeitherHoldsUpTheCallerNorLosesCount) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::string written;
    std::thread reader;
    {
        EventLog log(pipeFds[1], true);
        const auto done = testing_support::within(60s, [&] {
            for (int i = 0; i < 10000; ++i) log.write(Level::info, "line " + std::to_string(i) + std::string(100, '.'));
            return true;
        });
        ASSERT_TRUE(done.has_value()) << "a write waited for the reader";
        reader = std::thread([&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) written.append(buffer, n);
        });
    }  // the log's end writes what it queued
    ::close(pipeFds[1]);
    reader.join();  // at the pipe's end
    ::close(pipeFds[0]);
    std::size_t lines = 0;
    for (char c : written) lines += c == '\n';
    EXPECT_GE(lines, EventLog::queueLimit);
    EXPECT_LT(lines, 10000u);
    EXPECT_NE(written.find(" log lines dropped: stderr was not read\n"), std::string::npos);
    EXPECT_EQ(written.rfind("<6>line 0.", 0), 0u);
}

// Stuck for good (a reader that stopped): the end gives up what is left
// after its grace instead of holding the program's exit.
TEST(EventLog, AStderrNobodyEverReadsDoesNotHoldTheEnd) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);  // left open: the writer stays blocked in it until the process ends
    auto log = std::make_unique<EventLog>(pipeFds[1], false);
    for (int i = 0; i < 2000; ++i) log->write(Level::info, std::string(200, 'x'));
    const auto ended = testing_support::within(60s, [&] {
        log.reset();
        return true;
    });
    EXPECT_TRUE(ended.has_value());
}

}  // namespace
}  // namespace pelmard
