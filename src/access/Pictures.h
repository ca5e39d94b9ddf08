#pragma once
// The login dialog's pictures (BMP bytes).
#include <string_view>

namespace pictures {

// The header across the top of the dialog, 319 by 59.
extern const std::string_view LoginHeader;
// The user picture at the left end of the user box, 16 by 16.
extern const std::string_view LoginUser;

}  // namespace pictures
