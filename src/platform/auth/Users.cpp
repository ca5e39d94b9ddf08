/*
 * Lists this computer's normal accounts as level 10 records. NetUserEnum checks the level, the
 * filter and the server name. Under g_lock, it then reads every passwd entry from the file set by
 * SetUserDatabaseSeam, or from NSS when none is set. It keeps the normal accounts and converts
 * each name and full name from UTF-8.
 */
#include "platform/auth/Users.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/text/Codepage.h"

namespace auth {

namespace {

std::mutex g_lock;  // getpwent keeps one position per process
std::string g_passwdFile;

bool IsThisComputer(const std::string& server) {
    auto same = [](const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; };
    if (server.empty() || server == "." || same(server, "localhost")) return true;
    char host[256] = {};
    // The buffer is zeroed and one byte less than its size is passed, so the host name stays
    // terminated even when it is truncated.
    return gethostname(host, sizeof host - 1) == 0 && same(server, host);
}

bool IsNormalAccount(const passwd& entry) {
    if (entry.pw_uid < 1000 || entry.pw_uid == 65534) return false;
    const std::string shell = entry.pw_shell ? entry.pw_shell : "";
    if (shell.empty()) return false;
    // find_last_of gives npos for a shell with no slash, and npos + 1 wraps to 0, so
    // "/usr/sbin/nologin" yields "nologin" while a bare "nologin" stays whole.
    const std::string program = shell.substr(shell.find_last_of('/') + 1);
    return program != "nologin" && program != "false";
}

USER_INFO_10 Record(const passwd& entry) {
    USER_INFO_10 record;
    record.usri10_name = text::FromUtf8(entry.pw_name ? entry.pw_name : "");
    const std::string gecos = entry.pw_gecos ? entry.pw_gecos : "";
    // The full name is the GECOS text up to its first comma, so "Full Name,Room 1,," gives "Full
    // Name"; text without a comma is kept whole.
    record.usri10_full_name = text::FromUtf8(gecos.substr(0, gecos.find(',')));
    return record;
}

}  // namespace

NET_API_STATUS NetUserEnum(const std::string& servername, uint32_t level, uint32_t filter,
                           std::vector<USER_INFO_10>& buffer, uint32_t& entriesread, uint32_t& totalentries) {
    buffer.clear();
    entriesread = totalentries = 0;
    if (level != 10) return ERROR_INVALID_LEVEL;
    if (filter != FILTER_NORMAL_ACCOUNT) return ERROR_INVALID_PARAMETER;
    if (!IsThisComputer(servername)) return ERROR_BAD_NETPATH;

    std::lock_guard lock(g_lock);
    if (!g_passwdFile.empty()) {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(g_passwdFile.c_str(), "r"), std::fclose);
        if (!file) return ERROR_BAD_NETPATH;
        while (const passwd* entry = fgetpwent(file.get()))
            if (IsNormalAccount(*entry)) buffer.push_back(Record(*entry));
    } else {
        setpwent();
        while (const passwd* entry = getpwent())
            if (IsNormalAccount(*entry)) buffer.push_back(Record(*entry));
        endpwent();
    }
    // Every kept entry is returned in this one answer, so the read count and the total count are
    // always equal.
    entriesread = totalentries = static_cast<uint32_t>(buffer.size());
    return NERR_Success;
}

void SetUserDatabaseSeam(const std::string& passwdFile) {
    std::lock_guard lock(g_lock);
    g_passwdFile = passwdFile;
}

}  // namespace auth
