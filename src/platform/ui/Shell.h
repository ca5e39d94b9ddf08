#pragma once
// The desktop's "open" of a file or address with its default program.
#include <string>

namespace ui {

enum class ShowCommand { Normal, Maximized };

// The outcome is not reported. A target with "://" is an address, anything else a file path.
void ShellOpen(const std::string& target, ShowCommand show = ShowCommand::Normal);

}  // namespace ui
