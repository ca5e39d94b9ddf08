#pragma once
// The domain dialogs' operations on a user list in its in-memory form (every entry followed by
// CR LF; text after the last line break is no entry). Names always match whole entries.
#include <string>
#include <vector>

namespace userlist {

// The all-users entry and the caption the dialogs show for it.
inline const std::string AllUsers = "*";
inline const std::string AllUsersCaption = "Пользователи домена";

// The caption of the all-users entry becomes "*"; any other name stays.
std::string EntryOf(const std::string& name);
// Equal with the locale's case rules, Cyrillic included.
bool SameNoCase(const std::string& a, const std::string& b);
// Whether the list holds the name as a whole entry, exactly (case included).
bool Holds(const std::string& list, const std::string& name);
// The list with the name as its new last entry; a last line left without its line break is
// closed first, so that the name never runs into it.
std::string Appended(const std::string& list, const std::string& name);
// The list without every entry equal to the name without regard to case; the rest keep their order.
std::string WithoutNoCase(const std::string& list, const std::string& name);
// The lines of the three lists, level 1 first; a line equal without regard to case to one already
// taken is left out, except within the level 1 list, whose lines are all taken as they stand.
std::vector<std::string> Merged(const std::string& list1, const std::string& list2, const std::string& list3);

}  // namespace userlist
