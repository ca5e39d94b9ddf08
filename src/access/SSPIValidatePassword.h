#pragma once
// Domain credential check: a local handshake of the "NTLM" package, both sides driven from this process.
// The real provider takes the check whole to a helper process, which runs this handshake against the
// mechanism.
#include <string>

// True only when the whole handshake succeeded with these credentials. Raises nothing; keeps all of
// its state for the one call, so any number of threads may check at once.
bool SSPILogon(const std::string& domain, const std::string& user, const std::string& password);
