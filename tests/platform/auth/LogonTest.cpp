/*
 * Tests that LogonUserA checks passwords through the PAM service velmor. The first test writes a
 * password file and service files into a temporary folder. It then runs itself again as a child
 * process, with pam_wrapper preloaded and pointed at that folder, and the child takes the
 * UnderPamWrapper branch and runs the checks. The second test swaps the password check for a seam
 * that accepts everything, so only the logon type and provider decide.
 */
#include "platform/auth/Logon.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "access/AccessControl.h"

// Copied into the child's environment, except the preload and wrapper variables.
extern char** environ;

namespace {

// The real PAM path runs in a child of this test binary with pam_wrapper preloaded: service files and
// the password file come from a folder of the test's own, never from /etc/pam.d.
bool UnderPamWrapper() {
    const char* flag = getenv("PAM_WRAPPER");
    return flag && std::string(flag) == "1";
}

// Returns LogonUserA's result and checks that a token comes back exactly when logon succeeds; the
// token is closed, so no handle outlives a call.
int Logon(const char* user, const char* domain, const char* password) {
    auth::HANDLE token = nullptr;
    const int ok = auth::LogonUserA(user, domain, password, auth::LOGON32_LOGON_INTERACTIVE,
                                    auth::LOGON32_PROVIDER_DEFAULT, &token);
    EXPECT_EQ(ok != 0, token != nullptr);
    if (token) {
        EXPECT_TRUE(auth::CloseHandle(token));
    }
    return ok;
}

void CheckUnderPamWrapper() {
    char host[256] = {};
    // Passing one byte less than the buffer keeps the last byte zero, so the name stays terminated
    // even if it is truncated.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // An empty domain, "localhost" and this host's own name all count as this computer and reach
    // PAM as plain bob.
    EXPECT_NE(Logon("bob", "", "secret"), 0);
    EXPECT_NE(Logon("bob", "localhost", "secret"), 0);
    EXPECT_NE(Logon("bob", host, "secret"), 0);
    // Passwords are case-sensitive; an empty password, an unknown user and an empty user are all
    // refused.
    EXPECT_EQ(Logon("bob", "", "Secret"), 0);
    EXPECT_EQ(Logon("bob", "", ""), 0);
    EXPECT_EQ(Logon("carl", "", "secret"), 0);
    EXPECT_EQ(Logon("", "", "secret"), 0);
    // Another domain goes to PAM as DOMAIN\user.
    EXPECT_NE(Logon("alice", "CORP", "wonder"), 0);
    // The password file knows bob only without a domain, so CORP\bob is an unknown account.
    EXPECT_EQ(Logon("bob", "CORP", "secret"), 0);
    // Right password, but the account may not use this service.
    EXPECT_EQ(Logon("dave", "", "pw"), 0);
    // The login decision's marker path reaches the same check.
    EXPECT_TRUE(AccessControl::SYSLogon("^localhost", "bob", "secret"));
    EXPECT_FALSE(AccessControl::SYSLogon("^localhost", "bob", "wrong"));
}

TEST(LogonUserA, ChecksThePasswordThroughPamServiceVelmor) {
    // In the child, the checks run and the test returns; the child's exit status carries the
    // result back to the parent.
    if (UnderPamWrapper()) {
        CheckUnderPamWrapper();
        return;
    }
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/velmor-pam-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const std::string passdb = (folder / "passdb").string();
    std::ofstream(passdb) << "bob:secret:velmor\n"
                             "CORP\\alice:wonder:velmor\n"
                             "dave:pw:sshd\n";
    // The same module line serves the auth and account steps, so both consult the password file;
    // the account step refuses dave, whose entry names sshd.
    const std::string matrix = std::string(PAM_MATRIX_MODULE) + " passdb=" + passdb + "\n";
    std::ofstream(folder / "velmor") << "auth required " << matrix << "account required " << matrix;
    // PAM falls back to "other" for a service without its own file, so any such service is denied.
    std::ofstream(folder / "other") << "auth required pam_deny.so\naccount required pam_deny.so\n";

    std::vector<std::string> env;
    // find(...) != 0 drops every variable that starts with these names, including all
    // PAM_WRAPPER_* ones, so the outer environment cannot add a second preload or a stale setting.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).find("LD_PRELOAD=") != 0 && std::string_view(*e).find("PAM_WRAPPER") != 0)
            env.emplace_back(*e);
    env.push_back(std::string("LD_PRELOAD=") + PAM_WRAPPER_LIBRARY);
    env.push_back("PAM_WRAPPER=1");
    env.push_back("PAM_WRAPPER_SERVICE_DIR=" + folder.string());
    std::vector<char*> envp;
    // The envp pointers point into env's strings, so env must stay alive and unchanged until the
    // spawn.
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LogonUserA.ChecksThePasswordThroughPamServiceVelmor";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The folder is removed once the child has ended and before the asserts, so a failed check
    // still cleans up.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks under pam_wrapper failed (output above)";
}

TEST(LogonUserA, RefusesOtherLogonTypesAndProviders) {
    // The seam accepts any credentials, so a refusal below can only come from the logon type or
    // provider.
    auth::SetLogonCheckSeam([](const std::string&, const std::string&, const std::string&) { return true; });
    auth::HANDLE token = nullptr;
    EXPECT_EQ(auth::LogonUserA("bob", "", "pw", 3, auth::LOGON32_PROVIDER_DEFAULT, &token), 0);
    EXPECT_EQ(auth::LogonUserA("bob", "", "pw", auth::LOGON32_LOGON_INTERACTIVE, 1, &token), 0);
    // Refused calls leave the token null.
    EXPECT_EQ(token, nullptr);
    // A literal 0 as provider is accepted like the default.
    EXPECT_NE(auth::LogonUserA("bob", "", "pw", auth::LOGON32_LOGON_INTERACTIVE, 0, &token), 0);
    EXPECT_TRUE(auth::CloseHandle(token));
    // An empty seam restores the real check for later tests.
    auth::SetLogonCheckSeam({});
}

}  // namespace
