// SPDX-License-Identifier: GPL-3.0-or-later
// Lock comments the compiler checks: Clang's thread-safety attributes behind
// short macros (nothing under other compilers), and a mutex and its scoped
// lock that carry them, since libstdc++'s own std::mutex carries none.
#pragma once

#include <mutex>

#if defined(__clang__)
#define EXCITER_TSA(x) __attribute__((x))
#else
#define EXCITER_TSA(x)
#endif

#define CAPABILITY(x) EXCITER_TSA(capability(x))
#define SCOPED_CAPABILITY EXCITER_TSA(scoped_lockable)
#define GUARDED_BY(x) EXCITER_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) EXCITER_TSA(pt_guarded_by(x))
#define REQUIRES(...) EXCITER_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) EXCITER_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) EXCITER_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) EXCITER_TSA(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS EXCITER_TSA(no_thread_safety_analysis)

namespace pelmar {

class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    // For a condition variable's wait, through MutexLock::unique().
    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

// Holds `mutex` for its scope. A condition variable waits on unique(): the
// wait lets go of the mutex and takes it again before it returns, so to the
// analysis the mutex stays held, as it is whenever the caller runs.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.native()) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    // Lets go for a while (a call that must run unlocked) and takes it again.
    void unlock() RELEASE() { lock_.unlock(); }
    void lock() ACQUIRE() { lock_.lock(); }
    std::unique_lock<std::mutex>& unique() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

// Lets go of a mutex the caller holds for its scope, and takes it again at the
// end: a helper that must call out unlocked (a write that may block, a
// listener) says REQUIRES and holds this around the call. The caller's own
// MutexLock still owns the mutex when its scope ends. (The analysis has every
// scoped destructor RELEASE, this one's too: it restores what the scope changed.)
class SCOPED_CAPABILITY MutexUnlock {
public:
    explicit MutexUnlock(Mutex& mutex) RELEASE(mutex) : mutex_(mutex) { mutex_.unlock(); }
    ~MutexUnlock() RELEASE() { mutex_.lock(); }
    MutexUnlock(const MutexUnlock&) = delete;
    MutexUnlock& operator=(const MutexUnlock&) = delete;

private:
    Mutex& mutex_;
};

}  // namespace pelmar
