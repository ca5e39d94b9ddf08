#include "platform/auth/NtlmProvider.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "access/SSPIValidatePassword.h"
#include "platform/auth/HelperPool.h"
#include "platform/auth/Library.h"

namespace {

// The helper processes of this test process that are running (not ended, not yet reaped or not).
std::vector<pid_t> RunningHelpers() {
    std::vector<pid_t> helpers;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size()) continue;
        const char state = line[close + 2];
        const pid_t parent = std::atoi(line.c_str() + close + 4);
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
        if (parent == ::getpid() && state != 'Z' && exe.filename() == "velmor-ntlm-helper") helpers.push_back(pid);
    }
    return helpers;
}

// Until the process has ended (it may stay unreaped); a generous limit only catches a hang.
void AwaitEnd(pid_t pid) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line[line.rfind(')') + 2] == 'Z') return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "helper " << pid << " did not end";
}

// Once the process is gone altogether, ended and reaped (no zombie left); a generous limit only
// catches a helper that stays.
bool AwaitReaped(pid_t pid) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const size_t close = line.rfind(')');
        if (close != std::string::npos && std::atoi(line.c_str() + close + 4) != ::getpid()) return true;  // pid reused
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A user file that is a pipe: a helper that comes to read it waits, in the middle of its check, until
// the test opens the pipe's other end (and then reads nothing: no user is known).
class StallingUserFile {
public:
    explicit StallingUserFile(const std::filesystem::path& path) : m_path(path.string()) {
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    }
    ~StallingUserFile() {
        if (m_writer >= 0) ::close(m_writer);
        ::unlink(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }
    // Until a helper has opened the file for reading, that is, stands in the middle of a check.
    bool AwaitReader() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            m_writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (m_writer >= 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    std::string m_path;
    int m_writer = -1;
};

// The real NTLMSSP mechanism, both sides in this process; the accepting side verifies against a
// user file of the test's own instead of the domain services.
class NtlmProviderTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmor-ntlm-XXXXXX";
        m_folder = mkdtemp(pattern);
        std::ofstream(m_folder / "users") << "CORP:bob:secret\n"
                                             "CORP:alice:wonder land\n";
        UseUserFile(m_folder / "users");
    }
    // Helpers started from now on verify against this file; the running ones go.
    static void UseUserFile(const std::filesystem::path& users) {
        setenv("NTLM_USER_FILE", users.c_str(), 1);
        auth::RegisterSecur32();
    }
    const std::filesystem::path& Folder() const { return m_folder; }
    void TearDown() override {
        auth::HelperPool::Instance().SetPath("");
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

// Names this long overrun the mechanism's buffers (it aborts or faults): the helper ends, the check
// is refused, and the checks after it are answered as ever.
TEST_F(NtlmProviderTest, ANameThatBringsTheMechanismDownRefusesOnlyItsOwnCheck) {
    for (size_t length : {901, 1000, 1015, 4096}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(SSPILogon("CORP", std::string(length, 'u'), "secret"));
        EXPECT_TRUE(SSPILogon("CORP", "bob", "secret"));
        EXPECT_EQ(auth::LibraryReferences("Secur32.dll"), 0);
    }
}

TEST_F(NtlmProviderTest, ChecksOnOtherThreadsGoOnWhileOneBringsItsHelperDown) {
    std::atomic<bool> stop = false;
    std::atomic<int> answered = 0, wrongAnswers = 0;
    std::vector<std::thread> threads;
    for (const char* password : {"secret", "wrong", "secret"})
        threads.emplace_back([&, password] {
            while (!stop || answered < 30) {
                if (SSPILogon("CORP", "bob", password) != (std::string(password) == "secret")) ++wrongAnswers;
                ++answered;
            }
        });
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(SSPILogon("CORP", std::string(1000, 'u'), "secret"));
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrongAnswers, 0) << "of " << answered << " checks";
}

// A helper that ends or stops answering in the middle of a check (the stopped one is killed at the
// deadline) refuses that check; so does nothing else: the next check gets a new helper.
TEST_F(NtlmProviderTest, HelperStruckInTheMiddleOfACheckRefusesItAndTheNextCheckSucceeds) {
    for (int signal : {SIGKILL, SIGSEGV, SIGTERM, SIGSTOP}) {
        SCOPED_TRACE(strsignal(signal));
        StallingUserFile stalling(Folder() / "stalling");
        UseUserFile(stalling.Path());
        std::atomic<bool> struck = false;
        std::thread striker([&] {
            if (!stalling.AwaitReader()) return;
            const std::vector<pid_t> helpers = RunningHelpers();
            for (pid_t pid : helpers) ::kill(pid, signal);
            struck = !helpers.empty();
        });
        EXPECT_FALSE(SSPILogon("CORP", "bob", "secret"));
        striker.join();
        ASSERT_TRUE(struck) << "no helper stood in the middle of the check";
        UseUserFile(Folder() / "users");
        EXPECT_TRUE(SSPILogon("CORP", "bob", "secret"));
        EXPECT_EQ(auth::LibraryReferences("Secur32.dll"), 0);
    }
}

TEST_F(NtlmProviderTest, HelperThatEndedBetweenChecksIsReplaced) {
    ASSERT_TRUE(SSPILogon("CORP", "bob", "secret"));
    const std::vector<pid_t> before = RunningHelpers();
    ASSERT_EQ(before.size(), 1u);
    ::kill(before[0], SIGKILL);
    AwaitEnd(before[0]);
    EXPECT_TRUE(SSPILogon("CORP", "bob", "secret"));
    const std::vector<pid_t> after = RunningHelpers();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], before[0]);
}

