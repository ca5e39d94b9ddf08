// The check plays the client with the given identity and the server with the process's own
// credentials; the provider's verdict on the client's last token is the answer.
#include "access/SSPIValidatePassword.h"

#include <cstdint>
#include <forward_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/auth/Library.h"
#include "platform/auth/Sspi.h"

using namespace auth;

namespace {

// NewConversation stays 1 until a step succeeds and selects the first-call form of each step. The
// Have flags record which handles exist, so FreeAuthSequence releases only those.
struct AuthSequence {
    int32_t NewConversation = 1;
    CredHandle hcred;
    int32_t HaveCredHandle = 0;
    int32_t HaveCtxtHandle = 0;
    CtxtHandle hctxt;
};

struct SeqEntry {
    uint32_t Key;
    std::unique_ptr<AuthSequence> Sequence;
};

// The sequences of one call: key 0 the client side, key 1 the server side.
using SeqList = std::forward_list<SeqEntry>;

constexpr uint32_t ClientKey = 0;
constexpr uint32_t ServerKey = 1;

struct PackageUnusable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns null when the key is absent, and each Gen function then fails.
AuthSequence* FindSeqEntry(SeqList& list, uint32_t key) {
    for (SeqEntry& e : list)
        if (e.Key == key) return e.Sequence.get();
    return nullptr;
}

// The pointer is moved into the entry before push_front. On a failed allocation the entry's
// destruction frees the sequence, and the caller's pointer is already empty.
bool AddSeqEntry(SeqList& list, uint32_t key, std::unique_ptr<AuthSequence>& sequence) {
    try {
        list.push_front(SeqEntry{key, std::move(sequence)});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::unique_ptr<AuthSequence> RemoveSeqEntry(SeqList& list, uint32_t key) {
    // before trails it by one node, because a forward list can only erase the node after a given
    // one.
    for (auto before = list.before_begin(), it = list.begin(); it != list.end(); before = it++) {
        if (it->Key != key) continue;
        std::unique_ptr<AuthSequence> sequence = std::move(it->Sequence);
        list.erase_after(before);
        return sequence;
    }
    return nullptr;
}

bool NewAuthSequence(SeqList& list, uint32_t key) {
    // The nothrow new turns a lack of memory into false instead of an exception.
    std::unique_ptr<AuthSequence> sequence(new (std::nothrow) AuthSequence);
    return sequence && AddSeqEntry(list, key, sequence);
}

bool FreeAuthSequence(SeqList& list, const SecurityFunctionTableA* table, uint32_t key) {
    std::unique_ptr<AuthSequence> sequence = RemoveSeqEntry(list, key);
    if (!sequence) return false;
    // The context is deleted before the credentials it was built on.
    if (sequence->HaveCtxtHandle) table->DeleteSecurityContext(&sequence->hctxt);
    if (sequence->HaveCredHandle) table->FreeCredentialsHandle(&sequence->hcred);
    return true;
}

// 0 when the library cannot be loaded; raises when it loads but is unusable (released first).
HMODULE LoadSecurityPackage(uint32_t& maxToken, SecurityFunctionTableA*& table) {
    // The library is loaded for each check, and the caller frees it after the handshake.
    HMODULE library = LoadLibraryA("Secur32.dll");
    if (!library) return nullptr;
    try {
        auto init = reinterpret_cast<INIT_SECURITY_INTERFACE_A>(GetProcAddress(library, "InitSecurityInterfaceA"));
        if (!init) throw PackageUnusable("InitSecurityInterfaceA");
        SecurityFunctionTableA* functions = init();
        if (!functions) throw PackageUnusable("function table");
        SecPkgInfoA* info = nullptr;
        if (functions->QuerySecurityPackageInfoA("NTLM", &info) < 0 || !info)
            throw PackageUnusable("NTLM");
        // cbMaxToken sizes both token buffers. info is returned to the provider once the value is
        // copied.
        maxToken = info->cbMaxToken;
        table = functions;
        functions->FreeContextBuffer(info);
    } catch (...) {
        FreeLibrary(library);
        // Rethrown after the release, so a caller catching it has no library handle to free.
        throw;
    }
    return library;
}

// The descriptor points at buffer, so buffer must outlive every use of it; both callers keep the
// pair as locals for the whole step.
SecBufferDesc TokenDescriptor(SecBuffer& buffer, void* data, uint32_t length) {
    buffer = SecBuffer{length, SECBUFFER_TOKEN, data};
    return SecBufferDesc{SECBUFFER_VERSION, 1, &buffer};
}

// outLength carries the output buffer's capacity in and the token's size out.
bool GenClientContext(SeqList& list, const SecurityFunctionTableA* table, uint32_t key,
                      SEC_WINNT_AUTH_IDENTITY_A* identity, unsigned char* in, uint32_t inLength,
                      unsigned char* out, uint32_t& outLength, bool& done) {
    AuthSequence* seq = FindSeqEntry(list, key);
    if (!seq) return false;
    try {
        TimeStamp expiry;
        // The first call builds outbound credentials from the given identity; later calls reuse
        // them and the context.
        if (seq->NewConversation) {
            if (table->AcquireCredentialsHandleA(nullptr, "NTLM", SECPKG_CRED_OUTBOUND, nullptr, identity,
                                                 nullptr, nullptr, &seq->hcred, &expiry) < 0)
                return false;
            seq->HaveCredHandle = 1;
        }
        SecBuffer outBuffer, inBuffer;
        SecBufferDesc outDesc = TokenDescriptor(outBuffer, out, outLength);
        SecBufferDesc inDesc = TokenDescriptor(inBuffer, in, inLength);
        uint32_t attributes = 0;
        // The first call passes no input token; later calls pass in the server's last token.
        SECURITY_STATUS status = table->InitializeSecurityContextA(
            &seq->hcred, seq->NewConversation ? nullptr : &seq->hctxt, "AuthSamp", 0, 0,
            SECURITY_NATIVE_DREP, seq->NewConversation ? nullptr : &inDesc, 0, &seq->hctxt, &outDesc,
            &attributes, &expiry);
        if (status < 0) return false;
        seq->HaveCtxtHandle = 1;
        if (status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE) {
            // On the client a missing CompleteAuthToken is passed over, while the server side
            // treats it as failure.
            if (table->CompleteAuthToken) {
                status = table->CompleteAuthToken(&seq->hctxt, &outDesc);
                if (status < 0) return false;
            }
        }
        outLength = outBuffer.cbBuffer;
        seq->NewConversation = 0;
        // done is set only on success, and SSPILogon never reads it.
        done = status != SEC_I_CONTINUE_NEEDED && status != SEC_I_COMPLETE_AND_CONTINUE;
        return true;
    } catch (...) {
        return false;
    }
}

bool GenServerContext(SeqList& list, const SecurityFunctionTableA* table, uint32_t key, unsigned char* in,
                      uint32_t inLength, unsigned char* out, uint32_t& outLength, bool& done) {
    AuthSequence* seq = FindSeqEntry(list, key);
    if (!seq) return false;
    try {
        TimeStamp expiry;
        if (seq->NewConversation) {
            // Inbound credentials of the process itself, with no identity: the server side judges
            // the client with the process's own account.
            if (table->AcquireCredentialsHandleA(nullptr, "NTLM", SECPKG_CRED_INBOUND, nullptr, nullptr,
                                                 nullptr, nullptr, &seq->hcred, &expiry) < 0)
                return false;
            seq->HaveCredHandle = 1;
        }
        SecBuffer outBuffer, inBuffer;
        SecBufferDesc outDesc = TokenDescriptor(outBuffer, out, outLength);
        SecBufferDesc inDesc = TokenDescriptor(inBuffer, in, inLength);
        uint32_t attributes = 0;
        // The server always reads an input token, the client's latest.
        SECURITY_STATUS status = table->AcceptSecurityContext(
            &seq->hcred, seq->NewConversation ? nullptr : &seq->hctxt, &inDesc, 0, SECURITY_NATIVE_DREP,
            &seq->hctxt, &outDesc, &attributes, &expiry);
        if (status < 0) return false;
        seq->HaveCtxtHandle = 1;
        if (status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE) {
            if (!table->CompleteAuthToken) return false;
            status = table->CompleteAuthToken(&seq->hctxt, &outDesc);
            if (status < 0) return false;
        }
        outLength = outBuffer.cbBuffer;
        seq->NewConversation = 0;
        done = status != SEC_I_CONTINUE_NEEDED && status != SEC_I_COMPLETE_AND_CONTINUE;
        return true;
    } catch (...) {
        return false;
    }
}

// An empty part stays a null pointer with length 0.
void SetIdentityPart(const std::string& value, const unsigned char*& text, uint32_t& length) {
    // The identity points into value's storage, so the strings must outlive every use of the
    // identity.
    text = value.empty() ? nullptr : reinterpret_cast<const unsigned char*>(value.data());
    length = static_cast<uint32_t>(value.size());
}

SEC_WINNT_AUTH_IDENTITY_A Identity(const std::string& domain, const std::string& user, const std::string& password) {
    SEC_WINNT_AUTH_IDENTITY_A identity{};
    SetIdentityPart(user, identity.User, identity.UserLength);
    SetIdentityPart(domain, identity.Domain, identity.DomainLength);
    SetIdentityPart(password, identity.Password, identity.PasswordLength);
    // The parts are given as narrow-character text, matching the A functions used.
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
    return identity;
}

// A provider that runs the whole handshake out of the process (the real one, in its helper
// processes, where this same handshake runs against the mechanism) answers the check in one request.
// False when the registered provider takes no whole checks; raises when it could not run the check.
bool CheckedWhole(const std::string& domain, const std::string& user, const std::string& password, bool& accepted) {
    HMODULE library = LoadLibraryA("Secur32.dll");
    if (!library) return false;
    auto check = reinterpret_cast<CHECK_CREDENTIALS_FN_A>(GetProcAddress(library, "CheckCredentialsA"));
    SECURITY_STATUS status = SEC_E_INTERNAL_ERROR;
    if (check) {
        const SEC_WINNT_AUTH_IDENTITY_A identity = Identity(domain, user, password);
        try {
            status = check(&identity);
        } catch (...) {
            status = SEC_E_INTERNAL_ERROR;
        }
    }
    FreeLibrary(library);
    // The one status meaning the check could not run becomes CredentialCheckNotRun, raised after
    // the library is freed.
    if (status == SEC_E_NO_AUTHENTICATING_AUTHORITY) throw CredentialCheckNotRun();
    // If the check itself threw, it counts as a refusal, not a missing check: accepted is false
    // and true is returned. Only a missing CheckCredentialsA lets SSPILogon fall back to the local
    // handshake.
    accepted = status >= 0;
    return check != nullptr;
}

}  // namespace

bool SSPILogon(const std::string& domain, const std::string& user, const std::string& password) {
    // When a whole-check provider answers, its verdict is final; the local handshake below runs
    // only without one.
    if (bool accepted = false; CheckedWhole(domain, user, password, accepted)) return accepted;
    bool result = false;
    SeqList list;
    bool haveClient = false, haveServer = false;
    HMODULE library = nullptr;
    SecurityFunctionTableA* table = nullptr;
    std::vector<unsigned char> clientBuf, serverBuf;
    try {
        haveClient = NewAuthSequence(list, ClientKey);
        haveServer = NewAuthSequence(list, ServerKey);
        uint32_t maxToken = 0;
        library = LoadSecurityPackage(maxToken, table);
        // A failed allocation or a library that did not load skips the handshake and leaves result
        // false.
        if (haveClient && haveServer && library) {
            clientBuf.resize(maxToken);
            serverBuf.resize(maxToken);
            SEC_WINNT_AUTH_IDENTITY_A identity = Identity(domain, user, password);

            // Always these four steps; the done flags are not consulted.
            bool done = false;
            uint32_t clientLen = 0, serverLen = 0;
            auto client = [&](unsigned char* in, uint32_t inLength) {
                // Reset to the capacity before each step, because the previous step wrote its
                // token size here.
                clientLen = maxToken;
                return GenClientContext(list, table, ClientKey, &identity, in, inLength, clientBuf.data(),
                                        clientLen, done);
            };
            auto server = [&] {
                // The server is always handed clientBuf with clientLen, which is the client's most
                // recent token.
                serverLen = maxToken;
                return GenServerContext(list, table, ServerKey, clientBuf.data(), clientLen, serverBuf.data(),
                                        serverLen, done);
            };
            // Negotiate, challenge, authenticate, verdict: each step reads the other side's last
            // token, and && stops at the first failure.
            result = client(nullptr, 0) && server() && client(serverBuf.data(), serverLen) && server();
        }
    } catch (...) {
        result = false;
    }
    // Handles go back to the provider before the library does.
    try {
        // table is null only when the library did not load. Then no step ran and no Have flag is
        // set, so FreeAuthSequence never uses it.
        if (haveClient) FreeAuthSequence(list, table, ClientKey);
    } catch (...) {
        result = false;
    }
    try {
        if (haveServer) FreeAuthSequence(list, table, ServerKey);
    } catch (...) {
        result = false;
    }
    // The library goes last because the handles freed above belong to it.
    if (library) FreeLibrary(library);
    return result;
}
