/*
 * Answers whole credential checks for the NTLM package by handing each one to a pooled helper
 * process. CheckCredentials is published by RegisterSecur32 as the only entry of Secur32.dll, and
 * RegisterSecur32 first restarts the shared HelperPool. A check packs domain, user and password
 * into one Check request, takes a helper, exchanges the request and hands the helper back, then
 * turns the reply into a status. HelperRunnable checks the pool's helper path in advance, and both
 * it and a failed check write the cause to standard error.
 */
#include "platform/auth/NtlmProvider.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/auth/HelperPool.h"
#include "platform/auth/HelperWire.h"
#include "platform/auth/Library.h"
#include "platform/auth/Sspi.h"

namespace auth {
namespace {

using wire::Op;

// A null pointer gives an empty view, whatever the length says.
std::string_view Part(const unsigned char* text, uint32_t length) {
    return text ? std::string_view(reinterpret_cast<const char*>(text), length) : std::string_view();
}

// Domain logins fail for every user while the helper cannot run; the reason is told where an
// administrator looks, not to the users.
void ReportUnrunnable(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "velmor: the NTLM helper %s cannot run (%s): domain logins cannot be checked\n",
                 path.c_str(), reason.c_str());
}

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// One request to one helper; a helper that fails it (and is killed for that) refuses the check.
SECURITY_STATUS CheckCredentials(const SEC_WINNT_AUTH_IDENTITY_A* identity) {
    // Only ANSI identities are packed; any other identity is refused before a helper is taken.
    if (!identity || identity->Flags != SEC_WINNT_AUTH_IDENTITY_ANSI) return SEC_E_NO_CREDENTIALS;
    const std::string request = wire::Writer(Op::Check)
                                    .Bytes(Part(identity->Domain, identity->DomainLength))
                                    .Bytes(Part(identity->User, identity->UserLength))
                                    .Bytes(Part(identity->Password, identity->PasswordLength))
                                    .Body();
    HelperPool& pool = HelperPool::Instance();
    int error = 0;
    // When no helper can be had, Take leaves a cause in error, which is then shown as the text of
    // a system error.
    const std::shared_ptr<HelperProcess> helper = pool.Take(error);
    if (!helper) {
        ReportUnrunnable(pool.Path(), ErrorText(error));
        return SEC_E_NO_AUTHENTICATING_AUTHORITY;
    }
    std::string reply;
    const HelperProcess::Outcome outcome = helper->Exchange(request, reply);
    // The helper goes back to the pool on every outcome, before the reply is looked at.
    pool.Release(helper);
    if (outcome == HelperProcess::Outcome::NotReady) {
        ReportUnrunnable(pool.Path(), "it ended or hung before it was ready");
        return SEC_E_NO_AUTHENTICATING_AUTHORITY;
    }
    wire::Reader fields(reply);
    Op op{};
    uint32_t accepted = 0;
    // Any other outcome, a reply for another operation, a missing flag or trailing bytes all count
    // as an internal error rather than as a denied logon.
    if (outcome != HelperProcess::Outcome::Answered || !fields.Operation(op) || op != Op::Check ||
        !fields.U32(accepted) || !fields.Complete())
        return SEC_E_INTERNAL_ERROR;
    return accepted ? SEC_E_OK : SEC_E_LOGON_DENIED;
}

}  // namespace

void RegisterSecur32() {
    HelperPool::Instance().Restart();
    RegisterLibrary("Secur32.dll", {{"CheckCredentialsA", reinterpret_cast<FARPROC>(&CheckCredentials)}});
}

bool HelperRunnable() {
    const std::string path = HelperPool::Instance().Path();
    struct stat file {};
    int error = 0;
    // A missing file gives the errno of stat, a directory or other non-regular file gives EACCES,
    // and a file without execute permission gives the errno of access.
    if (::stat(path.c_str(), &file) != 0) error = errno;
    else if (!S_ISREG(file.st_mode)) error = EACCES;
    else if (::access(path.c_str(), X_OK) != 0) error = errno;
    if (error == 0) return true;
    ReportUnrunnable(path, ErrorText(error));
    return false;
}

}  // namespace auth
