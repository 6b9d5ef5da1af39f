// SPDX-License-Identifier: GPL-3.0-or-later
// What pelmard's event loop waits on, each a file descriptor: the signals
// that end it or reload the setup (signalfd), a wake-up from other threads
// (eventfd) and the re-connect timer (timerfd). The only place with their
// system headers.
#pragma once

#include <chrono>
#include <optional>

namespace pelmard {

// Blocks SIGTERM, SIGINT and SIGHUP in the constructing thread, so in every
// thread started after it, and takes them through a descriptor; SIGPIPE is
// ignored. Made before any thread starts. A signal that was ignored when the
// program started stays ignored.
class SignalChannel {
public:
    SignalChannel();
    ~SignalChannel();
    SignalChannel(const SignalChannel&) = delete;
    SignalChannel& operator=(const SignalChannel&) = delete;
    int fd() const { return fd_; }
    std::optional<int> take();  // the next signal waiting, if any

private:
    int fd_ = -1;
};

class WakeUp {
public:
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;
    int fd() const { return fd_; }
    void wake();   // any thread; never blocks
    void clear();  // the loop, once woken

private:
    int fd_ = -1;
};

class RepeatTimer {
public:
    RepeatTimer();
    ~RepeatTimer();
    RepeatTimer(const RepeatTimer&) = delete;
    RepeatTimer& operator=(const RepeatTimer&) = delete;
    int fd() const { return fd_; }
    void start(std::chrono::milliseconds every);  // first after one period, on the monotonic clock
    void stop();
    bool expired();  // true once per period gone by since the last call (the count is not kept)

private:
    int fd_ = -1;
};

// Waits until one of `fds` is readable (no time-out); each entry of `ready`
// is set accordingly. False when interrupted.
bool waitForAny(const int (&fds)[3], bool (&ready)[3]);

}  // namespace pelmard
