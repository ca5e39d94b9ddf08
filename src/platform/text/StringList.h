#pragma once
// Text as a list of lines, as the class library's string lists split and join it.
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Breaks at CR LF, a lone CR and a lone LF; a line end at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view s);
// Every line followed by CR LF.
std::string LinesText(const std::vector<std::string>& lines);

}  // namespace text
