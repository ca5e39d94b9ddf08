#include "platform/auth/NtlmProvider.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/auth/HelperPool.h"
#include "platform/auth/HelperWire.h"
#include "platform/auth/Library.h"
#include "platform/auth/Sspi.h"

namespace auth {
namespace {

using wire::Op;

constexpr uint32_t MaxToken = 2888;
constexpr SECURITY_STATUS SEC_E_TARGET_UNKNOWN = int32_t(0x80090303u);

// A credential lives in a helper under a number, given when the helper acquires it at the first step
// that uses it (a check then costs the helper four requests that wait for a reply); until then the
// handle keeps what to acquire. A context lives there too. Either handle keeps its helper held.
struct Credential {
    std::shared_ptr<HelperProcess> helper;
    uint32_t number = 0;
    uint32_t use = 0;
    bool withIdentity = false;
    std::string user, domain, password;
};

struct Context {
    std::shared_ptr<HelperProcess> helper;
    uint32_t number;
};

bool IsNtlm(const char* package) { return package && strcasecmp(package, "NTLM") == 0; }

// The reply to a request of the given operation; false when the helper failed it.
bool Ask(HelperProcess& helper, const wire::Writer& request, Op op, std::string& reply, wire::Reader& fields) {
    if (!helper.Exchange(request.Body(), reply)) return false;
    fields = wire::Reader(reply);
    Op answered{};
    return fields.Operation(answered) && answered == op;
}

SECURITY_STATUS QuerySecurityPackageInfo(const char* package, SecPkgInfoA** info) {
    if (!info) return SEC_E_INTERNAL_ERROR;
    if (!IsNtlm(package) || !HelperPool::Instance().MechanismAvailable()) return SEC_E_SECPKG_NOT_FOUND;
    *info = new (std::nothrow) SecPkgInfoA{0, 1, 10, MaxToken, "NTLM", "NTLM Security Package"};
    return *info ? SEC_E_OK : SEC_E_INSUFFICIENT_MEMORY;
}

SECURITY_STATUS FreeContextBuffer(void* buffer) {
    delete static_cast<SecPkgInfoA*>(buffer);
    return SEC_E_OK;
}

std::string_view Part(const unsigned char* text, uint32_t length) {
    return text ? std::string_view(reinterpret_cast<const char*>(text), length) : std::string_view();
}

// Outbound credentials of an identity are those of DOMAIN\user with its password; without an
// identity, and always inbound, the process's own. An identity without a user name is no
// credential: it would be an anonymous logon.
SECURITY_STATUS AcquireCredentialsHandle(const char*, const char* package, uint32_t use, void*, void* authData,
                                         void*, void*, CredHandle* credential, TimeStamp*) {
    if (!credential) return SEC_E_INTERNAL_ERROR;
    if (!IsNtlm(package)) return SEC_E_SECPKG_NOT_FOUND;
    if (use != SECPKG_CRED_INBOUND && use != SECPKG_CRED_OUTBOUND) return SEC_E_NO_CREDENTIALS;
    const auto* identity = static_cast<const SEC_WINNT_AUTH_IDENTITY_A*>(authData);
    if (identity && (identity->Flags != SEC_WINNT_AUTH_IDENTITY_ANSI || !identity->User || identity->UserLength == 0))
        return SEC_E_NO_CREDENTIALS;
    Credential* held = new (std::nothrow) Credential;
    if (!held) return SEC_E_INSUFFICIENT_MEMORY;
    held->use = use;
    held->withIdentity = identity != nullptr;
    try {
        if (identity) {
            held->user = Part(identity->User, identity->UserLength);
            held->domain = Part(identity->Domain, identity->DomainLength);
            held->password = Part(identity->Password, identity->PasswordLength);
        }
    } catch (const std::bad_alloc&) {
        delete held;
        return SEC_E_INSUFFICIENT_MEMORY;
    }
    held->helper = HelperPool::Instance().Take();
    if (!held->helper) {
        delete held;
        return SEC_E_INTERNAL_ERROR;
    }
    credential->dwLower = reinterpret_cast<uintptr_t>(held);
    credential->dwUpper = 0;
    return SEC_E_OK;
}

template <typename Handle>
Handle* Held(SecHandle* handle) {
    return handle ? reinterpret_cast<Handle*>(handle->dwLower) : nullptr;
}

// Releases the handle's number in its helper (one it has not got yet needs nothing); a helper that
// has failed holds nothing any more.
template <typename Handle>
SECURITY_STATUS Forget(SecHandle* handle, Op op) {
    Handle* held = Held<Handle>(handle);
    if (!held) return SEC_E_INVALID_HANDLE;
    if (held->number) held->helper->Post(wire::Writer(op).U32(held->number).Body());
    HelperPool::Instance().Release(held->helper);
    delete held;
    *handle = {};
    return SEC_E_OK;
}

// One context step of either side, run by the helper that holds the credential. A context made by a
// failed first step is not handed out.
SECURITY_STATUS Step(Op op, Credential& credential, CtxtHandle* context, const std::string& target,
                     std::string_view input, CtxtHandle* newContext, SecBufferDesc* output) {
    Context* existing = Held<Context>(context);
    if (context && (!existing || existing->helper != credential.helper)) return SEC_E_INVALID_HANDLE;
    SecBuffer* out = output && output->cBuffers >= 1 ? output->pBuffers : nullptr;
    wire::Writer request(op);
    request.U32(credential.number);
    if (!credential.number)
        request.U32(credential.use)
            .U32(credential.withIdentity)
            .Bytes(credential.user)
            .Bytes(credential.domain)
            .Bytes(credential.password);
    request.U32(existing ? existing->number : 0);
    if (op == Op::Initialize) request.Bytes(target);
    request.Bytes(input).U32(out != nullptr).U32(out ? out->cbBuffer : 0);

    std::string reply, token;
    wire::Reader fields(reply);
    uint32_t status = 0, credentialNumber = 0, number = 0;
    if (!Ask(*credential.helper, request, op, reply, fields) || !fields.U32(status) ||
        !fields.U32(credentialNumber) || !fields.U32(number) || !fields.Bytes(token) || !fields.Complete())
        return SEC_E_INTERNAL_ERROR;
    if (!credential.number && credentialNumber) {
        credential.number = credentialNumber;
        std::fill(credential.password.begin(), credential.password.end(), '\0');
    }
    if (static_cast<int32_t>(status) >= 0 && out) {
        if (!token.empty()) std::memcpy(out->pvBuffer, token.data(), token.size());
        out->cbBuffer = static_cast<uint32_t>(token.size());
    }
    if (context) {
        *newContext = *context;
        return static_cast<int32_t>(status);
    }
    if (static_cast<int32_t>(status) < 0) return static_cast<int32_t>(status);
    Context* made = new (std::nothrow) Context{credential.helper, number};
    if (!made) {
        credential.helper->Post(wire::Writer(Op::DeleteContext).U32(number).Body());
        return SEC_E_INSUFFICIENT_MEMORY;
    }
    HelperPool::Instance().Hold(credential.helper);
    newContext->dwLower = reinterpret_cast<uintptr_t>(made);
    newContext->dwUpper = 0;
    return static_cast<int32_t>(status);
}

// The input token, or none.
std::string_view InputToken(const SecBufferDesc* input) {
    if (!input || input->cBuffers < 1 || !input->pBuffers || !input->pBuffers[0].pvBuffer) return {};
    return {static_cast<const char*>(input->pBuffers[0].pvBuffer), input->pBuffers[0].cbBuffer};
}

SECURITY_STATUS InitializeSecurityContext(CredHandle* credential, CtxtHandle* context, const char* targetName,
                                          uint32_t, uint32_t, uint32_t, SecBufferDesc* input, uint32_t,
                                          CtxtHandle* newContext, SecBufferDesc* output, uint32_t* contextAttr,
                                          TimeStamp*) {
    Credential* held = Held<Credential>(credential);
    if (!held) return SEC_E_INVALID_HANDLE;
    if (!targetName || !*targetName) return SEC_E_TARGET_UNKNOWN;
    if (contextAttr) *contextAttr = 0;
    if (!newContext) return SEC_E_INTERNAL_ERROR;
    return Step(Op::Initialize, *held, context, targetName, InputToken(context ? input : nullptr), newContext,
                output);
}

SECURITY_STATUS AcceptSecurityContext(CredHandle* credential, CtxtHandle* context, SecBufferDesc* input, uint32_t,
                                      uint32_t, CtxtHandle* newContext, SecBufferDesc* output,
                                      uint32_t* contextAttr, TimeStamp*) {
    Credential* held = Held<Credential>(credential);
    if (!held) return SEC_E_INVALID_HANDLE;
    if (contextAttr) *contextAttr = 0;
    if (!newContext) return SEC_E_INTERNAL_ERROR;
    return Step(Op::Accept, *held, context, {}, InputToken(input), newContext, output);
}

SECURITY_STATUS DeleteSecurityContext(CtxtHandle* context) { return Forget<Context>(context, Op::DeleteContext); }

SECURITY_STATUS FreeCredentialsHandle(CredHandle* credential) {
    return Forget<Credential>(credential, Op::FreeCredentials);
}

// The mechanism never asks for completion, so the table has no CompleteAuthToken.
SecurityFunctionTableA g_table{1,
                               QuerySecurityPackageInfo,
                               FreeContextBuffer,
                               AcquireCredentialsHandle,
                               InitializeSecurityContext,
                               AcceptSecurityContext,
                               nullptr,
                               DeleteSecurityContext,
                               FreeCredentialsHandle};

SecurityFunctionTableA* InitSecurityInterface() { return &g_table; }

}  // namespace

void RegisterSecur32() {
    HelperPool::Instance().Restart();
    RegisterLibrary("Secur32.dll", {{"InitSecurityInterfaceA", reinterpret_cast<FARPROC>(&InitSecurityInterface)}});
}

}  // namespace auth
