#pragma once
// The navigator's button pictures (BMP bytes; the bottom-left colour is transparent).
#include <string_view>

namespace pictures {

extern const std::string_view NavFirst;
extern const std::string_view NavPrior;
extern const std::string_view NavNext;
extern const std::string_view NavLast;
extern const std::string_view NavInsert;
extern const std::string_view NavDelete;
extern const std::string_view NavEdit;
extern const std::string_view NavPost;
extern const std::string_view NavCancel;
extern const std::string_view NavRefresh;

}  // namespace pictures
