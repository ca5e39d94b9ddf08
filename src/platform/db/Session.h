#pragma once
// The database engine's default session: the list of aliases. An alias names a database; the aliases
// file velmor.aliases in the program's folder holds one "NAME=PATH" line per alias (a relative path is
// taken from the program's folder). Alias names match without regard to letter case.
#include <string>
#include <vector>

namespace db {

class Session {
public:
    // The alias names in the order of the file; an empty list when the file is missing.
    static std::vector<std::string> GetAliasNames();
    // The database file of an alias; EDatabaseError when the alias is not listed.
    static std::string AliasPath(const std::string& alias);
    // The aliases file of the program.
    static std::string AliasesPath();
};

}  // namespace db
