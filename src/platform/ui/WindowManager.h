#pragma once
// Private to platform/ui: what the layer asks of the window manager itself rather than leaving to
// its choice.
#include <QMargins>

#include <optional>

class QWidget;
class QWindow;

namespace ui::detail {

// Asks the window manager, before the window is first mapped, for the frame it will give it; none
// where no window manager offers to say.
std::optional<QMargins> RequestFrame(const QWindow& window);
// Activates the window that opened a modal window or box once that has closed, so that its focused
// control has the keyboard again whatever window the window manager would choose.
void ReturnFocus(QWidget* opener);

}  // namespace ui::detail
