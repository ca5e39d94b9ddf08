#pragma once
// Domain logins for a bench's server: the domain "CORP" is checked over NTLM against a user file in the
// program folder holding alice with the password "Secret1", who has level 3. The access type is the
// caller's to set.
#include <stdlib.h>

#include <string>

#include "access/AccessControl.h"
#include "platform/auth/NtlmProvider.h"
#include "platform/os/Os.h"

namespace bench {

inline void UseDomainLogins(const std::string& folder) {
    os::WriteFileAtomic(folder + "/ntlm-users", "CORP:alice:Secret1\n");
    ::setenv("NTLM_USER_FILE", (folder + "/ntlm-users").c_str(), 1);
    auth::RegisterSecur32();
    AccessControl::SetWinAuthDomain("CORP");
    AccessControl::SetWinAuthUsers(3, "alice\r\n");
}

}  // namespace bench
