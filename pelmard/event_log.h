// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard's log on stderr: one line per event, stamped with UTC, or, when
// stderr is the journal's stream, with the level prefix journald reads (it
// stamps the lines itself). A thread of its own writes them, so a slow
// reader of stderr never holds up the keying; past a bound lines are dropped
// and counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "engine/thread_annotations.h"
#include "keying/time.h"
#include "pelmard/event_lines.h"

namespace pelmard {

// True when `journalStream` (JOURNAL_STREAM's "device:inode") names the file `fd` is open on.
bool isJournalStream(const char* journalStream, int fd);

// Text as it may stand in a log line: printable ASCII and UTF-8 letters as
// they are, a byte that is no UTF-8 read as a Latin-1 letter and encoded once,
// every control character's bytes as "\xHH".
std::string printableForLog(std::string_view text);

// "2026-03-14T10:02:01.234Z text" or, for the journal, "<6>text"; then "\n".
std::string formatLine(const LogLine& line, keying::UtcTime at, bool journal);

class EventLog {
public:
    static constexpr std::size_t queueLimit = 4096;
    // At the end, how long what is queued may take to reach a stderr that is
    // slow to read; then the rest is given up rather than the exit held.
    static constexpr std::chrono::seconds endGrace{5};

    EventLog(int fd, bool journal);
    ~EventLog();  // writes what is queued, then ends its thread
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Any thread; never waits for the output.
    void write(const LogLine& line);
    void write(Level level, std::string text) { write(LogLine{level, std::move(text)}); }

private:
    // Shared with the writer thread, which may outlive the log when stderr is stuck.
    struct Queue {
        int fd;        // both set before the thread starts
        bool journal;
        pelmar::Mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> lines GUARDED_BY(mutex);
        std::size_t dropped GUARDED_BY(mutex) = 0;
        bool ending GUARDED_BY(mutex) = false;
        bool finished GUARDED_BY(mutex) = false;
    };
    static void run(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace pelmard
