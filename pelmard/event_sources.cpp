// SPDX-License-Identifier: GPL-3.0-or-later
// signalfd, eventfd and timerfd behind the three small classes.
#include "pelmard/event_sources.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace pelmard {
namespace {

constexpr int takenSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Ends the program with errno's text, so it must be called before anything else can change errno.
[[noreturn]] void cannot(const char* what) {
    std::perror(what);
    std::exit(1);
}

}  // namespace

SignalChannel::SignalChannel() {
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    for (int s : takenSignals) {
        struct sigaction before {};
        // Blocked, an ignored signal would still be queued: leave it out instead.
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaddset(&set, s);
    }
    // Without the block a signal's default action would still be taken: SIGTERM would end the
    // process before the loop could read it.
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) cannot("pelmard: blocking signals");
    fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) cannot("pelmard: signalfd");
}

SignalChannel::~SignalChannel() { ::close(fd_); }

std::optional<int> SignalChannel::take() {
    struct signalfd_siginfo info {};
    // The descriptor does not block: with no signal waiting the read fails and the empty result
    // ends the loop in Daemon::run.
    if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return std::nullopt;
    return static_cast<int>(info.ssi_signo);
}

WakeUp::WakeUp() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) cannot("pelmard: eventfd");
}

WakeUp::~WakeUp() { ::close(fd_); }

void WakeUp::wake() {
    const std::uint64_t one = 1;
    // Adds to the eventfd's counter, so several wakes before a clear() make the loop turn once;
    // what they announce must be looked for in full.
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);  // full only after 2^64 - 2 wakes
}

void WakeUp::clear() {
    std::uint64_t count = 0;
    // The read sets the counter to zero. Daemon::run clears before it runs the calls, so a wake
    // during that work makes the descriptor readable again.
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

RepeatTimer::RepeatTimer() : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (fd_ < 0) cannot("pelmard: timerfd");
}

RepeatTimer::~RepeatTimer() { ::close(fd_); }

void RepeatTimer::start(std::chrono::milliseconds every) {
    struct itimerspec timer {};
    // 1500 ms is split into 1 s and 500000000 ns.
    timer.it_interval.tv_sec = every.count() / 1000;
    timer.it_interval.tv_nsec = (every.count() % 1000) * 1000000;
    // A zero it_value disarms a timerfd, so a period of 0 would stop the timer instead of firing
    // at once.
    timer.it_value = timer.it_interval;
    ::timerfd_settime(fd_, 0, &timer, nullptr);
}

void RepeatTimer::stop() {
    struct itimerspec timer {};
    ::timerfd_settime(fd_, 0, &timer, nullptr);
    expired();  // a period that ran out meanwhile no longer counts
}

bool RepeatTimer::expired() {
    std::uint64_t count = 0;
    // The read takes the whole count, so three missed periods give one true. It is false when a
    // stop() after the poll has already taken the count.
    return ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

bool waitForAny(const int (&fds)[3], bool (&ready)[3]) {
    struct pollfd p[3];
    for (int i = 0; i < 3; ++i) p[i] = {fds[i], POLLIN, 0};
    const int n = ::poll(p, 3, -1);
    // An interrupted poll returns -1, and every entry is then set to false.
    for (int i = 0; i < 3; ++i) ready[i] = n > 0 && (p[i].revents & POLLIN) != 0;
    return n > 0;
}

}  // namespace pelmard
