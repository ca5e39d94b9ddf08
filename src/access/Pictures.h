#pragma once
// The access dialogs' pictures (BMP bytes; in the domain dialogs the bottom-left pixel colour is
// transparent).
#include <string_view>

namespace pictures {

// The header across the top of the login, password change and authentication test dialogs, 319 by 59.
extern const std::string_view LoginHeader;
// The user picture at the left end of the user box, 16 by 16.
extern const std::string_view LoginUser;

// 18 by 18: a single user, the all-users entry, a person's head.
extern const std::string_view UserSingle;
extern const std::string_view UserGroup;
extern const std::string_view UserHead;
// 16 by 16: the computer at the left end of the picker's source box.
extern const std::string_view Computer16;
// 32 by 32: the page "Общие".
extern const std::string_view DomainGlobe;

}  // namespace pictures
