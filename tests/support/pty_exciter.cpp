// SPDX-License-Identifier: GPL-3.0-or-later
// The pty fixture's reader thread: it drains the master as bytes arrive (a
// pty left unread blocks its writer after a few KiB) unless a test pauses it.
#include "tests/support/pty_exciter.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

namespace testing_support {

// Both failure paths return before the thread starts, so reader_ stays unjoinable, which the
// destructor and closeMaster test for. The thread comes last because readLoop uses pty_ and
// wakeFds_ from its first round.
PtyExciter::PtyExciter() {
    std::string error;
    auto pty = serial::openPseudoTerminal(&error);
    if (!pty) {
        ADD_FAILURE() << "no pseudo-terminal: " << error;
        return;
    }
    pty_ = *pty;
    // Non-blocking at both ends: the reader empties the pipe until read fails, and a caller
    // writing a wake byte under mutex_ cannot hang on a full pipe.
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ADD_FAILURE() << "no wake pipe";
        return;
    }
    reader_ = std::thread([this] { readLoop(); });
}

PtyExciter::~PtyExciter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The reader polls without a timeout, so stop_ alone would not be noticed. The descriptors are
    // closed only after the join, since the thread polls them until then.
    if (wakeFds_[1] >= 0) (void)!::write(wakeFds_[1], "x", 1);
    if (reader_.joinable()) reader_.join();
    for (int fd : wakeFds_)
        if (fd >= 0) ::close(fd);
    serial::closePseudoTerminal(pty_);
}

// Each round copies the shared state under mutex_, polls without the lock so that tests can get
// in, then handles a requested close, the wake pipe and the master's data, in that order.
void PtyExciter::readLoop() {
    for (;;) {
        bool reading;
        int master;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            reading = reading_;
            master = pty_.masterFd;
        }
        // While paused the master is polled for no input, so its bytes stay in the kernel and the
        // line can fill up.
        struct pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {master, static_cast<short>(reading ? POLLIN : 0), 0}};
        int nfds = master >= 0 ? 2 : 1;
        // After EINTR revents still hold their initial zeros, so the round goes on without reading
        // anything.
        if (::poll(fds, nfds, -1) < 0 && errno != EINTR) return;
        {
            // Closed here, out of poll, so the hang-up reaches the slave before closeMaster returns.
            std::lock_guard lock(mutex_);
            if (closeRequested_ && pty_.masterFd >= 0) {
                ::close(pty_.masterFd);
                pty_.masterFd = -1;
                arrived_.notify_all();
            }
        }
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Several wake bytes count as one wake: the flags they announce are read afresh at the
            // top of the loop.
            while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
            }
            continue;
        }
        if (nfds == 2 && (fds[1].revents & POLLIN)) {
            std::lock_guard lock(mutex_);
            // The close above may have run in this very round, and the old descriptor number must
            // not be read after it.
            if (pty_.masterFd != master) continue;  // closed meanwhile
            char buffer[4096];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            // One time for the whole read: bytes that came in together carry the same stamp.
            auto now = Clock::now();
            for (ssize_t i = 0; i < n; ++i) bytes_.push_back({buffer[i], now});
            if (n > 0) arrived_.notify_all();
        }
    }
}

std::vector<PtyExciter::Byte> PtyExciter::received() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::string PtyExciter::receivedText() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& b : bytes_) text += b.value;
    return text;
}

void PtyExciter::clearReceived() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
}

// Waits for the length alone and compares afterwards, from the first byte held. With "AB" expected
// and "ABC" received, "C" is left.
bool PtyExciter::takeOpening(std::string_view opening, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [&] { return bytes_.size() >= opening.size(); })) return false;
    for (std::size_t i = 0; i < opening.size(); ++i)
        if (bytes_[i].value != opening[i]) return false;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(opening.size()));
    return true;
}

bool PtyExciter::waitForBytes(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return bytes_.size() >= count; });
}

bool PtyExciter::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The text is joined anew at each wake-up, so a match split over two reads is found.
    return arrived_.wait_for(lock, timeout, [&] {
        std::string all;
        for (const auto& b : bytes_) all += b.value;
        return all.find(text) != std::string::npos;
    });
}

bool PtyExciter::staysQuiet(std::chrono::milliseconds quiet) {
    std::unique_lock lock(mutex_);
    auto before = bytes_.size();
    // The wait is inverted: running into the timeout is the success, so a quiet line costs the
    // full `quiet`. Bytes held before the call do not count.
    return !arrived_.wait_for(lock, quiet, [&] { return bytes_.size() != before; });
}

void PtyExciter::send(std::string_view bytes) {
    int master;
    {
        std::lock_guard lock(mutex_);
        // Only the descriptor is taken under the lock; the writes run without it, so the reader
        // can go on storing bytes meanwhile.
        master = pty_.masterFd;
    }
    std::size_t done = 0;
    while (master >= 0 && done < bytes.size()) {
        ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd p {master, POLLOUT, 0};
            // Gives up after a second without room, leaving the rest unsent.
            if (::poll(&p, 1, 1000) <= 0) break;
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
}

void PtyExciter::pauseReading() {
    std::lock_guard lock(mutex_);
    // Without the wake byte the reader would stay in a poll that still asks for input and take the
    // next bytes despite the pause.
    reading_ = false;
    (void)!::write(wakeFds_[1], "x", 1);
}

void PtyExciter::resumeReading() {
    std::lock_guard lock(mutex_);
    // The paused poll ignores the master's data, so bytes already waiting are seen only once the
    // wake byte starts a new round.
    reading_ = true;
    (void)!::write(wakeFds_[1], "x", 1);
}

std::size_t PtyExciter::fillLine(char filler) {
    const int slave = pty_.slaveFd;
    // Non-blocking for the filling only, so that a full line ends the loop instead of hanging it;
    // the old flags go back at the end.
    const int flags = ::fcntl(slave, F_GETFL);
    ::fcntl(slave, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(512, filler);
    std::size_t written = 0;
    for (;;) {
        ssize_t n = ::write(slave, chunk.data(), chunk.size());
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The kernel moves what was written on towards the unread end
            // in the background: full once no room comes back for a while.
            struct pollfd p {slave, POLLOUT, 0};
            if (::poll(&p, 1, 300) <= 0) break;
        }
    }
    ::fcntl(slave, F_SETFL, flags);
    return written;
}

void PtyExciter::closeMaster() {
    std::unique_lock lock(mutex_);
    // With no reader nobody would carry out the request, and the wait below would never end.
    if (!reader_.joinable()) return;
    closeRequested_ = true;
    (void)!::write(wakeFds_[1], "x", 1);
    // Waiting releases mutex_, which the reader needs to close the master. A second call finds
    // masterFd already at -1 and returns at once.
    arrived_.wait(lock, [&] { return pty_.masterFd < 0; });
}

}  // namespace testing_support
