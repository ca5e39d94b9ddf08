/*
 * Reads the aliases file again on every call and answers both lookups from it. ReadAliases drops a
 * UTF-8 byte-order mark, skips blank, comment and malformed lines, converts names and paths from
 * UTF-8, keeps only the first of names that differ in letter case alone, and puts the program
 * folder before relative paths. GetAliasNames keeps the file's order; AliasPath compares
 * upper-cased names and throws EDatabaseError when none matches.
 */
#include "platform/db/Session.h"

#include "platform/Exception.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"

namespace db {
namespace {

struct Alias {
    std::string name;  // Windows-1251, as the program shows it
    std::string path;  // file-system bytes
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The file is UTF-8 like every other configuration file of the system; "#" and ";" start comments.
std::vector<Alias> ReadAliases() {
    std::string content;
    if (!os::ReadFile(Session::AliasesPath(), content)) return {};
    // A leading byte-order mark would otherwise become part of the first alias name.
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
    std::vector<Alias> aliases;
    for (const std::string& line : text::SplitLines(content)) {
        std::string_view l = Trim(line);
        if (l.empty() || l.front() == '#' || l.front() == ';') continue;
        size_t eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name = text::FromUtf8(Trim(l.substr(0, eq)));
        std::string path = text::FromUtf8(Trim(l.substr(eq + 1)));
        // Lines such as "=PATH" or "NAME=" are dropped.
        if (name.empty() || path.empty()) continue;
        bool listed = false;
        for (const Alias& a : aliases) listed = listed || text::UpperCase(a.name) == text::UpperCase(name);
        if (listed) continue;
        // Only a path starting with '/' counts as absolute.
        if (path.front() != '/') path = os::ProgramFolder() + path;
        aliases.push_back({name, path});
    }
    return aliases;
}

}  // namespace

std::string Session::AliasesPath() { return os::ProgramFolder() + "velmor.aliases"; }

std::vector<std::string> Session::GetAliasNames() {
    std::vector<std::string> names;
    for (const Alias& a : ReadAliases()) names.push_back(a.name);
    return names;
}

std::string Session::AliasPath(const std::string& alias) {
    for (const Alias& a : ReadAliases())
        if (text::UpperCase(a.name) == text::UpperCase(alias)) return a.path;
    throw EDatabaseError("Unknown database alias: " + alias);
}

}  // namespace db
