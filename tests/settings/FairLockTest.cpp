#include "settings/FairLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Who entered the lock, in the order they entered.
class Entries {
public:
    void Add(const std::string& who) {
        std::lock_guard guard(lock_);
        order_.push_back(who);
    }
    std::vector<std::string> Order() {
        std::lock_guard guard(lock_);
        return order_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> order_;
};

// While the caller holds `lock`, starts one thread per key (none: no TurnKey), each queued before the
// next starts; each takes the lock, enters as its key and the count of that key's threads so far
// ("A1", "A2", "-1" for the first without a key), runs `inside` with its name while it holds the lock,
// and releases it.
std::vector<std::thread> QueueWaiters(FairLock& lock, Entries& entries, const std::vector<std::optional<std::string>>& keys,
                                      std::function<void(const std::string&)> inside = {}) {
    std::vector<std::thread> waiters;
    std::vector<std::optional<std::string>> before;
    for (const std::optional<std::string>& key : keys) {
        const std::string name = key.value_or("-") + std::to_string(1 + std::count(before.begin(), before.end(), key));
        before.push_back(key);
        const size_t queued = lock.Waiting();
        waiters.emplace_back([&lock, &entries, key, name, inside] {
            std::optional<TurnKey> turn;
            if (key) turn.emplace(*key);
            lock.lock();
            entries.Add(name);
            if (inside) inside(name);
            lock.unlock();
        });
        while (lock.Waiting() == queued) std::this_thread::yield();  // it waits: the next may come
    }
    return waiters;
}

// Waiters queue one after another behind the holder, who asks again at once after its release: a
// plain mutex would usually let it straight back in, ahead of everyone who waited.
TEST(FairLock, ServesWaitersInTheOrderTheyCameAndARepeatedRequestQueuesBehindThem) {
    FairLock lock;
    std::mutex orderLock;
    std::vector<int> order;
    const auto enter = [&](int who) {
        std::lock_guard guard(orderLock);
        order.push_back(who);
    };
    lock.lock();
    std::vector<std::thread> waiters;
    for (int i = 1; i <= 8; ++i) {
        waiters.emplace_back([&, i] {
            lock.lock();
            enter(i);
            lock.unlock();
        });
        while (lock.Waiting() < static_cast<size_t>(i)) std::this_thread::yield();  // it waits: the next may come
    }
    lock.unlock();
    lock.lock();
    enter(0);
    lock.unlock();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
    EXPECT_EQ(lock.Waiting(), 0u);
}

// A release takes the keys that wait in turn and each key's waiters in the order they came; threads
// outside any TurnKey wait with the requests under way, each under a key of its own.
TEST(FairLock, GrantsInTurnByKeyAndInArrivalOrderWithinAKey) {
    const std::optional<std::string> none;
    const struct {
        const char* what;
        std::vector<std::optional<std::string>> arrivals;
        std::vector<std::string> entered;
    } cases[] = {
        {"many of one key cannot starve another", {"A", "A", "A", "A", "B"}, {"A1", "B1", "A2", "A3", "A4"}},
        {"round robin over three keys",
         {"A", "A", "B", "C", "B", "A"},
         {"A1", "B1", "C1", "A2", "B2", "A3"}},
        {"threads without a key go ahead of requests not yet begun",
         {"A", "A", "A", none, none},
         {"-1", "-2", "A1", "A2", "A3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FairLock lock;
        Entries entries;
        lock.lock();
        std::vector<std::thread> waiters = QueueWaiters(lock, entries, c.arrivals);
        lock.unlock();
        for (std::thread& t : waiters) t.join();
        EXPECT_EQ(entries.Order(), c.entered);
        EXPECT_EQ(lock.Waiting(), 0u);
    }
}

// The holder asks again at once after its release: the lock passed to a waiter and stayed held, so the
// holder waits, but as a request under way it comes before every request not yet begun, its own key's
// included; once nobody waits, a release leaves the lock free.
TEST(FairLock, ARequestUnderWayComesBackAheadOfThoseNotBegunAndAReleaseWithNobodyWaitingFreesTheLock) {
    FairLock lock;
    Entries entries;
    {
        const TurnKey turn("A");
        lock.lock();
        // The first waiter keeps the lock until the holder waits again, however late the holder runs.
        std::vector<std::thread> waiters = QueueWaiters(lock, entries, {"A", "A", "B", "B"}, [&lock](const std::string& name) {
            if (name == "A1")
                while (lock.Waiting() < 4) std::this_thread::yield();
        });
        lock.unlock();
        lock.lock();
        entries.Add("holder");
        lock.unlock();
        for (std::thread& t : waiters) t.join();
    }
    EXPECT_EQ(entries.Order(), (std::vector<std::string>{"A1", "holder", "B1", "A2", "B2"}));
    EXPECT_EQ(lock.Waiting(), 0u);

    // Free again (the main thread takes it at once), and the next round goes by its own arrivals.
    Entries later;
    lock.lock();
    std::vector<std::thread> waiters = QueueWaiters(lock, later, {"B", "A", "B"});
    lock.unlock();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(later.Order(), (std::vector<std::string>{"B1", "A1", "B2"}));
}

// A request of `key` that has had the lock once, so is under way; let go, it waits for the lock again
// and enters as `name`.
class RequestUnderWay {
public:
    RequestUnderWay(FairLock& lock, Entries& entries, const std::string& key, const std::string& name)
        : thread_([this, &lock, &entries, key, name] {
              const TurnKey turn(key);
              lock.lock();
              lock.unlock();
              had_ = true;
              while (!go_) std::this_thread::yield();
              lock.lock();
              entries.Add(name);
              lock.unlock();
          }) {
        while (!had_) std::this_thread::yield();
    }
    ~RequestUnderWay() {
        go_ = true;
        thread_.join();
    }

    // While the caller holds the lock: lets it go and returns once it waits.
    void Queue(const FairLock& lock) {
        const size_t queued = lock.Waiting();
        go_ = true;
        while (lock.Waiting() == queued) std::this_thread::yield();
    }

private:
    std::atomic<bool> had_{false}, go_{false};
    std::thread thread_;
};

// Of one key's requests that have had the lock, only the oldest still alive comes back ahead of the
// beginners; the others wait among them, so a machine with several requests under way has one
// request's turn, not several.
TEST(FairLock, OnlyAKeysOldestRequestThatHadTheLockGoesAheadOfTheBeginners) {
    FairLock lock;
    Entries entries;
    {
        RequestUnderWay x(lock, entries, "A", "X");
        RequestUnderWay y(lock, entries, "A", "Y");
        lock.lock();
        std::vector<std::thread> waiters = QueueWaiters(lock, entries, {"B"});
        y.Queue(lock);
        x.Queue(lock);
        lock.unlock();
        for (std::thread& t : waiters) t.join();
    }
    EXPECT_EQ(entries.Order(), (std::vector<std::string>{"X", "B1", "Y"}));
}

// A key whose request under way reads has had its turn: its next request begins after the others'.
TEST(FairLock, AKeysNextRequestBeginsAfterTheOthersWhileItsRequestUnderWayReads) {
    FairLock lock;
    Entries entries;
    {
        RequestUnderWay x(lock, entries, "A", "X");
        lock.lock();
        std::vector<std::thread> waiters = QueueWaiters(lock, entries, {"A", "B"});
        x.Queue(lock);
        lock.unlock();
        for (std::thread& t : waiters) t.join();
    }
    EXPECT_EQ(entries.Order(), (std::vector<std::string>{"X", "B1", "A1"}));
}

TEST(FairLock, KeepsOutEveryoneButOneUnderLoad) {
    FairLock lock;
    int inside = 0, most = 0;
    long entries = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            std::optional<TurnKey> turn;
            if (t % 4 != 0) turn.emplace(std::to_string(t % 3));  // three keys, and two threads without one
            for (int i = 0; i < 500; ++i) {
                lock.lock();
                most = std::max(most, ++inside);
                ++entries;
                --inside;
                lock.unlock();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(entries, 8 * 500);
}

}  // namespace
