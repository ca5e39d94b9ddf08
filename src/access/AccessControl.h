#pragma once
// Access configuration (settings lines 3 to 24) and the login decision. The main window inherits these
// members; the web request handler calls them from its worker threads.
#include <cstdint>
#include <functional>
#include <string>

// The desktop's current login result code: 0 not logged in, 1..3 the granted level, 4..8 refusals.
// Main thread only.
extern uint8_t AuthECode;

class AccessControl {
public:
    static uint8_t GetAccessType();
    // Writes lines 3, 6 and 12 and switches the main window's re-login button. Main thread only.
    static void SetAccessType(uint8_t type);
    static bool CheckSysPassword(const std::string& password);
    static void SetSysPassword(const std::string& password);
    static std::string GetWinAuthDomain();
    static void SetWinAuthDomain(const std::string& domain);
    // In-memory form: every entry followed by CR LF.
    static std::string GetWinAuthUsers(uint8_t level);
    static void SetWinAuthUsers(uint8_t level, const std::string& list);
    // Writes the text of codes 0..8; leaves the string as it is for any other code.
    static void GetAuthECodeText(uint8_t code, std::string& text);
    // Raises CredentialCheckNotRun when the domain check could not run for a user and a domain.
    static bool SYSLogon(const std::string& domain, const std::string& user, const std::string& password);
    // Login result code 1..8.
    static uint8_t Auth(const std::string& user, const std::string& password);
    // The password digest text (MD5, bytes in uppercase hex without leading zeros).
    static std::string md5(const std::string& text);

    // The main window's re-login button; wired by the main window.
    static void SetReloginButtonSeam(std::function<void(bool enabled)> setEnabled);
};
