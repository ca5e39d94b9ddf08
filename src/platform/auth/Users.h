#pragma once
// The domain's user accounts as the network management interface reports them, over NSS: the
// accounts of this computer (and whatever NSS adds from a directory) answer for this computer's
// names; no other server is reachable.
#include <cstdint>
#include <string>
#include <vector>

namespace auth {

using NET_API_STATUS = uint32_t;
constexpr NET_API_STATUS NERR_Success = 0;
constexpr NET_API_STATUS ERROR_BAD_NETPATH = 53;
constexpr NET_API_STATUS ERROR_INVALID_PARAMETER = 87;
constexpr NET_API_STATUS ERROR_INVALID_LEVEL = 124;

constexpr uint32_t FILTER_NORMAL_ACCOUNT = 2;

// Level 10 record; the texts are Windows-1251.
struct USER_INFO_10 {
    std::string usri10_name;
    std::string usri10_comment;
    std::string usri10_usr_comment;
    std::string usri10_full_name;
};

// Level 10, normal accounts only, always the whole list in one answer (the buffer frees itself).
// The server name may be empty, ".", "localhost" or this computer's name, in any letter case;
// any other name answers ERROR_BAD_NETPATH. A normal account is one with a user id from 1000 on
// (not the overflow id 65534) and a login shell: a shell that is set and is neither nologin nor
// false.
NET_API_STATUS NetUserEnum(const std::string& servername, uint32_t level, uint32_t filter,
                           std::vector<USER_INFO_10>& buffer, uint32_t& entriesread, uint32_t& totalentries);

// Tests: the accounts come from this file in passwd format instead of NSS; empty restores NSS.
void SetUserDatabaseSeam(const std::string& passwdFile);

}  // namespace auth
