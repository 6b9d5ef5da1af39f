// The log's writer thread and its line format. Each line is stamped when the
// event is logged, not when the thread gets to write it.
#include "pelmard/event_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace pelmard {

bool isJournalStream(const char* journalStream, int fd) {
    if (journalStream == nullptr) return false;
    std::uintmax_t device = 0, inode = 0;
    char more = 0;
    if (std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &more) != 2) return false;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

std::string printableForLog(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f) {
            out += ch;
        } else if (c >= 0xa0) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string formatLine(const LogLine& line, keying::UtcTime at, bool journal) {
    const std::string text = printableForLog(line.text) + "\n";
    if (journal) return "<" + std::to_string(static_cast<int>(line.level)) + ">" + text;
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const auto seconds = static_cast<std::time_t>(sinceEpoch / 1000 - (sinceEpoch % 1000 < 0 ? 1 : 0));
    const long long millis = ((sinceEpoch % 1000) + 1000) % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[48];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03lldZ ", millis);
    return stamp + text;
}

EventLog::EventLog(int fd, bool journal) : fd_(fd), journal_(journal), thread_([this] { run(); }) {}

EventLog::~EventLog() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    queued_.notify_all();
    thread_.join();
}

void EventLog::write(const LogLine& line) {
    std::string text = formatLine(line, std::chrono::system_clock::now(), journal_);
    std::lock_guard lock(mutex_);
    if (lines_.size() >= queueLimit) {
        ++dropped_;
        return;
    }
    lines_.push_back(std::move(text));
    queued_.notify_all();
}

void EventLog::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return ending_ || !lines_.empty() || dropped_ > 0; });
        if (lines_.empty() && dropped_ == 0) return;  // ending, and all written
        std::string text;
        if (dropped_ > 0 && lines_.empty()) {
            text = formatLine({Level::warning, std::to_string(dropped_) + " log lines dropped: stderr was not read"},
                              std::chrono::system_clock::now(), journal_);
            dropped_ = 0;
        } else {
            text = std::move(lines_.front());
            lines_.pop_front();
        }
        lock.unlock();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // stderr gone: the line is lost, the program goes on
            done += static_cast<std::size_t>(n);
        }
        lock.lock();
    }
}

}  // namespace pelmard
