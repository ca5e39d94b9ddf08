/*
 * Runs the mechanism through GSSAPI inside the helper and keeps its credentials and contexts in
 * two maps. The numbers for both maps come from one counter, so the program's handles carry only
 * numbers. Acquire adds a credential. Initialize and Accept look up a credential and pass the
 * caller's token through Step, which finds or creates the context, runs one GSSAPI call, applies
 * the output capacity and stores the context. DeleteContext and FreeCredentials release one entry,
 * the destructor releases all that remain, and ToStatus turns every GSSAPI major status into a
 * provider status.
 */
#include "platform/auth/helper/Mechanism.h"

#include <gssapi/gssapi_ext.h>

#include <cstring>

#include "platform/auth/Sspi.h"

namespace auth::helper {
namespace {

// The mechanism's identifier, plus a set that holds only it, so that acquired credentials are
// limited to this one mechanism.
gss_OID_desc g_ntlmssp = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};
gss_OID_set_desc g_ntlmsspOnly = {1, &g_ntlmssp};

constexpr SECURITY_STATUS SEC_E_TARGET_UNKNOWN = int32_t(0x80090303u);

SECURITY_STATUS ToStatus(OM_uint32 major) {
    // A non-error status with the continue bit set asks for another round trip; any other
    // non-error status means the step is finished.
    if (!GSS_ERROR(major)) return major & GSS_S_CONTINUE_NEEDED ? SEC_I_CONTINUE_NEEDED : SEC_E_OK;
    switch (GSS_ROUTINE_ERROR(major)) {
        case GSS_S_DEFECTIVE_TOKEN: return SEC_E_INVALID_TOKEN;
        case GSS_S_NO_CRED:
        case GSS_S_DEFECTIVE_CREDENTIAL:
        case GSS_S_CREDENTIALS_EXPIRED: return SEC_E_NO_CREDENTIALS;
        case GSS_S_BAD_MECH: return SEC_E_SECPKG_NOT_FOUND;
        // Every routine error not listed above, including a bad name or a general failure, reads
        // as a denied logon.
        default: return SEC_E_LOGON_DENIED;
    }
}

OM_uint32 AcquireFor(OM_uint32& minor, uint32_t use, const std::optional<Identity>& identity, gss_cred_id_t& cred) {
    // Outbound asks for an initiating credential; every other use gets an accepting one.
    const gss_cred_usage_t usage = use == SECPKG_CRED_OUTBOUND ? GSS_C_INITIATE : GSS_C_ACCEPT;
    if (!identity)
        return gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &g_ntlmsspOnly, usage, &cred, nullptr,
                                nullptr);
    // Domain "CORP" with user "ann" gives CORP\ann, while an empty domain leaves just the user
    // name.
    std::string account = identity->domain.empty() ? identity->user : identity->domain + "\\" + identity->user;
    gss_buffer_desc nameText{account.size(), account.data()};
    gss_name_t name = GSS_C_NO_NAME;
    OM_uint32 major = gss_import_name(&minor, &nameText, GSS_C_NT_USER_NAME, &name);
    if (GSS_ERROR(major)) return major;
    // The password is copied because the buffer wants writable data; an empty password is passed
    // as a null pointer.
    std::string password = identity->password;
    gss_buffer_desc passwordText{password.size(), password.empty() ? nullptr : password.data()};
    major = gss_acquire_cred_with_password(&minor, name, &passwordText, GSS_C_INDEFINITE, &g_ntlmsspOnly, usage,
                                           &cred, nullptr, nullptr);
    OM_uint32 ignored;
    gss_release_name(&ignored, &name);
    return major;
}

// Hands the mechanism's token over when the caller's buffer takes it, and releases it.
SECURITY_STATUS PutOutputToken(gss_buffer_desc& token, Capacity capacity, std::string& output) {
    OM_uint32 minor;
    SECURITY_STATUS status = SEC_E_OK;
    // No output buffer fails even when the token is empty, and a token longer than the capacity is
    // not copied; in every case the token is released afterwards.
    if (!capacity)
        status = SEC_E_INTERNAL_ERROR;
    else if (token.length > *capacity)
        status = SEC_E_BUFFER_TOO_SMALL;
    else
        output.assign(static_cast<const char*>(token.value), token.length);
    gss_release_buffer(&minor, &token);
    return status;
}

gss_buffer_desc InputToken(const std::string& input) {
    return {input.size(), input.empty() ? nullptr : const_cast<char*>(input.data())};
}

}  // namespace

Mechanism::~Mechanism() {
    OM_uint32 minor;
    for (auto& [number, ctx] : m_contexts) gss_delete_sec_context(&minor, &ctx, GSS_C_NO_BUFFER);
    for (auto& [number, cred] : m_credentials) gss_release_cred(&minor, &cred);
}

