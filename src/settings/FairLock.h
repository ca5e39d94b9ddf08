#pragma once
// A lock that serves its waiters first come, first served. A plain mutex lets a thread that has just
// released it take it again before the woken waiter runs, so under steady load some callers wait for
// ever while others pass many times; here a release hands the lock straight to the longest waiter.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

class FairLock {
public:
    void lock() {
        std::unique_lock guard(mutex_);
        if (!held_) {
            held_ = true;
            return;
        }
        Waiter self;
        queue_.push_back(&self);
        self.turn.wait(guard, [&] { return self.granted; });
    }

    void unlock() {
        std::lock_guard guard(mutex_);
        if (queue_.empty()) {
            held_ = false;
            return;
        }
        Waiter* next = queue_.front();
        queue_.pop_front();
        next->granted = true;  // the lock stays held: it passes to the waiter
        next->turn.notify_one();
    }

    // How many threads wait for the lock now.
    size_t Waiting() const {
        std::lock_guard guard(mutex_);
        return queue_.size();
    }

private:
    struct Waiter {
        std::condition_variable turn;
        bool granted = false;
    };

    mutable std::mutex mutex_;
    std::deque<Waiter*> queue_;
    bool held_ = false;
};
