#pragma once
// Domain credential check: a local handshake of the "NTLM" package, both sides driven from this process.
// The real provider takes the check whole to a helper process, which runs this handshake against the
// mechanism.
#include <stdexcept>
#include <string>

// The provider could not run the check at all (its helper is missing or cannot run here): no answer
// about the credentials, which a login must not take for a wrong password.
struct CredentialCheckNotRun : std::runtime_error {
    CredentialCheckNotRun() : std::runtime_error("the domain credential check could not run") {}
};

// True only when the whole handshake succeeded with these credentials. Raises nothing but
// CredentialCheckNotRun; keeps all of its state for the one call, so any number of threads may check
// at once.
bool SSPILogon(const std::string& domain, const std::string& user, const std::string& password);
