/*
 * Fakes a security provider library under the name "Secur32.dll" for the credential check. Install
 * resets all shared state and registers an InitSecurityInterfaceA entry that hands out a function
 * table. Through that table a client credential and context make steps 1 and 3 (Initialize) and a
 * server context makes steps 2 and 4 (Accept), passing NEGOTIATE, CHALLENGE and an AUTH token that
 * carries the client's domain, user and password. Step 4 looks that triple up in the list filled
 * by Accept. Every entry point and accessor works under one mutex. Counters record calls and
 * handles still held, and options inject a failure at a chosen step.
 */
#include "FakeSecur32.h"

#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>

#include "platform/auth/Library.h"

using namespace auth;

namespace fake {
namespace {

// Lives on the heap behind a CredHandle's dwLower until FreeCredentials deletes it. The identity
// parts stay empty when Acquire gets no auth data.
struct Credential {
    bool outbound;
    std::string domain, user, password;
};

// Lives on the heap behind a CtxtHandle's dwLower until DeleteContext deletes it.
struct Context {
    int calls = 0;
};

// Guards every global below. Each table entry and each Secur32 accessor takes it, so tests may
// read counters while a check runs on another thread.
std::mutex g_lock;
Secur32Options g_options;
// The domain, user and password triples registered through Secur32::Accept. Step 4 answers
// SEC_E_LOGON_DENIED for any other triple.
std::set<std::tuple<std::string, std::string, std::string>> g_accepted;
// The live counts rise when a handle is made and fall when it is released, so a nonzero count
// after a check means a handle is still held.
int g_liveCredentials = 0, g_liveContexts = 0, g_contextCalls = 0, g_acquireCalls = 0, g_completeCalls = 0;
bool g_releasedAfterLibrary = false;
std::vector<SeenIdentity> g_identities;

// A null pointer gives an empty string whatever the length. Otherwise exactly `length` bytes are
// taken, so no terminator is needed.
std::string Part(const unsigned char* text, uint32_t length) {
    return text ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
}

// Runs after each handle release. If the library's reference count is already zero, it flags that
// the release came after the library was let go.
void NoteRelease() {
    if (LibraryReferences("Secur32.dll") == 0) g_releasedAfterLibrary = true;
}

// Only the first buffer is used. Its cbBuffer is the capacity on entry and the token length on
// return. For example, the 9-byte NEGOTIATE written into a 1024-byte buffer leaves cbBuffer at 9.
// A longer token writes nothing and answers SEC_E_BUFFER_TOO_SMALL.
SECURITY_STATUS WriteToken(SecBufferDesc* output, const std::string& token) {
    SecBuffer& b = output->pBuffers[0];
    if (token.size() > b.cbBuffer) return SEC_E_BUFFER_TOO_SMALL;
    std::memcpy(b.pvBuffer, token.data(), token.size());
    b.cbBuffer = static_cast<uint32_t>(token.size());
    return SEC_E_OK;
}

// A null descriptor reads as an empty token, which then fails every token comparison in steps 2
// and 4.
std::string ReadToken(const SecBufferDesc* input) {
    if (!input) return {};
    const SecBuffer& b = input->pBuffers[0];
    return std::string(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
}

// The status of context call `step` (1..4) that would otherwise answer `normal`.
SECURITY_STATUS StepStatus(int step, SECURITY_STATUS normal) {
    // The checks run in a fixed order: throw, then fail, then complete, then finished. A
    // completeStep of 1 turns SEC_I_CONTINUE_NEEDED into SEC_I_COMPLETE_AND_CONTINUE, and a
    // completeStep of 4 turns SEC_E_OK into SEC_I_COMPLETE_NEEDED.
    if (g_options.throwStep == step) throw std::runtime_error("provider fault");
    if (g_options.failStep == step) return SEC_E_INTERNAL_ERROR;
    if (g_options.completeStep == step)
        return normal == SEC_I_CONTINUE_NEEDED ? SEC_I_COMPLETE_AND_CONTINUE : SEC_I_COMPLETE_NEEDED;
    if (g_options.finishedStep == step) return SEC_E_OK;
    return normal;
}

// Only "NTLM" is found, unless packageMissing is set. The info is allocated with new, and
// FreeBuffer deletes it again as a SecPkgInfoA.
SECURITY_STATUS QueryInfo(const char* package, SecPkgInfoA** info) {
    std::lock_guard lock(g_lock);
    if (g_options.packageMissing || std::strcmp(package, "NTLM") != 0) return SEC_E_SECPKG_NOT_FOUND;
    *info = new SecPkgInfoA{0, 1, 10, 1024, "NTLM", "fake"};  // room for the longest accepted parts
    return SEC_E_OK;
}

SECURITY_STATUS FreeBuffer(void* buffer) {
    delete static_cast<SecPkgInfoA*>(buffer);
    return SEC_E_OK;
}

// Outbound use marks the client side. A failAcquire of 1 fails the client and 2 fails the server.
// The call is counted first, but a failure creates no live credential.
SECURITY_STATUS Acquire(const char*, const char*, uint32_t use, void*, void* authData, void*, void*,
                        CredHandle* credential, TimeStamp*) {
    std::lock_guard lock(g_lock);
    ++g_acquireCalls;
    const bool outbound = use == SECPKG_CRED_OUTBOUND;
    if (g_options.failAcquire == (outbound ? 1 : 2)) return SEC_E_NO_CREDENTIALS;
    auto* cred = new Credential{outbound, "", "", ""};
    // Without auth data the parts stay empty and no identity is recorded. With it, the record also
    // notes which of the three pointers were null.
    if (auto* id = static_cast<SEC_WINNT_AUTH_IDENTITY_A*>(authData)) {
        cred->domain = Part(id->Domain, id->DomainLength);
        cred->user = Part(id->User, id->UserLength);
        cred->password = Part(id->Password, id->PasswordLength);
        g_identities.push_back({cred->user, cred->domain, cred->password, id->User == nullptr,
                                id->Domain == nullptr, id->Password == nullptr});
    }
    credential->dwLower = reinterpret_cast<uintptr_t>(cred);
    ++g_liveCredentials;
    return SEC_E_OK;
}

// Reuses an existing context. Otherwise it writes a new one to newContext and counts it as live.
// Callers reach it only after StepStatus, so an injected failure or throw leaves no context
// behind.
Context* ContextFor(CtxtHandle* context, CtxtHandle* newContext) {
    if (context) return reinterpret_cast<Context*>(context->dwLower);
    auto* ctx = new Context;
    newContext->dwLower = reinterpret_cast<uintptr_t>(ctx);
    ++g_liveContexts;
    return ctx;
}

// The step is inferred from the context: without one this is step 1, with one it is step 3.
SECURITY_STATUS Initialize(CredHandle* credential, CtxtHandle* context, const char*, uint32_t, uint32_t, uint32_t,
                           SecBufferDesc* input, uint32_t, CtxtHandle* newContext, SecBufferDesc* output,
                           uint32_t*, TimeStamp*) {
    std::lock_guard lock(g_lock);
    ++g_contextCalls;
    auto* cred = reinterpret_cast<Credential*>(credential->dwLower);
    const int step = context ? 3 : 1;
    // Step 1 must have no input and step 3 must have input. A mismatch is refused before any
    // context is created.
    if ((step == 1) != (input == nullptr)) return SEC_E_INVALID_TOKEN;
    SECURITY_STATUS status = StepStatus(step, step == 1 ? SEC_I_CONTINUE_NEEDED : SEC_E_OK);
    // Negative statuses are failures and return before a context exists. Positive ones, such as
    // continue or complete, go on.
    if (status < 0) return status;
    Context* ctx = ContextFor(context, newContext);
    ++ctx->calls;
    if (step == 3 && ReadToken(input) != "CHALLENGE") return SEC_E_INVALID_TOKEN;
    // For the credential CORP/alice/Secret1 the step 3 token is "AUTHCORP\nalice\nSecret1", 22
    // bytes. A write failure overrides the step's status; otherwise the status from StepStatus is
    // returned, possibly an injected one.
    SECURITY_STATUS written = WriteToken(
        output, step == 1 ? std::string("NEGOTIATE")
                          : "AUTH" + cred->domain + '\n' + cred->user + '\n' + cred->password);
    return written < 0 ? written : status;
}

SECURITY_STATUS Accept(CredHandle*, CtxtHandle* context, SecBufferDesc* input, uint32_t, uint32_t,
                       CtxtHandle* newContext, SecBufferDesc* output, uint32_t*, TimeStamp*) {
    std::lock_guard lock(g_lock);
    ++g_contextCalls;
    // Without a context this is step 2, with one it is step 4.
    const int step = context ? 4 : 2;
    SECURITY_STATUS status = StepStatus(step, step == 2 ? SEC_I_CONTINUE_NEEDED : SEC_E_OK);
    if (status < 0) return status;
    Context* ctx = ContextFor(context, newContext);
    ++ctx->calls;
    const std::string token = ReadToken(input);
    if (step == 2) {
        if (token != "NEGOTIATE") return SEC_E_INVALID_TOKEN;
        SECURITY_STATUS written = WriteToken(output, "CHALLENGE");
        return written < 0 ? written : status;
    }
    // Drops "AUTH" and splits at the first two newlines. For "CORP\nalice\nSecret1", a is 4 and b
    // is 10, which gives domain "CORP", user "alice" and everything after b as the password. A
    // token with fewer than two newlines is invalid.
    if (token.rfind("AUTH", 0) != 0) return SEC_E_INVALID_TOKEN;
    const std::string body = token.substr(4);
    const size_t a = body.find('\n'), b = body.find('\n', a + 1);
    if (a == std::string::npos || b == std::string::npos) return SEC_E_INVALID_TOKEN;
    const auto who = std::make_tuple(body.substr(0, a), body.substr(a + 1, b - a - 1), body.substr(b + 1));
    // The final server step sends nothing back.
    output->pBuffers[0].cbBuffer = 0;
    // An injected complete or finished status reaches the caller only for an accepted triple.
    return g_accepted.contains(who) ? status : SEC_E_LOGON_DENIED;
}

// Counted on each call, and answers whatever the options set.
SECURITY_STATUS Complete(CtxtHandle*, SecBufferDesc*) {
    std::lock_guard lock(g_lock);
    ++g_completeCalls;
    return g_options.completeStatus;
}

SECURITY_STATUS DeleteContext(CtxtHandle* context) {
    std::lock_guard lock(g_lock);
    delete reinterpret_cast<Context*>(context->dwLower);
    --g_liveContexts;
    NoteRelease();
    return SEC_E_OK;
}

SECURITY_STATUS FreeCredentials(CredHandle* credential) {
    std::lock_guard lock(g_lock);
    delete reinterpret_cast<Credential*>(credential->dwLower);
    --g_liveCredentials;
    NoteRelease();
    return SEC_E_OK;
}

// The two tables differ only in the CompleteAuthToken slot, which is null in the second.
SecurityFunctionTableA g_table{1, QueryInfo, FreeBuffer, Acquire, Initialize, Accept, Complete,
                               DeleteContext, FreeCredentials};
SecurityFunctionTableA g_tableWithoutComplete{1, QueryInfo, FreeBuffer, Acquire, Initialize, Accept, nullptr,
                                              DeleteContext, FreeCredentials};

// With nullTable the entry hands out no table. Otherwise completeAuthToken picks which of the two
// tables is returned.
SecurityFunctionTableA* InitSecurityInterface() {
    std::lock_guard lock(g_lock);
    if (g_options.nullTable) return nullptr;
    return g_options.completeAuthToken ? &g_table : &g_tableWithoutComplete;
}

}  // namespace

// Resets the state under the lock and registers outside it. Triples must therefore be added with
// Accept after Install, since Install clears them.
void Secur32::Install(const Secur32Options& options) {
    {
        std::lock_guard lock(g_lock);
        g_options = options;
        g_accepted.clear();
        g_liveCredentials = g_liveContexts = g_contextCalls = g_acquireCalls = g_completeCalls = 0;
        g_releasedAfterLibrary = false;
        g_identities.clear();
    }
    std::map<std::string, FARPROC> entries;
    // With initEntry off, the library is registered with no entry points at all.
    if (options.initEntry) entries["InitSecurityInterfaceA"] = reinterpret_cast<FARPROC>(&InitSecurityInterface);
    RegisterLibrary("Secur32.dll", std::move(entries));
}

void Secur32::Remove() { UnregisterLibrary("Secur32.dll"); }

// The argument order matches the tuple that step 4 builds: domain, user, password.
void Secur32::Accept(const std::string& domain, const std::string& user, const std::string& password) {
    std::lock_guard lock(g_lock);
    g_accepted.emplace(domain, user, password);
}

int Secur32::LiveCredentials() {
    std::lock_guard lock(g_lock);
    return g_liveCredentials;
}
int Secur32::LiveContexts() {
    std::lock_guard lock(g_lock);
    return g_liveContexts;
}
int Secur32::ContextCalls() {
    std::lock_guard lock(g_lock);
    return g_contextCalls;
}
int Secur32::AcquireCalls() {
    std::lock_guard lock(g_lock);
    return g_acquireCalls;
}
int Secur32::CompleteCalls() {
    std::lock_guard lock(g_lock);
    return g_completeCalls;
}
bool Secur32::ReleasedAfterLibrary() {
    std::lock_guard lock(g_lock);
    return g_releasedAfterLibrary;
}
// Returns a copy taken under the lock.
std::vector<SeenIdentity> Secur32::Identities() {
    std::lock_guard lock(g_lock);
    return g_identities;
}

}  // namespace fake
