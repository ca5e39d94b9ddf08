/*
 * Helpers that the domain dialogs use to read and rewrite CR LF separated user lists. Lookups and
 * removals work on whole entries, and Merged folds the three level lists into one display order.
 */
#include "access/UserList.h"

#include <algorithm>

#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"

namespace userlist {

std::string EntryOf(const std::string& name) { return name == AllUsersCaption ? AllUsers : name; }

bool SameNoCase(const std::string& a, const std::string& b) { return text::LowerCase(a) == text::LowerCase(b); }

bool Holds(const std::string& list, const std::string& name) {
    // Prefixing CR LF lets the first entry match too, and requiring the trailing CR LF keeps an
    // unterminated tail out: for the list "a" CR LF "bob" with no final break, bob is not held.
    return ("\r\n" + list).find("\r\n" + name + "\r\n") != std::string::npos;
}

std::string Appended(const std::string& list, const std::string& name) {
    std::string result = list;
    if (!result.empty() && !result.ends_with("\r\n")) result += "\r\n";
    return result + name + "\r\n";
}

std::string WithoutNoCase(const std::string& list, const std::string& name) {
    std::string result;
    size_t start = 0;
    // Walks each entry that ends in CR LF; the unterminated tail is copied unchanged, even when it
    // equals the name.
    for (size_t end; (end = list.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string entry = list.substr(start, end - start);
        if (!SameNoCase(entry, name)) result += entry + "\r\n";
    }
    return result + list.substr(start);
}

std::vector<std::string> Merged(const std::string& list1, const std::string& list2, const std::string& list3) {
    std::vector<std::string> merged = text::SplitLines(list1);
    for (const std::string* list : {&list2, &list3}) {
        for (const std::string& line : text::SplitLines(*list)) {
            const bool listed = std::any_of(merged.begin(), merged.end(),
                                            [&](const std::string& m) { return SameNoCase(m, line); });
            if (!listed) merged.push_back(line);
        }
    }
    return merged;
}

}  // namespace userlist
