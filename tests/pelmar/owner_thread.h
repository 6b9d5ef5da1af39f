// SPDX-License-Identifier: GPL-3.0-or-later
// A thread that owns a controller, for the station face's tests: it carries
// out UiCalls as the window's thread or pelmard's loop would, until stopped.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/station_face.h"
#include "engine/ui_calls.h"

namespace pelmar::testing {

class OwnerThreadForTests final : public OwnerThread {
public:
    OwnerThreadForTests() : thread_([this] { loop(); }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return calls_ != nullptr; });
    }
    ~OwnerThreadForTests() override { stop(); }

    bool run(const std::function<void()>& call) override { return calls_->run(call); }
    std::thread::id id() const { return thread_.get_id(); }
    // The owner closes: waiting callers are let go, later ones dropped.
    void close() { run([this] { calls_->close(); }); }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        UiCalls calls([this] {
            std::lock_guard lock(mutex_);
            ++wakes_;
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        calls_ = &calls;
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || wakes_ > 0; });
            if (stopping_) break;
            wakes_ = 0;
            lock.unlock();
            calls.runPending();
            lock.lock();
        }
        calls.close();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    UiCalls* calls_ = nullptr;
    int wakes_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pelmar::testing
