#include "platform/auth/NtlmProvider.h"

#include <dlfcn.h>
#include <link.h>
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/auth/Library.h"
#include "platform/auth/Sspi.h"

namespace auth {
namespace {

gss_OID_desc g_ntlmssp = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};
gss_OID_set_desc g_ntlmsspOnly = {1, &g_ntlmssp};

constexpr uint32_t MaxToken = 2888;
constexpr SECURITY_STATUS SEC_E_TARGET_UNKNOWN = int32_t(0x80090303u);

struct Credential {
    gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
};

struct Context {
    gss_ctx_id_t ctx = GSS_C_NO_CONTEXT;
};

SECURITY_STATUS ToStatus(OM_uint32 major) {
    if (!GSS_ERROR(major)) return major & GSS_S_CONTINUE_NEEDED ? SEC_I_CONTINUE_NEEDED : SEC_E_OK;
    switch (GSS_ROUTINE_ERROR(major)) {
        case GSS_S_DEFECTIVE_TOKEN: return SEC_E_INVALID_TOKEN;
        case GSS_S_NO_CRED:
        case GSS_S_DEFECTIVE_CREDENTIAL:
        case GSS_S_CREDENTIALS_EXPIRED: return SEC_E_NO_CREDENTIALS;
        case GSS_S_BAD_MECH: return SEC_E_SECPKG_NOT_FOUND;
        default: return SEC_E_LOGON_DENIED;
    }
}

bool IsNtlm(const char* package) { return package && strcasecmp(package, "NTLM") == 0; }

bool MechanismAvailable() {
    OM_uint32 minor;
    gss_OID_set mechs = GSS_C_NO_OID_SET;
    if (GSS_ERROR(gss_indicate_mechs(&minor, &mechs))) return false;
    int present = 0;
    gss_test_oid_set_member(&minor, &g_ntlmssp, mechs, &present);
    gss_release_oid_set(&minor, &mechs);
    return present != 0;
}

SECURITY_STATUS QuerySecurityPackageInfo(const char* package, SecPkgInfoA** info) {
    if (!info) return SEC_E_INTERNAL_ERROR;
    if (!IsNtlm(package) || !MechanismAvailable()) return SEC_E_SECPKG_NOT_FOUND;
    *info = new (std::nothrow) SecPkgInfoA{0, 1, 10, MaxToken, "NTLM", "NTLM Security Package"};
    return *info ? SEC_E_OK : SEC_E_INSUFFICIENT_MEMORY;
}

SECURITY_STATUS FreeContextBuffer(void* buffer) {
    delete static_cast<SecPkgInfoA*>(buffer);
    return SEC_E_OK;
}

// Outbound credentials of an identity are those of DOMAIN\user with its password; without an
// identity, and always inbound, the process's own. An identity without a user name is no
// credential: it would be an anonymous logon.
OM_uint32 AcquireFor(OM_uint32& minor, uint32_t use, const SEC_WINNT_AUTH_IDENTITY_A* identity, gss_cred_id_t& cred) {
    const gss_cred_usage_t usage = use == SECPKG_CRED_OUTBOUND ? GSS_C_INITIATE : GSS_C_ACCEPT;
    if (!identity)
        return gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &g_ntlmsspOnly, usage, &cred, nullptr,
                                nullptr);
    if (identity->Flags != SEC_WINNT_AUTH_IDENTITY_ANSI || !identity->User || identity->UserLength == 0)
        return GSS_S_NO_CRED;
    std::string account(reinterpret_cast<const char*>(identity->User), identity->UserLength);
    if (identity->Domain && identity->DomainLength)
        account = std::string(reinterpret_cast<const char*>(identity->Domain), identity->DomainLength) + "\\" + account;
    gss_buffer_desc nameText{account.size(), account.data()};
    gss_name_t name = GSS_C_NO_NAME;
    OM_uint32 major = gss_import_name(&minor, &nameText, GSS_C_NT_USER_NAME, &name);
    if (GSS_ERROR(major)) return major;
    gss_buffer_desc password{identity->Password ? identity->PasswordLength : 0,
                             const_cast<unsigned char*>(identity->Password)};
    major = gss_acquire_cred_with_password(&minor, name, &password, GSS_C_INDEFINITE, &g_ntlmsspOnly, usage,
                                           &cred, nullptr, nullptr);
    OM_uint32 ignored;
    gss_release_name(&ignored, &name);
    return major;
}

SECURITY_STATUS AcquireCredentialsHandle(const char*, const char* package, uint32_t use, void*, void* authData,
                                         void*, void*, CredHandle* credential, TimeStamp*) {
    if (!credential) return SEC_E_INTERNAL_ERROR;
    if (!IsNtlm(package)) return SEC_E_SECPKG_NOT_FOUND;
    if (use != SECPKG_CRED_INBOUND && use != SECPKG_CRED_OUTBOUND) return SEC_E_NO_CREDENTIALS;
    auto* held = new (std::nothrow) Credential;
    if (!held) return SEC_E_INSUFFICIENT_MEMORY;
    OM_uint32 minor;
    const OM_uint32 major = AcquireFor(minor, use, static_cast<SEC_WINNT_AUTH_IDENTITY_A*>(authData), held->cred);
    if (GSS_ERROR(major)) {
        delete held;
        return ToStatus(major);
    }
    credential->dwLower = reinterpret_cast<uintptr_t>(held);
    credential->dwUpper = 0;
    return SEC_E_OK;
}

