#pragma once
// The security provider of the "NTLM" package. It takes whole checks: each runs as one request to one
// of the program's helper processes (see HelperPool.h), which runs the handshake against the mechanism
// (GSSAPI with NTLMSSP). The accepting side verifies credentials against the system's domain services
// (winbind), or against the file of DOMAIN:user:password lines that NTLM_USER_FILE names.

namespace auth {

// Makes the provider loadable as "Secur32.dll". Called once at program start; helpers started
// afterwards take the environment of that moment.
void RegisterSecur32();

// Whether the helper executable is there to be run; when it is not, standard error names it and says why.
// A check that finds it unable to run says the same and answers SEC_E_NO_AUTHENTICATING_AUTHORITY.
bool HelperRunnable();

}  // namespace auth
