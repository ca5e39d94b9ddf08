#pragma once
// The provider of the "NTLM" package inside a helper process: the function table over the mechanism
// itself, for the handshake of the check to run against.

namespace auth::helper {

// Makes the provider loadable as "Secur32.dll" in this process; loads the mechanism first, so the
// first check need not wait for that.
void RegisterMechanismSecur32();

}  // namespace auth::helper
