/*
 * Exposes the Mechanism as the provider function table of the NTLM package inside the helper.
 * RegisterMechanismSecur32 records whether the mechanism is present and publishes
 * InitSecurityInterfaceA, which hands out the single table. Each function in the table checks the
 * caller's arguments and reads the mechanism's numbers from dwLower of the handles. It then calls
 * the one shared Mechanism and writes tokens and new handles back into the caller's structures.
 */
#include "platform/auth/helper/MechanismProvider.h"

#include <strings.h>

#include <new>
#include <optional>
#include <string>

#include "platform/auth/Library.h"
#include "platform/auth/Sspi.h"
#include "platform/auth/helper/Mechanism.h"

namespace auth::helper {
namespace {

// Reported as the package's largest token size.
constexpr uint32_t MaxToken = 2888;
constexpr SECURITY_STATUS SEC_E_TARGET_UNKNOWN = int32_t(0x80090303u);

// A handle holds the number under which the mechanism keeps its credential or context.
Mechanism& TheMechanism() {
    static Mechanism mechanism;
    return mechanism;
}

// Whether the mechanism is there; finding out loads it.
bool g_available = false;

// The name is compared without regard to letter case, and a null name never matches.
bool IsNtlm(const char* package) { return package && strcasecmp(package, "NTLM") == 0; }

SECURITY_STATUS QuerySecurityPackageInfo(const char* package, SecPkgInfoA** info) {
    if (!info) return SEC_E_INTERNAL_ERROR;
    // g_available stays false until RegisterMechanismSecur32 has run, so a query made before then
    // answers SEC_E_SECPKG_NOT_FOUND, just as it does when the mechanism is missing.
    if (!IsNtlm(package) || !g_available) return SEC_E_SECPKG_NOT_FOUND;
    *info = new (std::nothrow) SecPkgInfoA{0, 1, 10, MaxToken, "NTLM", "NTLM Security Package"};
    // The record is allocated here and must come back through FreeContextBuffer, which deletes it
    // as a package record.
    return *info ? SEC_E_OK : SEC_E_INSUFFICIENT_MEMORY;
}

SECURITY_STATUS FreeContextBuffer(void* buffer) {
    // Only records from QuerySecurityPackageInfo may be passed here, since every buffer is deleted
    // as one of them.
    delete static_cast<SecPkgInfoA*>(buffer);
    return SEC_E_OK;
}

std::string Part(const unsigned char* text, uint32_t length) {
    // A null pointer gives an empty string, whatever the length says.
    return text ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
}

// Outbound credentials of an identity are those of DOMAIN\user with its password; without an
// identity, and always inbound, the process's own. An identity without a user name is no
// credential: it would be an anonymous logon.
SECURITY_STATUS AcquireCredentialsHandle(const char*, const char* package, uint32_t use, void*, void* authData,
                                         void*, void*, CredHandle* credential, TimeStamp*) {
    if (!credential) return SEC_E_INTERNAL_ERROR;
    if (!IsNtlm(package)) return SEC_E_SECPKG_NOT_FOUND;
    // Only one of the two directions is accepted: both bits together (3) or neither bit is
    // refused.
    if (use != SECPKG_CRED_INBOUND && use != SECPKG_CRED_OUTBOUND) return SEC_E_NO_CREDENTIALS;
    const auto* identity = static_cast<const SEC_WINNT_AUTH_IDENTITY_A*>(authData);
    // An identity must be ANSI and must name a user, while its domain and password may be empty.
    if (identity && (identity->Flags != SEC_WINNT_AUTH_IDENTITY_ANSI || !identity->User || identity->UserLength == 0))
        return SEC_E_NO_CREDENTIALS;
    std::optional<Identity> account;
    if (identity)
        account = Identity{Part(identity->User, identity->UserLength), Part(identity->Domain, identity->DomainLength),
                           Part(identity->Password, identity->PasswordLength)};
    uint32_t number = 0;
    const SECURITY_STATUS status = TheMechanism().Acquire(use, account, number);
    if (status < 0) return status;
    *credential = {number, 0};
    // The handle carries the number in dwLower and sets dwUpper to 0.
    return SEC_E_OK;
}

// The caller's output buffer, or none.
Capacity OutputCapacity(const SecBufferDesc* output) {
    if (!output || output->cBuffers < 1 || !output->pBuffers) return std::nullopt;
    // Only the first buffer counts, and its length is the capacity the mechanism checks the token
    // against.
    return output->pBuffers[0].cbBuffer;
}

std::string InputToken(const SecBufferDesc* input) {
    // A missing descriptor, buffer or data pointer gives an empty token.
    if (!input || input->cBuffers < 1 || !input->pBuffers || !input->pBuffers[0].pvBuffer) return {};
    return {static_cast<const char*>(input->pBuffers[0].pvBuffer), input->pBuffers[0].cbBuffer};
}

// Hands a step's results to the caller: the token into its buffer, and a context made by a first step.
SECURITY_STATUS Finish(SECURITY_STATUS status, const std::string& token, SecBufferDesc* output, uint32_t number,
                       CtxtHandle* context, CtxtHandle* newContext) {
    if (status >= 0 && output && output->cBuffers >= 1 && output->pBuffers) {
        SecBuffer& out = output->pBuffers[0];
        // The mechanism refuses any token over the capacity, so a token from a successful step
        // fits the first buffer; cbBuffer becomes its length, which is 0 when there was no token.
        token.copy(static_cast<char*>(out.pvBuffer), token.size());
        out.cbBuffer = static_cast<uint32_t>(token.size());
    }
    // A later step keeps the caller's handle. A first step gets a new handle only on success, so
    // after a failed first step newContext is left as it was.
    if (context)
        *newContext = *context;
    else if (status >= 0)
        *newContext = {number, 0};
    return status;
}

SECURITY_STATUS InitializeSecurityContext(CredHandle* credential, CtxtHandle* context, const char* targetName,
                                          uint32_t, uint32_t, uint32_t, SecBufferDesc* input, uint32_t,
                                          CtxtHandle* newContext, SecBufferDesc* output, uint32_t* contextAttr,
                                          TimeStamp*) {
    if (!credential) return SEC_E_INVALID_HANDLE;
    if (!targetName || !*targetName) return SEC_E_TARGET_UNKNOWN;
    if (contextAttr) *contextAttr = 0;
    if (!newContext) return SEC_E_INTERNAL_ERROR;
    // A handle whose number is 0 was never handed out, since numbers start at 1.
    uint32_t number = context ? static_cast<uint32_t>(context->dwLower) : 0;
    if (context && !number) return SEC_E_INVALID_HANDLE;
    std::string token;
    // The first call takes no input token; later calls pass the caller's first input buffer.
    const SECURITY_STATUS status =
        TheMechanism().Initialize(static_cast<uint32_t>(credential->dwLower), number, targetName,
                                  InputToken(context ? input : nullptr), OutputCapacity(output), token);
    return Finish(status, token, output, number, context, newContext);
}

SECURITY_STATUS AcceptSecurityContext(CredHandle* credential, CtxtHandle* context, SecBufferDesc* input, uint32_t,
                                      uint32_t, CtxtHandle* newContext, SecBufferDesc* output,
                                      uint32_t* contextAttr, TimeStamp*) {
    if (!credential) return SEC_E_INVALID_HANDLE;
    if (contextAttr) *contextAttr = 0;
    if (!newContext) return SEC_E_INTERNAL_ERROR;
    uint32_t number = context ? static_cast<uint32_t>(context->dwLower) : 0;
    if (context && !number) return SEC_E_INVALID_HANDLE;
    std::string token;
    // Unlike initialization, every call here passes the caller's input token, the first call
    // included.
    const SECURITY_STATUS status = TheMechanism().Accept(static_cast<uint32_t>(credential->dwLower), number,
                                                         InputToken(input), OutputCapacity(output), token);
    return Finish(status, token, output, number, context, newContext);
}

SECURITY_STATUS DeleteSecurityContext(CtxtHandle* context) {
    if (!context) return SEC_E_INVALID_HANDLE;
    // The handle is cleared afterwards, even when its number was unknown.
    const SECURITY_STATUS status = TheMechanism().DeleteContext(static_cast<uint32_t>(context->dwLower));
    *context = {};
    return status;
}

SECURITY_STATUS FreeCredentialsHandle(CredHandle* credential) {
    if (!credential) return SEC_E_INVALID_HANDLE;
    const SECURITY_STATUS status = TheMechanism().FreeCredentials(static_cast<uint32_t>(credential->dwLower));
    *credential = {};
    return status;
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

void RegisterMechanismSecur32() {
    // The flag is set before the entry is published, so any package query made through the
    // published table sees its final value.
    g_available = Mechanism::Available();
    RegisterLibrary("Secur32.dll", {{"InitSecurityInterfaceA", reinterpret_cast<FARPROC>(&InitSecurityInterface)}});
}

}  // namespace auth::helper
