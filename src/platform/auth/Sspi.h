#pragma once
// The security support provider interface as the credential check uses it: handles, token buffers,
// the ANSI identity record, package information and the provider's function table. A provider is an
// in-process library (see Library.h) whose entry "InitSecurityInterfaceA" hands out the table, or
// whose entry "CheckCredentialsA" takes whole checks.
#include <cstdint>

namespace auth {

using SECURITY_STATUS = int32_t;  // negative is a failure

constexpr SECURITY_STATUS SEC_E_OK = 0;
constexpr SECURITY_STATUS SEC_I_CONTINUE_NEEDED = 0x00090312;
constexpr SECURITY_STATUS SEC_I_COMPLETE_NEEDED = 0x00090313;
constexpr SECURITY_STATUS SEC_I_COMPLETE_AND_CONTINUE = 0x00090314;
constexpr SECURITY_STATUS SEC_E_INSUFFICIENT_MEMORY = int32_t(0x80090300u);
constexpr SECURITY_STATUS SEC_E_INVALID_HANDLE = int32_t(0x80090301u);
constexpr SECURITY_STATUS SEC_E_INTERNAL_ERROR = int32_t(0x80090304u);
constexpr SECURITY_STATUS SEC_E_SECPKG_NOT_FOUND = int32_t(0x80090305u);
constexpr SECURITY_STATUS SEC_E_INVALID_TOKEN = int32_t(0x80090308u);
constexpr SECURITY_STATUS SEC_E_LOGON_DENIED = int32_t(0x8009030Cu);
constexpr SECURITY_STATUS SEC_E_NO_CREDENTIALS = int32_t(0x8009030Eu);
constexpr SECURITY_STATUS SEC_E_NO_AUTHENTICATING_AUTHORITY = int32_t(0x80090311u);
constexpr SECURITY_STATUS SEC_E_BUFFER_TOO_SMALL = int32_t(0x80090321u);

constexpr uint32_t SECPKG_CRED_INBOUND = 1;
constexpr uint32_t SECPKG_CRED_OUTBOUND = 2;
constexpr uint32_t SECURITY_NATIVE_DREP = 0x10;
constexpr uint32_t SECBUFFER_VERSION = 0;
constexpr uint32_t SECBUFFER_TOKEN = 2;
constexpr uint32_t SEC_WINNT_AUTH_IDENTITY_ANSI = 1;

// Two pointer-sized words whose meaning belongs to the provider.
struct SecHandle {
    uintptr_t dwLower = 0;
    uintptr_t dwUpper = 0;
};
using CredHandle = SecHandle;
using CtxtHandle = SecHandle;

struct TimeStamp {
    uint32_t LowPart = 0;
    int32_t HighPart = 0;
};

struct SecBuffer {
    uint32_t cbBuffer;  // length; the provider sets it to what it wrote
    uint32_t BufferType;
    void* pvBuffer;
};

struct SecBufferDesc {
    uint32_t ulVersion;
    uint32_t cBuffers;
    SecBuffer* pBuffers;
};

// Refers to the caller's characters; an absent part is a null pointer with length 0.
struct SEC_WINNT_AUTH_IDENTITY_A {
    const unsigned char* User;
    uint32_t UserLength;
    const unsigned char* Domain;
    uint32_t DomainLength;
    const unsigned char* Password;
    uint32_t PasswordLength;
    uint32_t Flags;
};

struct SecPkgInfoA {
    uint32_t fCapabilities;
    uint16_t wVersion;
    uint16_t wRPCID;
    uint32_t cbMaxToken;
    const char* Name;
    const char* Comment;
};

using QUERY_SECURITY_PACKAGE_INFO_FN_A = SECURITY_STATUS (*)(const char* packageName, SecPkgInfoA** info);
using FREE_CONTEXT_BUFFER_FN = SECURITY_STATUS (*)(void* buffer);
using ACQUIRE_CREDENTIALS_HANDLE_FN_A = SECURITY_STATUS (*)(
    const char* principal, const char* package, uint32_t credentialUse, void* logonId, void* authData,
    void* getKeyFn, void* getKeyArgument, CredHandle* credential, TimeStamp* expiry);
using INITIALIZE_SECURITY_CONTEXT_FN_A = SECURITY_STATUS (*)(
    CredHandle* credential, CtxtHandle* context, const char* targetName, uint32_t contextReq,
    uint32_t reserved1, uint32_t targetDataRep, SecBufferDesc* input, uint32_t reserved2,
    CtxtHandle* newContext, SecBufferDesc* output, uint32_t* contextAttr, TimeStamp* expiry);
using ACCEPT_SECURITY_CONTEXT_FN = SECURITY_STATUS (*)(
    CredHandle* credential, CtxtHandle* context, SecBufferDesc* input, uint32_t contextReq,
    uint32_t targetDataRep, CtxtHandle* newContext, SecBufferDesc* output, uint32_t* contextAttr,
    TimeStamp* expiry);
using COMPLETE_AUTH_TOKEN_FN = SECURITY_STATUS (*)(CtxtHandle* context, SecBufferDesc* token);
using DELETE_SECURITY_CONTEXT_FN = SECURITY_STATUS (*)(CtxtHandle* context);
using FREE_CREDENTIALS_HANDLE_FN = SECURITY_STATUS (*)(CredHandle* credential);

// The provider's ANSI function table. CompleteAuthToken may be null.
struct SecurityFunctionTableA {
    uint32_t dwVersion;
    QUERY_SECURITY_PACKAGE_INFO_FN_A QuerySecurityPackageInfoA;
    FREE_CONTEXT_BUFFER_FN FreeContextBuffer;
    ACQUIRE_CREDENTIALS_HANDLE_FN_A AcquireCredentialsHandleA;
    INITIALIZE_SECURITY_CONTEXT_FN_A InitializeSecurityContextA;
    ACCEPT_SECURITY_CONTEXT_FN AcceptSecurityContext;
    COMPLETE_AUTH_TOKEN_FN CompleteAuthToken;
    DELETE_SECURITY_CONTEXT_FN DeleteSecurityContext;
    FREE_CREDENTIALS_HANDLE_FN FreeCredentialsHandle;
};

using INIT_SECURITY_INTERFACE_A = SecurityFunctionTableA* (*)();

// A provider that runs whole handshakes out of the process exports this as "CheckCredentialsA": the
// answer of the handshake with this identity, SEC_E_OK when it succeeded, SEC_E_NO_AUTHENTICATING_AUTHORITY
// when it could not run the handshake at all.
using CHECK_CREDENTIALS_FN_A = SECURITY_STATUS (*)(const SEC_WINNT_AUTH_IDENTITY_A* identity);

}  // namespace auth
