#pragma once
// Interactive logon: asks PAM (service "velmor") whether an account may log on with a password now.
// Every call has its own PAM handle; the token of a successful logon keeps it until CloseHandle.
#include <cstdint>
#include <functional>
#include <string>

namespace auth {

struct LogonToken;
using HANDLE = LogonToken*;

constexpr uint32_t LOGON32_LOGON_INTERACTIVE = 2;
constexpr uint32_t LOGON32_PROVIDER_DEFAULT = 0;

// Non-zero when the password is accepted and the account may log on; the token is then in *token.
// An empty domain, ".", "localhost" or this computer's name means a local account (the user name
// alone goes to PAM); any other domain is passed as DOMAIN\user, the form domain modules take.
// An empty user name or password is refused without asking PAM.
int LogonUserA(const char* user, const char* domain, const char* password, uint32_t logonType,
               uint32_t provider, HANDLE* token);
bool CloseHandle(HANDLE token);

// Tests: a check of LogonUserA's user, domain and password in place of PAM; empty restores PAM.
using LogonCheck =
    std::function<bool(const std::string& user, const std::string& domain, const std::string& password)>;
void SetLogonCheckSeam(LogonCheck check);

}  // namespace auth
