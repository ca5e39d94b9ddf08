#include "platform/http/Spool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support/TmpDir.h"

namespace {

using namespace std::chrono_literals;

// A budget that counts what is charged, with room for `limit` bytes.
struct CountingBudget {
    explicit CountingBudget(uint64_t limit) : limit(limit) {}
    http::Spool::Budget Make() {
        return {[this](uint64_t n) {
                    if (held + n > limit) return false;
                    held += n;
                    return true;
                },
                [this](uint64_t n) { held -= n; }};
    }
    uint64_t limit;
    std::atomic<uint64_t> held{0};
};

// The consumer's side: takes everything there is now, from memory or from the file.
std::string TakeAll(http::Spool& spool) {
    std::string out;
    for (http::Spool::Front f = spool.Take(); !f.Empty(); f = spool.Take()) {
        if (!f.memory.empty()) {
            out.append(f.memory.substr(0, 1000));  // in parts, as a socket takes them
            spool.Taken(std::min<size_t>(f.memory.size(), 1000));
            continue;
        }
        std::string part(std::min<size_t>(f.length, 70000), '\0');
        EXPECT_EQ(::pread(f.file, part.data(), part.size(), f.offset), static_cast<ssize_t>(part.size()));
        out += part;
        spool.Taken(part.size());
    }
    return out;
}

std::string Piece(int i, size_t size) { return std::string(size, static_cast<char>('a' + i % 26)); }

// The producer never waits while the spool has room: a little memory, then the file, each byte charged
// while held, and the consumer takes them in order, also after the file has been emptied once.
TEST(SpoolTest, HoldsMemoryThenTheFileInOrderChargedWhileHeld) {
    const TmpDir tmp(VELMOR_BINARY_DIR);
    CountingBudget budget(uint64_t{1} << 30);
    std::atomic<int> wakes{0};
    http::Spool spool(budget.Make(), [&] { ++wakes; });
    std::string expected;
    for (int round = 0; round < 2; ++round) {
        std::string sent;
        for (int i = 0; i < 12; ++i) {
            std::string piece = Piece(i + round, 64 * 1024 + 17);
            sent += piece;
            ASSERT_TRUE(spool.Add(std::move(piece)));
        }
        EXPECT_EQ(budget.held.load(), sent.size()) << round;
        EXPECT_EQ(TakeAll(spool), sent) << round;
        EXPECT_EQ(budget.held.load(), 0u) << round << ": the file's disk goes back once it is taken";
        expected += sent;
    }
    EXPECT_EQ(wakes.load(), 2) << "once for each time the consumer found it empty";
    EXPECT_FALSE(spool.Done());
    spool.Close();
    EXPECT_TRUE(spool.Done());
    EXPECT_TRUE(Names(tmp.path()).empty()) << "the file has no name";
}

// Where the budget or the temporary folder has no room, the producer waits until the consumer has taken
// everything before its bytes, and those too; a consumer that fails wakes it with false.
TEST(SpoolTest, WithoutRoomTheProducerWaitsForTheConsumer) {
    const struct {
        const char* name;
        uint64_t budget;
        bool folder;
    } cases[] = {{"over the budget", 200 * 1024, true}, {"temporary folder unusable", uint64_t{1} << 30, false}};
    for (const auto& c : cases) {
        const TmpDir tmp(VELMOR_BINARY_DIR);
        if (!c.folder) ::setenv("TMPDIR", (tmp.path() + "/missing").c_str(), 1);
        CountingBudget budget(c.budget);
        http::Spool spool(budget.Make(), [] {});
        std::string sent;
        for (int i = 0; i < 3; ++i) {
            sent += Piece(i, 64 * 1024);
            ASSERT_TRUE(spool.Add(Piece(i, 64 * 1024))) << c.name;
        }
        const std::string big = Piece(9, 512 * 1024);
        auto producer = std::async(std::launch::async, [&] { return spool.Add(big); });
        EXPECT_EQ(producer.wait_for(200ms), std::future_status::timeout) << c.name;
        // Bounded only to catch a hang: the consumer takes what comes until the producer is through.
        std::string got;
        for (int i = 0; i < 2000 && producer.wait_for(0ms) != std::future_status::ready; ++i) {
            got += TakeAll(spool);
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(producer.wait_for(0ms), std::future_status::ready) << c.name;
        EXPECT_TRUE(producer.get()) << c.name;
        got += TakeAll(spool);
        EXPECT_TRUE(got == sent + big) << c.name;
        EXPECT_EQ(budget.held.load(), 0u) << c.name;

        auto waiting = std::async(std::launch::async, [&] { return spool.Add(big); });
        EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << c.name;
        spool.Fail();
        EXPECT_EQ(waiting.wait_for(20s), std::future_status::ready) << c.name;
        EXPECT_FALSE(waiting.get()) << c.name;
        EXPECT_FALSE(spool.Add("more")) << c.name;
        EXPECT_TRUE(spool.Take().Empty()) << c.name;
    }
}

}  // namespace
