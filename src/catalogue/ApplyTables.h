#pragma once
// The connect step that a data window runs each time it is shown: it gives the configured alias to
// the window's datasets, or says why it cannot and hides the window's working area.
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace db {
class DataSet;
}
namespace ui {
class Control;
class Form;
}  // namespace ui

namespace catalogue {

// With no alias set and AuthECode among the window's levels: box A, the working area hidden, the
// datasets untouched. Otherwise, guarded: the working area shown, the alias read once and given to
// every dataset (an open dataset whose alias differs is closed first, so a changed alias takes
// effect), then `connected` (the entry window names and opens its tables there). Any error in that:
// ConnectFailed, then the working area hidden.
void ApplyTables(const ui::Form& owner, std::initializer_list<uint8_t> levels, ui::Control& workingArea,
                 std::initializer_list<db::DataSet*> dataSets, const std::function<void()>& connected = {});

// Box B naming the alias as it is configured now, then the alias reset: what a window does when it
// could not connect to the database.
void ConnectFailed(const ui::Form& owner);

}  // namespace catalogue
