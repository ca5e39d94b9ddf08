#include "settings/FairLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace {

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

TEST(FairLock, KeepsOutEveryoneButOneUnderLoad) {
    FairLock lock;
    int inside = 0, most = 0;
    long entries = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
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
