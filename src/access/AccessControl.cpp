/*
 * Stores the access settings and turns a user name and password into a login result code. Every
 * value lives in a SettingsStore line read with ReadCf and written with WriteCf. The access type
 * spans three lines, so SetAccessType brackets its writes with g_typeChanges, and GetAccessType
 * rereads until no change began or ended during its read. Auth reads the type first. It then
 * grants access, compares the system password digest, or runs SYSLogon against the stored domain
 * and looks the user up in the three level lists.
 */
#include "access/AccessControl.h"

#include <condition_variable>
#include <iterator>
#include <mutex>

#include "access/SSPIValidatePassword.h"
#include "platform/auth/Logon.h"
#include "platform/text/Regional.h"
#include "settings/SettingsStore.h"

uint8_t AuthECode = 0;

namespace {

const std::string PasswordSalt = "KOTBUN58";
constexpr char LogonUserMarker = '^';
constexpr size_t LongestCredentialPart = 256;  // bytes

std::mutex g_seamLock;
std::function<void(bool)> g_reloginButton;

// A change of access type writes three lines; a decision on another thread must see the old or the
// new type whole. Readers retry around a change instead of holding a lock across their settings
// reads, so a failure box that a worker's read hands to the main thread can never wait on a writer.
class AccessTypeChanges {
public:
    // Waits out any write in progress and returns the generation that the caller's read is later
    // checked against.
    uint64_t Stable() {
        std::unique_lock lock(m_lock);
        m_idle.wait(lock, [this] { return !m_writing; });
        return m_generation;
    }
    // Returns true only if no write started after Stable. A finished write has raised the
    // generation, and a running one has set m_writing.
    bool Unchanged(uint64_t generation) {
        std::lock_guard lock(m_lock);
        return !m_writing && m_generation == generation;
    }
    void Begin() {
        std::unique_lock lock(m_lock);
        m_idle.wait(lock, [this] { return !m_writing; });
        m_writing = true;
    }
    void End() {
        {
            std::lock_guard lock(m_lock);
            m_writing = false;
            ++m_generation;
        }
        m_idle.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_idle;
    uint64_t m_generation = 0;
    bool m_writing = false;
};

AccessTypeChanges g_typeChanges;

// The callback is copied under the lock and called outside it, so a callback that replaces the
// seam cannot deadlock on the non-recursive mutex.
void SetReloginButtonEnabled(bool enabled) {
    std::function<void(bool)> button;
    {
        std::lock_guard lock(g_seamLock);
        button = g_reloginButton;
    }
    if (button) button(enabled);
}

// Any level other than 1 or 2, including 0, maps to the third list.
uint8_t UsersLine(uint8_t level) {
    switch (level) {
        case 1: return SettingsStore::WinAuthUsers1;
        case 2: return SettingsStore::WinAuthUsers2;
        default: return SettingsStore::WinAuthUsers3;
    }
}

// The search resumes after the inserted text, so the replacement is never rescanned. Replacing ";"
// with CR LF turns "a;b;" into "a\r\nb\r\n".
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

// A whole entry: the name followed by CR LF, at the start of the list or right after a CR LF.
bool ListHolds(const std::string& list, const std::string& name) {
    // The prepended CR LF lets the first entry match. Requiring CR LF after the name stops prefix
    // matches: in "adm\r\nops\r\n", "ops" matches but "op" does not.
    return ("\r\n" + list).find("\r\n" + name + "\r\n") != std::string::npos;
}

}  // namespace

void AccessControl::SetReloginButtonSeam(std::function<void(bool enabled)> setEnabled) {
    std::lock_guard lock(g_seamLock);
    g_reloginButton = std::move(setEnabled);
}

uint8_t AccessControl::GetAccessType() {
    for (;;) {
        const uint64_t generation = g_typeChanges.Stable();
        uint8_t type = 1;
        // WinAuth outranks PasswordOnly. FullAccessForAll is never read, so type 1 simply means
        // both of the other lines are false.
        if (text::StrToBool(SettingsStore::ReadCf(SettingsStore::WinAuth))) type = 3;
        else if (text::StrToBool(SettingsStore::ReadCf(SettingsStore::PasswordOnly))) type = 2;
        if (g_typeChanges.Unchanged(generation)) return type;
    }
}

void AccessControl::SetAccessType(uint8_t type) {
    struct Change {
        Change() { g_typeChanges.Begin(); }
        ~Change() { g_typeChanges.End(); }
    } change;
    SettingsStore::WriteCf(SettingsStore::FullAccessForAll, type == 1 ? "True" : "False");
    // A type outside 1 to 3 writes False to all three lines and leaves the button alone;
    // GetAccessType then reads type 1.
    if (type == 1) SetReloginButtonEnabled(false);
    SettingsStore::WriteCf(SettingsStore::PasswordOnly, type == 2 ? "True" : "False");
    if (type == 2) SetReloginButtonEnabled(true);
    SettingsStore::WriteCf(SettingsStore::WinAuth, type == 3 ? "True" : "False");
    if (type == 3) SetReloginButtonEnabled(true);
}

bool AccessControl::CheckSysPassword(const std::string& password) {
    // This is an exact text comparison, so the stored line must be in md5's uppercase form.
    return md5(password + PasswordSalt) == SettingsStore::ReadCf(SettingsStore::SysPasswordHash);
}

void AccessControl::SetSysPassword(const std::string& password) {
    SettingsStore::WriteCf(SettingsStore::SysPasswordHash, md5(password + PasswordSalt));
}

std::string AccessControl::GetWinAuthDomain() { return SettingsStore::ReadCf(SettingsStore::WinAuthDomain); }

void AccessControl::SetWinAuthDomain(const std::string& domain) {
    SettingsStore::WriteCf(SettingsStore::WinAuthDomain, domain);
}

std::string AccessControl::GetWinAuthUsers(uint8_t level) {
    return ReplaceAll(SettingsStore::ReadCf(UsersLine(level)), ";", "\r\n");
}

void AccessControl::SetWinAuthUsers(uint8_t level, const std::string& list) {
    SettingsStore::WriteCf(UsersLine(level), ReplaceAll(list, "\r\n", ";"));
}

void AccessControl::GetAuthECodeText(uint8_t code, std::string& text) {
    static const char* const texts[] = {
        "Нет доступа: Вход не выполнен.",
        "Успешный вход: Чтение данных разрешено.",
        "Успешный вход: Чтение и запись данных разрешены.",
        "Успешный вход: Полный доступ.",
        "Нет доступа: Вход выполнен, но у пользователя нет прав.",
        "Нет доступа: Ошибки в ходе попытки авторизации в домене.",
        "Нет доступа: Имя пользователя не указано.",
        "Нет доступа: Имя пользователя или пароль неверны.",
        "Нет доступа: Неверный пароль.",
    };
    if (code < std::size(texts)) text = texts[code];
}

bool AccessControl::SYSLogon(const std::string& domain, const std::string& user, const std::string& password) {
    // No account has longer parts, and the domain mechanism overruns its buffers on long names: such
    // credentials are refused before any check sees them.
    if (user.size() > LongestCredentialPart || domain.size() > LongestCredentialPart ||
        password.size() > LongestCredentialPart)
        return false;
    bool accepted;
    // A marker anywhere in the domain selects LogonUser, and every marker is removed, so "^corp"
    // and "co^rp" both log on to "corp".
    if (domain.find(LogonUserMarker) != std::string::npos) {
        std::string plainDomain = domain;
        std::erase(plainDomain, LogonUserMarker);
        auth::HANDLE token = nullptr;
        accepted = auth::LogonUserA(user.c_str(), plainDomain.c_str(), password.c_str(),
                                    auth::LOGON32_LOGON_INTERACTIVE, auth::LOGON32_PROVIDER_DEFAULT, &token) != 0;
        // The token only proves the logon, so it is closed at once.
        if (accepted) auth::CloseHandle(token);
    } else {
        try {
            accepted = SSPILogon(domain, user, password);
        } catch (const CredentialCheckNotRun&) {
            // Without a user or a domain the answer is no whatever the check did.
            if (user.empty() || domain.empty()) return false;
            throw;
        }
    }
    // This test runs after the check, so an empty user or domain is refused even when the
    // mechanism accepted it.
    if (user.empty() || domain.empty()) return false;
    return accepted;
}

uint8_t AccessControl::Auth(const std::string& user, const std::string& password) {
    // Types 1 and 2 never consult the domain: type 1 always gives 3, and type 2 gives 3 or 8
    // depending only on the system password.
    switch (GetAccessType()) {
        case 1: return 3;
        case 2: return CheckSysPassword(password) ? 3 : 8;
        default: break;
    }
    try {
        if (user.empty()) return 6;
        if (!SYSLogon(GetWinAuthDomain(), user, password)) return 7;
        uint8_t result = 4;
        // The wildcard pass runs first and the explicit pass second, and each keeps the highest
        // matching level. A listed user overrides the wildcard even downward: "*" in list 3 and
        // the user in list 1 give 1. Names must match exactly, including case. With no match the
        // result stays 4.
        for (uint8_t level = 1; level <= 3; ++level)
            if (ListHolds(GetWinAuthUsers(level), "*")) result = level;
        for (uint8_t level = 1; level <= 3; ++level)
            if (ListHolds(GetWinAuthUsers(level), user)) result = level;
        return result;
    } catch (...) {
        return 5;
    }
}
