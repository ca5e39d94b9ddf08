#pragma once
// A fake "Secur32.dll" for the credential check: a four-step handshake whose last server step
// verifies the credentials carried in the client's token against a list, with switches for every
// failure the check must survive, and counters of what is still held.
#include <optional>
#include <string>
#include <vector>

#include "platform/auth/Sspi.h"

namespace fake {

struct Secur32Options {
    bool initEntry = true;          // the library exports InitSecurityInterfaceA
    bool nullTable = false;         // ... which hands out no table
    bool packageMissing = false;    // QuerySecurityPackageInfoA fails for "NTLM"
    bool completeAuthToken = true;  // the table has CompleteAuthToken
    auth::SECURITY_STATUS completeStatus = auth::SEC_E_OK;  // what CompleteAuthToken answers
    int failAcquire = 0;            // 1 client, 2 server: AcquireCredentialsHandleA fails
    int failStep = 0;               // 1..4: that context call answers a failure
    int throwStep = 0;              // 1..4: that context call raises
    int completeStep = 0;           // 1..4: that context call asks for completion
    int finishedStep = 0;           // 1..4: that context call says the side is finished
};

struct SeenIdentity {
    std::string user, domain, password;
    bool userNull, domainNull, passwordNull;
};

class Secur32 {
public:
    // Registers the fake under "Secur32.dll" and clears every counter.
    static void Install(const Secur32Options& options = {});
    static void Remove();
    static void Accept(const std::string& domain, const std::string& user, const std::string& password);

    static int LiveCredentials();
    static int LiveContexts();
    static int ContextCalls();
    static int AcquireCalls();
    static int CompleteCalls();
    // A handle was released after the library's last reference was.
    static bool ReleasedAfterLibrary();
    static std::vector<SeenIdentity> Identities();
};

}  // namespace fake
