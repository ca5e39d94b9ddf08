#pragma once
// The pictures of the catalogue windows (BMP bytes).
#include <string_view>

namespace catalogue::pictures {

// 60 x 60: the words "не найдено" between two slanted dark blue lines; the information window shows
// it while no item has the code typed.
extern const std::string_view NotFound;

}  // namespace catalogue::pictures