gss_buffer_desc InputToken(const SecBufferDesc* input) {
    if (!input || input->cBuffers < 1 || !input->pBuffers) return {0, nullptr};
    return {input->pBuffers[0].cbBuffer, input->pBuffers[0].pvBuffer};
}

// Copies the mechanism's token into the caller's buffer and releases it.
SECURITY_STATUS PutOutputToken(gss_buffer_desc& token, SecBufferDesc* output) {
    OM_uint32 minor;
    SECURITY_STATUS status = SEC_E_OK;
    if (!output || output->cBuffers < 1 || !output->pBuffers) {
        status = SEC_E_INTERNAL_ERROR;
    } else if (token.length > output->pBuffers[0].cbBuffer) {
        status = SEC_E_BUFFER_TOO_SMALL;
    } else {
        if (token.length) std::memcpy(output->pBuffers[0].pvBuffer, token.value, token.length);
        output->pBuffers[0].cbBuffer = static_cast<uint32_t>(token.length);
    }
    gss_release_buffer(&minor, &token);
    return status;
}

// One context step of either side. A context made by a failed first step is not handed out.
template <typename Call>
SECURITY_STATUS Step(CtxtHandle* context, CtxtHandle* newContext, SecBufferDesc* output, Call call) {
    if (!newContext) return SEC_E_INTERNAL_ERROR;
    auto* existing = context ? reinterpret_cast<Context*>(context->dwLower) : nullptr;
    if (context && !existing) return SEC_E_INVALID_HANDLE;
    gss_ctx_id_t ctx = existing ? existing->ctx : GSS_C_NO_CONTEXT;
    gss_buffer_desc token{0, nullptr};
    const OM_uint32 major = call(ctx, token);
    SECURITY_STATUS status = ToStatus(major);
    const SECURITY_STATUS written = PutOutputToken(token, output);
    if (status >= 0 && written < 0) status = written;

    OM_uint32 minor;
    if (existing) {
        existing->ctx = ctx;
        *newContext = *context;
        return status;
    }
    Context* made = status >= 0 ? new (std::nothrow) Context{ctx} : nullptr;
    if (!made) {
        if (ctx != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &ctx, GSS_C_NO_BUFFER);
        return status < 0 ? status : SEC_E_INSUFFICIENT_MEMORY;
    }
    newContext->dwLower = reinterpret_cast<uintptr_t>(made);
    newContext->dwUpper = 0;
    return status;
}

Credential* HeldCredential(CredHandle* credential) {
    return credential ? reinterpret_cast<Credential*>(credential->dwLower) : nullptr;
}

SECURITY_STATUS InitializeSecurityContext(CredHandle* credential, CtxtHandle* context, const char* targetName,
                                          uint32_t, uint32_t, uint32_t, SecBufferDesc* input, uint32_t,
                                          CtxtHandle* newContext, SecBufferDesc* output, uint32_t* contextAttr,
                                          TimeStamp*) {
    Credential* held = HeldCredential(credential);
    if (!held) return SEC_E_INVALID_HANDLE;
    if (!targetName || !*targetName) return SEC_E_TARGET_UNKNOWN;
    if (contextAttr) *contextAttr = 0;
    OM_uint32 minor;
    gss_buffer_desc targetText{std::strlen(targetName), const_cast<char*>(targetName)};
    gss_name_t target = GSS_C_NO_NAME;
    OM_uint32 major = gss_import_name(&minor, &targetText, GSS_C_NT_HOSTBASED_SERVICE, &target);
    if (GSS_ERROR(major)) return SEC_E_TARGET_UNKNOWN;
    gss_buffer_desc in = InputToken(context ? input : nullptr);
    SECURITY_STATUS status = Step(context, newContext, output, [&](gss_ctx_id_t& ctx, gss_buffer_desc& out) {
        return gss_init_sec_context(&minor, held->cred, &ctx, target, &g_ntlmssp, 0, 0,
                                    GSS_C_NO_CHANNEL_BINDINGS, &in, nullptr, &out, nullptr, nullptr);
    });
    gss_release_name(&minor, &target);
    return status;
}

