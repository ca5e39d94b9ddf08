#pragma once
// Domain credential check: a local handshake of the "NTLM" package, both sides driven from this process
// (the real provider runs the mechanism in its helper processes).
#include <string>

// True only when the whole handshake succeeded with these credentials. Raises nothing; keeps all of
// its state for the one call, so any number of threads may check at once.
bool SSPILogon(const std::string& domain, const std::string& user, const std::string& password);