bool Mechanism::Available() {
    OM_uint32 minor;
    gss_OID_set mechs = GSS_C_NO_OID_SET;
    if (GSS_ERROR(gss_indicate_mechs(&minor, &mechs))) return false;
    int present = 0;
    gss_test_oid_set_member(&minor, &g_ntlmssp, mechs, &present);
    gss_release_oid_set(&minor, &mechs);
    return present != 0;
}

int32_t Mechanism::Acquire(uint32_t use, const std::optional<Identity>& identity, uint32_t& credential) {
    OM_uint32 minor;
    gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
    const OM_uint32 major = AcquireFor(minor, use, identity, cred);
    if (GSS_ERROR(major)) return ToStatus(major);
    // Credentials and contexts draw on the same counter, which starts at 1, so 0 is never a valid
    // number.
    credential = m_next++;
    m_credentials[credential] = cred;
    return SEC_E_OK;
}

// One context step of either side. A context made by a failed first step is not kept.
template <typename Call>
int32_t Mechanism::Step(uint32_t& context, Capacity capacity, std::string& output, Call call) {
    gss_ctx_id_t ctx = GSS_C_NO_CONTEXT;
    if (context) {
        auto it = m_contexts.find(context);
        if (it == m_contexts.end()) return SEC_E_INVALID_HANDLE;
        ctx = it->second;
    }
    gss_buffer_desc token{0, nullptr};
    SECURITY_STATUS status = ToStatus(call(ctx, token));
    const SECURITY_STATUS written = PutOutputToken(token, capacity, output);
    // A step that succeeded still fails when its token could not be handed over.
    if (status >= 0 && written < 0) status = written;
    if (context) {
        // A later step stores the handle back even on failure, because the GSSAPI call takes the
        // context by reference and may have replaced it.
        m_contexts[context] = ctx;
        return status;
    }
    if (status < 0) {
        OM_uint32 minor;
        // A failed first step may still have made a context, so that context is deleted and no
        // number is left referring to it.
        if (ctx != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &ctx, GSS_C_NO_BUFFER);
        return status;
    }
    context = m_next++;
    m_contexts[context] = ctx;
    return status;
}

int32_t Mechanism::Initialize(uint32_t credential, uint32_t& context, const std::string& target,
                              const std::string& input, Capacity capacity, std::string& output) {
    auto held = m_credentials.find(credential);
    if (held == m_credentials.end()) return SEC_E_INVALID_HANDLE;
    // The target is imported as a host-based service name, which takes the form service@host.
    if (target.empty()) return SEC_E_TARGET_UNKNOWN;
    OM_uint32 minor;
    gss_buffer_desc targetText{target.size(), const_cast<char*>(target.data())};
    gss_name_t name = GSS_C_NO_NAME;
    if (GSS_ERROR(gss_import_name(&minor, &targetText, GSS_C_NT_HOSTBASED_SERVICE, &name)))
        return SEC_E_TARGET_UNKNOWN;
    gss_buffer_desc in = InputToken(input);
    const int32_t status = Step(context, capacity, output, [&](gss_ctx_id_t& ctx, gss_buffer_desc& out) {
        return gss_init_sec_context(&minor, held->second, &ctx, name, &g_ntlmssp, 0, 0, GSS_C_NO_CHANNEL_BINDINGS,
                                    &in, nullptr, &out, nullptr, nullptr);
    });
    // The imported target name is released after the step, whatever the step returned.
    gss_release_name(&minor, &name);
    return status;
}

int32_t Mechanism::Accept(uint32_t credential, uint32_t& context, const std::string& input, Capacity capacity,
                          std::string& output) {
    auto held = m_credentials.find(credential);
    if (held == m_credentials.end()) return SEC_E_INVALID_HANDLE;
    gss_buffer_desc in = InputToken(input);
    return Step(context, capacity, output, [&](gss_ctx_id_t& ctx, gss_buffer_desc& out) {
        OM_uint32 minor;
        return gss_accept_sec_context(&minor, &ctx, held->second, &in, GSS_C_NO_CHANNEL_BINDINGS, nullptr, nullptr,
                                      &out, nullptr, nullptr, nullptr);
    });
}

int32_t Mechanism::DeleteContext(uint32_t context) {
    auto it = m_contexts.find(context);
    if (it == m_contexts.end()) return SEC_E_INVALID_HANDLE;
    OM_uint32 minor;
    if (it->second != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &it->second, GSS_C_NO_BUFFER);
    m_contexts.erase(it);
    return SEC_E_OK;
}

int32_t Mechanism::FreeCredentials(uint32_t credential) {
    auto it = m_credentials.find(credential);
    if (it == m_credentials.end()) return SEC_E_INVALID_HANDLE;
    OM_uint32 minor;
    if (it->second != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &it->second);
    m_credentials.erase(it);
    return SEC_E_OK;
}

}  // namespace auth::helper
