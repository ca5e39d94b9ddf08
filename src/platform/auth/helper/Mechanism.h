#pragma once
// The NTLMSSP mechanism over GSSAPI as the helper process runs it: credentials and contexts are kept
// here under numbers that the program holds in its handles. Statuses are those of the provider table.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <gssapi/gssapi.h>

namespace auth::helper {

struct Identity {
    std::string user, domain, password;
};

// The output buffer the program's caller offered: absent, or this many bytes.
using Capacity = std::optional<uint32_t>;

class Mechanism {
public:
    Mechanism() = default;
    Mechanism(const Mechanism&) = delete;
    Mechanism& operator=(const Mechanism&) = delete;
    ~Mechanism();

    static bool Available();

    // Outbound with an identity: the credentials of DOMAIN\user with the password; otherwise the
    // process's own.
    int32_t Acquire(uint32_t use, const std::optional<Identity>& identity, uint32_t& credential);
    // A context number of 0 starts a conversation; on success it is the conversation's number.
    int32_t Initialize(uint32_t credential, uint32_t& context, const std::string& target, const std::string& input,
                       Capacity capacity, std::string& output);
    int32_t Accept(uint32_t credential, uint32_t& context, const std::string& input, Capacity capacity,
                   std::string& output);
    int32_t DeleteContext(uint32_t context);
    int32_t FreeCredentials(uint32_t credential);

private:
    template <typename Call>
    int32_t Step(uint32_t& context, Capacity capacity, std::string& output, Call call);

    std::map<uint32_t, gss_cred_id_t> m_credentials;
    std::map<uint32_t, gss_ctx_id_t> m_contexts;
    uint32_t m_next = 1;
};

}  // namespace auth::helper
