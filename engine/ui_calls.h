// SPDX-License-Identifier: GPL-3.0-or-later
// Calls from other threads carried out on the window's own thread: the caller
// waits until its call has run, and gives up once the window is closing, so a
// thread being joined from the window's thread can never wait for it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/thread_annotations.h"

namespace pelmar {

class UiCalls {
public:
    // `wake` asks the window's event loop to call runPending() soon; it is
    // called from any thread. The constructing thread is the window's thread.
    explicit UiCalls(std::function<void()> wake);
    UiCalls(const UiCalls&) = delete;
    UiCalls& operator=(const UiCalls&) = delete;

    // Runs `call` on the window's thread and returns once it has run (true).
    // On the window's thread it runs at once. From another thread it is
    // dropped (false) once close() has been called, even while it waits, unless
    // the window's thread has already begun it: then it returns once it has run.
    bool run(const std::function<void()>& call);

    // The window's thread: carries out the calls waiting now.
    void runPending();
    // The window's thread: from now on calls from other threads are dropped.
    void close();
    bool closed() const;

private:
    struct Pending {
        const std::function<void()>* call;
        bool taken = false;  // the window's thread is running it
        bool done = false;
    };

    std::function<void()> wake_;
    const std::thread::id uiThread_;
    mutable Mutex mutex_;
    std::condition_variable finished_;
    std::deque<Pending*> queue_ GUARDED_BY(mutex_);
    bool closed_ GUARDED_BY(mutex_) = false;
};

}  // namespace pelmar
