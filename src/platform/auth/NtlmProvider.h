#pragma once
// The security provider of the "NTLM" package, over GSSAPI with the NTLMSSP mechanism. The accepting
// side verifies credentials against the system's domain services (winbind), or against the file of
// DOMAIN:user:password lines that NTLM_USER_FILE names.

namespace auth {

// Makes the provider loadable as "Secur32.dll". Called once at program start.
void RegisterSecur32();

}  // namespace auth
