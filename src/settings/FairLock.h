#pragma once
// A lock granted in turn by key, a request at a time: a release hands the lock straight to a waiter (so
// nobody slips in between). A web request waits under its client's address (see TurnKey). A request
// that has not had the lock waits among the beginners, keys taken round robin and each key's waiters in
// the order they came. Once it has had the lock, its further waits come before every beginner while it
// is its key's oldest request that has had the lock, so a request's handful of reads follow one another
// and a machine with many requests costs the others about one request per round, not its whole queue;
// its key's other requests wait among the beginners meanwhile, and each read of that oldest request
// sends its key to the end of the beginners' round. A thread outside any TurnKey (the main
// thread, the desktop) reads one setting after another like a request that never ends, and waits with
// the requests under way under a key of its own.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

class FairLock;

// While it lives, the thread that made it waits at every FairLock under this key, as one request.
class TurnKey {
public:
    explicit TurnKey(std::string key);
    ~TurnKey();
    TurnKey(const TurnKey&) = delete;
    TurnKey& operator=(const TurnKey&) = delete;

    // The innermost TurnKey alive on this thread; none outside every one.
    static TurnKey* Current();

private:
    friend class FairLock;
    std::string key_;
    mutable std::vector<FairLock*> had_;  // the locks it has had, told when it ends
    TurnKey* outer_;
};

// Outlives every TurnKey that has had it.
class FairLock {
public:
    void lock();
    void unlock();

    // How many threads wait for the lock now.
    size_t Waiting() const;

private:
    friend class TurnKey;
    struct Waiter {
        const TurnKey* request = nullptr;
        std::condition_variable turn;
        bool granted = false;
    };
    using Key = std::variant<std::thread::id, std::string>;

    // Waiters by key: the keys taken round robin, each key's waiters in the order they came.
    class Round {
    public:
        void Add(Key key, Waiter& waiter);
        Waiter* Take();  // null when nobody waits
        void Defer(const Key& key);  // the key, if it waits, has its next turn after every other's

    private:
        using Queues = std::map<Key, std::deque<Waiter*>>;
        Queues waiting_;
        std::deque<Queues::iterator> turns_;  // the keys that wait, in the order of their next turn
    };

    bool Leads(const TurnKey& request) const;
    void Ended(const TurnKey& request);

    mutable std::mutex mutex_;
    Round underWay_;   // each key's oldest request that has had the lock, and threads outside any TurnKey
    Round beginning_;  // every other request
    std::map<std::string, std::deque<const TurnKey*>> had_;  // by key, its live requests that have had the lock, oldest first
    size_t count_ = 0;
    bool held_ = false;
};
