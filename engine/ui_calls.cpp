// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of calls waiting for the window's thread. A call runs with the
// queue's lock released, so it may itself use the window freely.
#include "engine/ui_calls.h"

#include <algorithm>

namespace pelmar {

UiCalls::UiCalls(std::function<void()> wake) : wake_(std::move(wake)), uiThread_(std::this_thread::get_id()) {}

bool UiCalls::run(const std::function<void()>& call) {
    if (std::this_thread::get_id() == uiThread_) {
        call();
        return true;
    }
    Pending pending{&call};
    MutexLock lock(mutex_);
    if (closed_) return false;
    queue_.push_back(&pending);
    lock.unlock();
    wake_();
    lock.lock();
    // A call the window's thread has taken is waited for even once closed: it
    // runs on this caller's `call` and reports into `pending`, both on this stack.
    finished_.wait(lock.unique(), [&]() REQUIRES(mutex_) { return pending.done || (closed_ && !pending.taken); });
    if (pending.done) return true;
    // Closed before the window's thread took it: it must never run now.
    queue_.erase(std::remove(queue_.begin(), queue_.end(), &pending), queue_.end());
    return false;
}

void UiCalls::runPending() {
    MutexLock lock(mutex_);
    while (!queue_.empty() && !closed_) {
        Pending* pending = queue_.front();
        queue_.pop_front();
        pending->taken = true;
        lock.unlock();
        (*pending->call)();
        lock.lock();
        pending->done = true;
        finished_.notify_all();
    }
}

void UiCalls::close() {
    {
        MutexLock lock(mutex_);
        closed_ = true;
    }
    finished_.notify_all();
}

bool UiCalls::closed() const {
    MutexLock lock(mutex_);
    return closed_;
}

}  // namespace pelmar
