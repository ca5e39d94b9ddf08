#include "platform/auth/NtlmProvider.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "access/SSPIValidatePassword.h"
#include "platform/auth/Library.h"

namespace {

// The real NTLMSSP mechanism, both sides in this process; the accepting side verifies against a
// user file of the test's own instead of the domain services.
class NtlmProviderTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmor-ntlm-XXXXXX";
        m_folder = mkdtemp(pattern);
        const std::string users = (m_folder / "users").string();
        std::ofstream(users) << "CORP:bob:secret\n"
                                "CORP:alice:wonder land\n";
        setenv("NTLM_USER_FILE", users.c_str(), 1);
        auth::RegisterSecur32();
    }
    void TearDown() override {
        auth::UnregisterLibrary("Secur32.dll");
        unsetenv("NTLM_USER_FILE");
        std::filesystem::remove_all(m_folder);
    }

private:
    std::filesystem::path m_folder;
};

TEST_F(NtlmProviderTest, AcceptsOnlyTheRightPassword) {
    const struct {
        std::string domain, user, password;
        bool expected;
    } cases[] = {
        {"CORP", "bob", "secret", true},
        {"CORP", "alice", "wonder land", true},
        {"CORP", "bob", "Secret", false},
        {"CORP", "bob", "", false},
        {"CORP", "bob", "wonder land", false},
        {"CORP", "carl", "secret", false},
        {"OTHER", "bob", "secret", false},
        {"CORP", "", "secret", false},
        {"CORP", "", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SSPILogon(c.domain, c.user, c.password), c.expected) << c.domain << "\\" << c.user;
        EXPECT_EQ(auth::LibraryReferences("Secur32.dll"), 0);
    }
}

TEST_F(NtlmProviderTest, ConcurrentChecksEachGetTheirOwnAnswer) {
    std::atomic<int> wrongAnswers = 0;
    auto check = [&](std::string user, std::string password, bool expected) {
        for (int i = 0; i < 20; ++i)
            if (SSPILogon("CORP", user, password) != expected) ++wrongAnswers;
    };
    std::vector<std::thread> threads;
    threads.emplace_back(check, "bob", "secret", true);
    threads.emplace_back(check, "alice", "secret", false);
    threads.emplace_back(check, "alice", "wonder land", true);
    threads.emplace_back(check, "bob", "wonder land", false);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(auth::LibraryReferences("Secur32.dll"), 0);
}

// A server checks domain users for as long as it runs: a check may keep nothing behind. (The mechanism
// itself keeps a few dozen bytes per acceptor credential; a digest it leaked came to some 12 KB.)
TEST_F(NtlmProviderTest, ChecksKeepNoMemoryBehind) {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(SSPILogon("CORP", "bob", "secret"));
    const size_t before = mallinfo2().uordblks;
    constexpr int Checks = 200;
    for (int i = 0; i < Checks; ++i) ASSERT_TRUE(SSPILogon("CORP", "bob", "secret"));
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after > before ? after - before : 0, Checks * size_t{1024}) << "bytes kept by " << Checks << " checks";
}

}  // namespace
