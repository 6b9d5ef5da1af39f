// SPDX-License-Identifier: GPL-3.0-or-later
// The reader thread of the virtual exciter's line; see line_reader.h. It
// sleeps in poll until bytes come or it is stopped, and sleeps to a deadline
// when the line model is a buffer's worth behind: no loop runs without a wait.
#include "exciter-sim/line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace sim {
namespace {

struct timespec wallTimespec(double seconds) {
    if (!(seconds > 0)) seconds = 0;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
    return ts;
}

}  // namespace

LineReader::LineReader(int fd, std::function<double()> now, double speed, double baud)
    : fd_(fd), now_(std::move(now)), speed_(speed), line_(baud) {}

LineReader::~LineReader() {
    stop();
    for (int f : {wake_[0], wake_[1], stop_[0], stop_[1]})
        if (f >= 0) ::close(f);
}

bool LineReader::start(std::string& error) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(stop_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void LineReader::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    taken_.notify_all();
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_[1], &byte, 1);
    thread_.join();
}

std::vector<StampedChunk> LineReader::take() {
    std::vector<StampedChunk> chunks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        char drain[64];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
        chunks.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        queuedBytes_ = 0;
    }
    taken_.notify_all();
    return chunks;
}

void LineReader::push(StampedChunk chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    taken_.wait(lock, [&] { return stopping_ || queuedBytes_ < maxQueuedBytes; });
    const bool wasEmpty = queue_.empty();
    queuedBytes_ += chunk.bytes.size();
    queue_.push_back(std::move(chunk));
    if (wasEmpty) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
    }
}

bool LineReader::sleepWall(double seconds) {
    struct pollfd p = {stop_[0], POLLIN, 0};
    struct timespec timeout = wallTimespec(seconds);
    return ::ppoll(&p, 1, &timeout, nullptr) <= 0 || !(p.revents & POLLIN);
}

void LineReader::run() {
    std::vector<char> buffer(4096);
    for (;;) {
        struct pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            push({"", now_(), std::string("poll failed: ") + std::strerror(errno)});
            if (!sleepWall(0.2)) return;
            continue;
        }
        if (fds[1].revents & POLLIN) return;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        // The stamp comes before anything else is done with the bytes.
        const double at = now_();
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) line_.carry(at);
            push({std::string(buffer.data(), static_cast<std::size_t>(n)), at, {}});
            // A buffer's worth ahead of the wire: read on once the line has carried some of it.
            const double ahead = line_.busyUntil() - at - static_cast<double>(lineAheadBytes) * line_.byteSeconds();
            if (line_.paced() && ahead > 0 && !sleepWall(ahead / speed_)) return;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // Not expected while the sim holds its own slave descriptor; never spin on it.
        push({"", at, n == 0 ? std::string("read found the end of the line") : std::string("read failed: ") + std::strerror(errno)});
        if (!sleepWall(0.2)) return;
    }
}

}  // namespace sim
