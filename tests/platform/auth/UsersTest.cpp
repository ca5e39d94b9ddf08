/*
 * Tests NetUserEnum at level 10 against a passwd file given through a seam. In the fixture,
 * entries are left out for a uid below 1000, a nologin, false or empty shell, or the nobody
 * account. The rest come back in file order for every spelling of this computer. Other servers,
 * levels and filters are refused with distinct statuses, and a last test reads the system's real
 * user database.
 */
#include "platform/auth/Users.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "support/TempFolder.h"

namespace {

// read and total start at 99, so the checks prove the call sets both to the number of records it
// returned.
std::vector<std::string> Names(const std::string& server, uint32_t level = 10,
                               uint32_t filter = auth::FILTER_NORMAL_ACCOUNT, auth::NET_API_STATUS* status = nullptr) {
    std::vector<auth::USER_INFO_10> buffer;
    uint32_t read = 99, total = 99;
    const auth::NET_API_STATUS result = auth::NetUserEnum(server, level, filter, buffer, read, total);
    if (status) *status = result;
    EXPECT_EQ(read, buffer.size());
    EXPECT_EQ(total, buffer.size());
    std::vector<std::string> names;
    for (const auto& record : buffer) names.push_back(record.usri10_name);
    return names;
}

class Users : public testing::Test {
protected:
    TempFolder folder;
    void SetUp() override {
        const std::string passwd =
            "root:x:0:0:root:/root:/bin/bash\n"
            "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
            "alice:x:1000:1000:Alice Smith,,,:/home/alice:/bin/bash\n"
            "svc:x:1001:1001::/srv:/usr/sbin/nologin\n"
            "locked:x:1002:1002::/home/locked:/bin/false\n"
            "noshell:x:1003:1003::/home/noshell:\n"
            "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD:x:1004:1004::/home/i:/bin/sh\n"  // иван, UTF-8
            "nobody:x:65534:65534:nobody:/nonexistent:/bin/sh\n"
            "bob:x:2000:2000::/home/bob:/usr/bin/zsh\n";
        ASSERT_TRUE(os::WriteFileAtomic(folder.file("passwd"), passwd));
        // Points the user lookup at the fixture file instead of the system database.
        auth::SetUserDatabaseSeam(folder.file("passwd"));
    }
    // An empty path restores the system database for later tests.
    void TearDown() override { auth::SetUserDatabaseSeam(""); }
};

TEST_F(Users, ThisComputerListsTheNormalAccountsInOrder) {
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string upperHost = host;
    // The upper-cased host name shows that the server name matches without regard to case.
    for (char& c : upperHost) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // bob comes last, so the order is the file's order rather than a sorted one.
    const std::vector<std::string> expected = {"alice", "\xE8\xE2\xE0\xED", "bob"};  // иван in Windows-1251
    for (const std::string& server : {std::string(), std::string("."), std::string("localhost"),
                                      std::string("LocalHost"), upperHost}) {
        // Starts at a nonzero value, so success must actually be written.
        auth::NET_API_STATUS status = 1;
        EXPECT_EQ(Names(server, 10, auth::FILTER_NORMAL_ACCOUNT, &status), expected) << server;
        EXPECT_EQ(status, auth::NERR_Success);
    }
}

TEST_F(Users, OtherServersLevelsAndFiltersAreRefused) {
    struct Case {
        std::string server;
        uint32_t level, filter;
        auth::NET_API_STATUS status;
    };
    // The marker form is refused as a server name, just like another host.
    for (const Case& c : {Case{"CORP", 10, 2, auth::ERROR_BAD_NETPATH}, Case{"^localhost", 10, 2, auth::ERROR_BAD_NETPATH},
                          Case{"localhost", 0, 2, auth::ERROR_INVALID_LEVEL},
                          Case{"localhost", 10, 1, auth::ERROR_INVALID_PARAMETER}}) {
        auth::NET_API_STATUS status = 0;
        EXPECT_TRUE(Names(c.server, c.level, c.filter, &status).empty()) << c.server;
        EXPECT_EQ(status, c.status) << c.server;
    }
}

// Uses the real user database with no seam.
TEST(UsersNss, TheRealDatabaseAnswersForThisComputer) {
    std::vector<auth::USER_INFO_10> buffer;
    uint32_t read = 0, total = 0;
    EXPECT_EQ(auth::NetUserEnum("localhost", 10, auth::FILTER_NORMAL_ACCOUNT, buffer, read, total), auth::NERR_Success);
    EXPECT_EQ(read, buffer.size());
    // root has uid 0, so it must never count as a normal account.
    for (const auto& record : buffer) EXPECT_NE(record.usri10_name, "root");
}

}  // namespace
