#pragma once
// The security provider of the "NTLM" package. The mechanism (GSSAPI with NTLMSSP) runs in helper
// processes of the program (see HelperPool.h); the handles of the table refer to what a helper keeps.
// The accepting side verifies credentials against the system's domain services (winbind), or against
// the file of DOMAIN:user:password lines that NTLM_USER_FILE names.

namespace auth {

// Makes the provider loadable as "Secur32.dll". Called once at program start; helpers started
// afterwards take the environment of that moment.
void RegisterSecur32();

}  // namespace auth