// The mechanism keeps memory for every check it runs, so a helper serves a fixed number of checks;
// its successor is started ahead and takes over when it retires.
TEST_F(NtlmProviderTest, HelperIsReplacedAfterItsChecks) {
    ASSERT_TRUE(SSPILogon("CORP", "bob", "secret"));
    const std::vector<pid_t> first = RunningHelpers();
    ASSERT_EQ(first.size(), 1u);
    for (int i = 1; i < auth::HelperPool::ChecksPerHelper - 1; ++i) ASSERT_TRUE(SSPILogon("CORP", "bob", "secret"));
    const std::vector<pid_t> before = RunningHelpers();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_TRUE(std::ranges::find(before, first[0]) != before.end());

    ASSERT_TRUE(SSPILogon("CORP", "bob", "secret"));
    AwaitEnd(first[0]);
    const std::vector<pid_t> after = RunningHelpers();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(std::ranges::find(before, after[0]) != before.end());
    EXPECT_TRUE(SSPILogon("CORP", "alice", "wonder land"));
    EXPECT_FALSE(SSPILogon("CORP", "alice", "secret"));
}


TEST_F(NtlmProviderTest, HelperIsReapedAsSoonAsItEnds) {
    const struct {
        const char* how;
        void (*end)(pid_t);
    } cases[] = {
        {"killed between checks", [](pid_t pid) { ::kill(pid, SIGKILL); }},
        {"crashed between checks", [](pid_t pid) { ::kill(pid, SIGSEGV); }},
        {"retired with the environment", [](pid_t) { auth::RegisterSecur32(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(SSPILogon("CORP", "bob", "secret"));
        const std::vector<pid_t> helpers = RunningHelpers();
        ASSERT_EQ(helpers.size(), 1u);
        c.end(helpers[0]);
        EXPECT_TRUE(AwaitReaped(helpers[0])) << "helper " << helpers[0] << " stays a zombie until the next check";
    }
    EXPECT_TRUE(SSPILogon("CORP", "bob", "secret"));
}

// Without a helper that runs no check has an answer: the check says so rather than refusing the
// credentials, and standard error names the executable, at every check, until it runs again.
TEST_F(NtlmProviderTest, HelperThatCannotRunIsNamedAndAnswersNoCheck) {
    const std::filesystem::path script = Folder() / "ends-at-once", text = Folder() / "not-a-program",
                                 closed = Folder() / "not-executable", folder = Folder() / "a-folder";
    std::ofstream(script) << "#!/bin/sh\nexit 127\n";
    std::ofstream(text) << "no program\n";
    std::filesystem::copy_file(script, closed);
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::permissions(text, std::filesystem::perms::owner_all);
    std::filesystem::permissions(closed, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directory(folder);
    const struct {
        std::filesystem::path path;
        bool present;  // there and executable, so that only running it shows the fault
    } cases[] = {
        {Folder() / "missing", false}, {closed, false}, {folder, false}, {text, true}, {script, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auth::HelperPool::Instance().SetPath(c.path);
        for (int check = 0; check < 2; ++check) {
            testing::internal::CaptureStderr();
            EXPECT_THROW(SSPILogon("CORP", "bob", "secret"), CredentialCheckNotRun);
            EXPECT_NE(testing::internal::GetCapturedStderr().find(c.path.string() + " cannot run"), std::string::npos);
            EXPECT_EQ(auth::LibraryReferences("Secur32.dll"), 0);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(auth::HelperRunnable(), c.present);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find(c.path.string()) != std::string::npos, !c.present) << said;
    }
    auth::HelperPool::Instance().SetPath("");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(auth::HelperRunnable());
    EXPECT_TRUE(SSPILogon("CORP", "bob", "secret"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
