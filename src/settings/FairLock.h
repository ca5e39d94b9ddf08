#pragma once
// A lock granted in turn by key: a release hands the lock straight to a waiter (so nobody slips in
// between), taking the keys that wait one after another, round robin, and each key's waiters in the
// order they came. A web request waits under its client's address (see TurnKey), so a machine with many
// requests waiting costs the others one turn per round, not its whole queue; a thread outside any
// TurnKey (the main thread, the desktop) waits under a key of its own and so has its turn like an address.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

// While it lives, the thread that made it waits at every FairLock under this key.
class TurnKey {
public:
    explicit TurnKey(std::string key);
    ~TurnKey();
    TurnKey(const TurnKey&) = delete;
    TurnKey& operator=(const TurnKey&) = delete;

    // The key of the innermost TurnKey alive on this thread; none outside every one.
    static const std::string* Current();

private:
    std::string key_;
    const std::string* outer_;
};

class FairLock {
public:
    void lock();
    void unlock();

    // How many threads wait for the lock now.
    size_t Waiting() const;

private:
    struct Waiter {
        std::condition_variable turn;
        bool granted = false;
    };
    using Key = std::variant<std::thread::id, std::string>;
    using Queues = std::map<Key, std::deque<Waiter*>>;

    mutable std::mutex mutex_;
    Queues waiting_;                     // keys with a waiter, each with its waiters in arrival order
    std::deque<Queues::iterator> turns_;  // the same keys in the order of their next turn
    size_t count_ = 0;
    bool held_ = false;
};