SECURITY_STATUS AcceptSecurityContext(CredHandle* credential, CtxtHandle* context, SecBufferDesc* input, uint32_t,
                                      uint32_t, CtxtHandle* newContext, SecBufferDesc* output,
                                      uint32_t* contextAttr, TimeStamp*) {
    Credential* held = HeldCredential(credential);
    if (!held) return SEC_E_INVALID_HANDLE;
    if (contextAttr) *contextAttr = 0;
    gss_buffer_desc in = InputToken(input);
    return Step(context, newContext, output, [&](gss_ctx_id_t& ctx, gss_buffer_desc& out) {
        OM_uint32 minor;
        return gss_accept_sec_context(&minor, &ctx, held->cred, &in, GSS_C_NO_CHANNEL_BINDINGS, nullptr, nullptr,
                                      &out, nullptr, nullptr, nullptr);
    });
}

SECURITY_STATUS DeleteSecurityContext(CtxtHandle* context) {
    auto* held = context ? reinterpret_cast<Context*>(context->dwLower) : nullptr;
    if (!held) return SEC_E_INVALID_HANDLE;
    OM_uint32 minor;
    if (held->ctx != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &held->ctx, GSS_C_NO_BUFFER);
    delete held;
    *context = {};
    return SEC_E_OK;
}

SECURITY_STATUS FreeCredentialsHandle(CredHandle* credential) {
    Credential* held = HeldCredential(credential);
    if (!held) return SEC_E_INVALID_HANDLE;
    OM_uint32 minor;
    if (held->cred != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &held->cred);
    delete held;
    *credential = {};
    return SEC_E_OK;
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
    RegisterLibrary("Secur32.dll", {{"InitSecurityInterfaceA", reinterpret_cast<FARPROC>(&InitSecurityInterface)}});
}

}  // namespace auth

// The NTLM mechanism (gss-ntlmssp 1.2 on OpenSSL 3) hashes each password with an MD4 digest fetched from
// a library context it makes for the purpose, and never frees the digest; the digest keeps that
// context's legacy provider alive, some 6 KB per hash and two hashes per check, so a server doing
// domain checks grows without end. The three OpenSSL entries below stand in front of the real ones
// (the executables export them, see OpenSsl.dynlist): a digest the mechanism fetches into a context of
// its own is noted, and freed with that context unless the mechanism has freed it itself.
namespace {

struct Fetched {
    void* context;
    void* digest;
};

std::mutex g_fetchedLock;
std::vector<Fetched> g_fetched;  // guarded by g_fetchedLock

// The library's own entry. The mechanism's libcrypto is loaded beside it, outside the global scope that
// RTLD_NEXT searches, so the library is named; it is loaded whenever the mechanism calls.
template <typename Function>
Function Real(const char* name) {
    void* crypto = ::dlopen("libcrypto.so.3", RTLD_LAZY | RTLD_NOLOAD);
    if (!crypto) return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
    auto function = reinterpret_cast<Function>(::dlsym(crypto, name));
    ::dlclose(crypto);
    return function;
}

// Whether code of the mechanism's module made the call. libcrypto calls these entries itself, very
// often, so the cheap lookup (no symbol search) is used.
bool FromNtlmMechanism(void* returnAddress) {
    dl_find_object found{};
    return ::_dl_find_object(returnAddress, &found) == 0 && found.dlfo_link_map && found.dlfo_link_map->l_name &&
           std::strstr(found.dlfo_link_map->l_name, "gssntlmssp");
}

// One noted reference to the digest leaves the list.
void Forget(void* digest) {
    std::lock_guard lock(g_fetchedLock);
    auto it = std::find_if(g_fetched.begin(), g_fetched.end(), [&](const Fetched& f) { return f.digest == digest; });
    if (it != g_fetched.end()) g_fetched.erase(it);
}

}  // namespace

extern "C" {

void* EVP_MD_fetch(void* context, const char* algorithm, const char* properties) {
    static const auto real = Real<void* (*)(void*, const char*, const char*)>("EVP_MD_fetch");
    void* digest = real ? real(context, algorithm, properties) : nullptr;
    if (digest && context && FromNtlmMechanism(__builtin_return_address(0))) {
        try {
            std::lock_guard lock(g_fetchedLock);
            g_fetched.push_back({context, digest});
        } catch (const std::bad_alloc&) {
            // Not noted: this one digest stays, as it would without us.
        }
    }
    return digest;
}

// Only the mechanism's own free settles its reference: libcrypto frees the references it takes itself.
void EVP_MD_free(void* digest) {
    static const auto real = Real<void (*)(void*)>("EVP_MD_free");
    if (digest && FromNtlmMechanism(__builtin_return_address(0))) Forget(digest);
    if (real) real(digest);
}

void OSSL_LIB_CTX_free(void* context) {
    static const auto realFree = Real<void (*)(void*)>("EVP_MD_free");
    static const auto real = Real<void (*)(void*)>("OSSL_LIB_CTX_free");
    std::vector<void*> left;
    if (context) {
        std::lock_guard lock(g_fetchedLock);
        for (auto it = g_fetched.begin(); it != g_fetched.end();) {
            if (it->context != context) {
                ++it;
                continue;
            }
            left.push_back(it->digest);
            it = g_fetched.erase(it);
        }
    }
    if (realFree)
        for (void* digest : left) realFree(digest);
    if (real) real(context);
}

}  // extern "C"
