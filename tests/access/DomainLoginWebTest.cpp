// Domain logins through the web server with the real provider, checked against a user file: the
// handler answers credentials of any length and the server goes on serving.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "access/AccessControl.h"
#include "platform/auth/HelperPool.h"
#include "platform/auth/Library.h"
#include "platform/auth/NtlmProvider.h"
#include "platform/http/HttpServer.h"
#include "platform/http/HttpTestClient.h"
#include "web/WebInterface.h"
#include "web/WebTestFolder.h"

namespace {

class DomainLoginWebTest : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder.file("ntlm-users")) << "CORP:alice:Secret1\n";
        setenv("NTLM_USER_FILE", folder.file("ntlm-users").c_str(), 1);
        auth::RegisterSecur32();
        AccessControl::SetWinAuthDomain("CORP");
        AccessControl::SetWinAuthUsers(3, "alice\r\n");
        AccessControl::SetAccessType(3);
        server.Bindings.Add(0);
        server.OnCommandGet = WebInterface::IdHTTPServer1CommandGet;
        server.SetActive(true);
        port = server.LocalPort();
    }
    void TearDown() override {
        server.SetActive(false);
        auth::UnregisterLibrary("Secur32.dll");
        unsetenv("NTLM_USER_FILE");
    }

    int Status(const std::string& user, const std::string& password) {
        return httptest::Request(port, "GET", "/index.htm", user, password, true).status;
    }

    WebTestFolder folder;
    http::TIdHTTPServer server;
    uint16_t port = 0;
};

TEST_F(DomainLoginWebTest, OverlongCredentialsAreChallengedAndTheServerGoesOn) {
    const struct {
        std::string user, password;
    } cases[] = {
        {std::string(901, 'a'), "Secret1"},
        {std::string(1000, 'a'), "Secret1"},
        {"alice" + std::string(252, ' '), "Secret1"},  // 257 bytes
        {std::string(256, 'a'), "Secret1"},            // reaches the check, which knows no such user
        {"alice", std::string(1000, 'S')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.user.size()) + "-byte name, " + std::to_string(c.password.size()) +
                     "-byte password");
        EXPECT_EQ(Status(c.user, c.password), 401);
        EXPECT_EQ(Status("alice", "Secret1"), 200);
        EXPECT_EQ(auth::LibraryReferences("Secur32.dll"), 0);
    }
}

// Without a helper that runs no credentials can be checked: logins fail as a check that went wrong,
// not as a wrong password, and the web answers with its challenge as for any refusal.
TEST_F(DomainLoginWebTest, WithoutARunnableHelperLoginsFailAsUncheckedNotAsRefused) {
    auth::HelperPool::Instance().SetPath(folder.file("missing-helper"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(AccessControl::Auth("alice", "Secret1"), 5);
    EXPECT_EQ(AccessControl::Auth("alice", "wrong"), 5);
    const httptest::Answer answer = httptest::Request(port, "GET", "/index.htm", "alice", "Secret1", true);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body, "<html>Вход в VELMOR</html>");
    AccessControl::SetWinAuthDomain("");
    EXPECT_EQ(AccessControl::Auth("alice", "Secret1"), 7) << "an empty domain is refused whatever the check did";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(folder.file("missing-helper")), std::string::npos) << said;

    AccessControl::SetWinAuthDomain("CORP");
    auth::HelperPool::Instance().SetPath("");
    EXPECT_EQ(AccessControl::Auth("alice", "Secret1"), 3);
    EXPECT_EQ(AccessControl::Auth("alice", "wrong"), 7);
}

}  // namespace
