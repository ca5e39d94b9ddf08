/*
 * Decides whether a user may log on with a password, through a PAM conversation or through a test
 * function when one is set. LogonUserA checks its arguments first, then copies the test function
 * under g_seamLock so that it runs outside the lock. Without one it runs pam_start,
 * pam_authenticate and pam_acct_mgmt, with Converse giving the password to hidden prompts. On
 * success a LogonToken holds the PAM handle until CloseHandle ends it.
 */
#include "platform/auth/Logon.h"

#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace auth {

struct LogonToken {
    // Stays null for a token made through the test function; CloseHandle then only deletes the
    // token.
    pam_handle_t* pam = nullptr;
};

namespace {

std::mutex g_seamLock;
LogonCheck g_seam;

bool IsLocalDomain(const std::string& domain) {
    auto same = [](const std::string& a, const std::string& b) {
        // The size is compared first, so "local" does not match as a prefix of "localhost".
        return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
    };
    if (domain.empty() || domain == "." || same(domain, "localhost")) return true;
    char host[256] = {};
    // The buffer is one byte longer than the length passed and starts zeroed, so a truncated name
    // stays terminated.
    return gethostname(host, sizeof host - 1) == 0 && same(domain, host);
}

// Answers every hidden prompt with the password; PAM frees the answers.
int Converse(int count, const pam_message** messages, pam_response** responses, void* password) {
    // calloc zeroes every resp, so prompts that are not hidden, such as plain messages, get a null
    // answer.
    auto* answers = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (!answers) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF) continue;
        answers[i].resp = strdup(static_cast<const char*>(password));
        if (!answers[i].resp) {
            // On a failed copy the answers built so far are freed and nothing is handed to PAM.
            for (int k = 0; k < i; ++k) std::free(answers[k].resp);
            std::free(answers);
            return PAM_BUF_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

}  // namespace

int LogonUserA(const char* user, const char* domain, const char* password, uint32_t logonType,
               uint32_t provider, HANDLE* token) {
    // Only interactive logon with the default provider is served; anything else fails and leaves
    // *token untouched.
    if (!token || logonType != LOGON32_LOGON_INTERACTIVE || provider != LOGON32_PROVIDER_DEFAULT) return 0;
    *token = nullptr;
    const std::string userName = user ? user : "";
    const std::string domainName = domain ? domain : "";
    const std::string secret = password ? password : "";
    // Blank passwords are refused, as the system's default policy refuses them for programs.
    if (userName.empty() || secret.empty()) return 0;

    LogonCheck seam;
    {
        std::lock_guard lock(g_seamLock);
        seam = g_seam;
    }
    if (seam) {
        if (!seam(userName, domainName, secret)) return 0;
        *token = new LogonToken;
        return 1;
    }

    // Domain "CORP" and user "ann" give "CORP\ann"; domain "." gives "ann".
    const std::string pamUser = IsLocalDomain(domainName) ? userName : domainName + "\\" + userName;
    // The password reaches Converse as the conversation's application data.
    const pam_conv conversation{Converse, const_cast<char*>(secret.c_str())};
    pam_handle_t* pam = nullptr;
    int rc = pam_start("velmor", pamUser.c_str(), &conversation, &pam);
    if (rc != PAM_SUCCESS) return 0;
    rc = pam_authenticate(pam, PAM_SILENT);
    // The account check runs only after the password is accepted, so an account that may not log
    // on now fails even with the right password.
    if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(pam, PAM_SILENT);
    if (rc != PAM_SUCCESS) {
        // The handle is ended with the failing code and no token is made.
        pam_end(pam, rc);
        return 0;
    }
    *token = new LogonToken{pam};
    return 1;
}

bool CloseHandle(HANDLE token) {
    if (!token) return false;
    // The handle of a successful logon is ended with PAM_SUCCESS.
    if (token->pam) pam_end(token->pam, PAM_SUCCESS);
    delete token;
    return true;
}

void SetLogonCheckSeam(LogonCheck check) {
    std::lock_guard lock(g_seamLock);
    g_seam = std::move(check);
}

}  // namespace auth
