#pragma once
// The domain dialogs' pictures (BMP bytes; the bottom-left pixel colour is transparent).
#include <string_view>

namespace pictures {

// 18 by 18: a single user, the all-users entry, a person's head.
extern const std::string_view UserSingle;
extern const std::string_view UserGroup;
extern const std::string_view UserHead;
// 16 by 16: the computer at the left end of the picker's source box.
extern const std::string_view Computer16;
// 32 by 32: the page "Общие".
extern const std::string_view DomainGlobe;
// 319 by 59: the banner across the top of the authentication test.
extern const std::string_view AuthBanner;

}  // namespace pictures
