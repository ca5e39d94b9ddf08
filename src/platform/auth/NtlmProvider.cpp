#include "platform/auth/NtlmProvider.h"

#include <string>
#include <string_view>

#include "platform/auth/HelperPool.h"
#include "platform/auth/HelperWire.h"
#include "platform/auth/Library.h"
#include "platform/auth/Sspi.h"

namespace auth {
namespace {

using wire::Op;

std::string_view Part(const unsigned char* text, uint32_t length) {
    return text ? std::string_view(reinterpret_cast<const char*>(text), length) : std::string_view();
}

// One request to one helper; a helper that fails it (and is killed for that) refuses the check.
SECURITY_STATUS CheckCredentials(const SEC_WINNT_AUTH_IDENTITY_A* identity) {
    if (!identity || identity->Flags != SEC_WINNT_AUTH_IDENTITY_ANSI) return SEC_E_NO_CREDENTIALS;
    const std::string request = wire::Writer(Op::Check)
                                    .Bytes(Part(identity->Domain, identity->DomainLength))
                                    .Bytes(Part(identity->User, identity->UserLength))
                                    .Bytes(Part(identity->Password, identity->PasswordLength))
                                    .Body();
    HelperPool& pool = HelperPool::Instance();
    const std::shared_ptr<HelperProcess> helper = pool.Take();
    if (!helper) return SEC_E_INTERNAL_ERROR;
    std::string reply;
    const bool answered = helper->Exchange(request, reply);
    pool.Release(helper);
    wire::Reader fields(reply);
    Op op{};
    uint32_t accepted = 0;
    if (!answered || !fields.Operation(op) || op != Op::Check || !fields.U32(accepted) || !fields.Complete())
        return SEC_E_INTERNAL_ERROR;
    return accepted ? SEC_E_OK : SEC_E_LOGON_DENIED;
}

}  // namespace

void RegisterSecur32() {
    HelperPool::Instance().Restart();
    RegisterLibrary("Secur32.dll", {{"CheckCredentialsA", reinterpret_cast<FARPROC>(&CheckCredentials)}});
}

}  // namespace auth
