// SPDX-License-Identifier: GPL-3.0-or-later
// The log's writer thread and its line format. Each line is stamped when the
// event is logged, not when the thread gets to write it.
#include "pelmard/event_log.h"

#include "engine/keyed_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace pelmard {

bool isJournalStream(const char* journalStream, int fd) {
    if (journalStream == nullptr) return false;
    std::uintmax_t device = 0, inode = 0;
    char more = 0;
    // The %c matches only when something follows the inode: "8:1234" gives two conversions and
    // passes, "8:1234x" gives three and is refused.
    if (std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &more) != 2) return false;
    struct stat st {};
    // An inode number is unique only within its device, so both must match; a failed fstat counts
    // as no match.
    return ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

std::string printableForLog(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const pelmar::TextCharacter first = pelmar::firstCharacter(text);
        const char32_t c = first.codePoint;
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else if (c >= 0xa0) {
            out += pelmar::utf8(c);  // a UTF-8 sequence as it is, a Latin-1 letter encoded once
        } else {
            for (std::size_t i = 0; i < first.bytes; ++i) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
                out += hex;
            }
        }
        text.remove_prefix(std::max<std::size_t>(first.bytes, 1));
    }
    return out;
}

std::string formatLine(const LogLine& line, keying::UtcTime at, bool journal) {
    const std::string text = printableForLog(line.text) + "\n";
    if (journal) return "<" + std::to_string(static_cast<int>(line.level)) + ">" + text;
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    // Rounds down where plain division would round towards zero: -1 ms gives second -1 and 999 ms,
    // not second 0.
    const auto seconds = static_cast<std::time_t>(sinceEpoch / 1000 - (sinceEpoch % 1000 < 0 ? 1 : 0));
    const long long millis = ((sinceEpoch % 1000) + 1000) % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[48];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03lldZ ", millis);
    return stamp + text;
}

EventLog::EventLog(int fd, bool journal) : queue_(std::make_shared<Queue>()) {
    queue_->fd = fd;
    queue_->journal = journal;
    // The thread holds its own reference to the queue, so once detached it can go on using it
    // after the log is destroyed.
    thread_ = std::thread([queue = queue_] { run(queue); });
}

EventLog::~EventLog() {
    Queue& q = *queue_;
    pelmar::MutexLock lock(q.mutex);
    q.ending = true;
    q.changed.notify_all();
    const bool finished = q.changed.wait_for(lock.unique(), endGrace, [&]() REQUIRES(q.mutex) { return q.finished; });
    lock.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach();  // blocked in a write: the end of the process ends it
}

void EventLog::write(const LogLine& line) {
    Queue& q = *queue_;
    std::string text = formatLine(line, std::chrono::system_clock::now(), q.journal);
    pelmar::MutexLock lock(q.mutex);
    if (q.lines.size() >= queueLimit) {
        ++q.dropped;
        return;
    }
    q.lines.push_back(std::move(text));
    q.changed.notify_all();
}

void EventLog::run(const std::shared_ptr<Queue>& queue) {
    Queue& q = *queue;
    pelmar::MutexLock lock(q.mutex);
    for (;;) {
        q.changed.wait(lock.unique(), [&]() REQUIRES(q.mutex) { return q.ending || !q.lines.empty() || q.dropped > 0; });
        if (q.lines.empty() && q.dropped == 0) break;  // ending, and all written
        std::string text;
        if (q.dropped > 0 && q.lines.empty()) {
            text = formatLine({Level::warning, std::to_string(q.dropped) + " log lines dropped: stderr was not read"},
                              std::chrono::system_clock::now(), q.journal);
            q.dropped = 0;
        } else {
            text = std::move(q.lines.front());
            q.lines.pop_front();
        }
        lock.unlock();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(q.fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // stderr gone: the line is lost, the program goes on
            done += static_cast<std::size_t>(n);
        }
        lock.lock();
    }
    q.finished = true;
    q.changed.notify_all();
}

}  // namespace pelmard
