#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Internal.h"
#include "platform/ui/WindowManager.h"

namespace ui::detail {

namespace {

bool Showing(const QWidget* window) { return window && window->isVisible() && !window->isMinimized(); }

// A window manager sends clicks and focus to a blocked window as to any other; Qt drops them before
// they become events, so they are watched here, where they arrive.
class BlockedWindowWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto type = static_cast<const xcb_generic_event_t*>(message)->response_type & ~0x80;
        if (type != XCB_BUTTON_PRESS && type != XCB_FOCUS_IN) return false;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isMinimized()) Application::Queue(BringBackModal);
        return false;
    }
};

}  // namespace

QWidget* ModalOwner() {
    if (QWidget* modal = QApplication::activeModalWidget(); Showing(modal)) return modal->window();
    if (QWidget* active = QApplication::activeWindow(); Showing(active)) return active;
    if (Form* main = Application::MainForm(); main && Showing(main->impl().widget)) return main->impl().widget;
    // The program's main window is not the first form it creates (the splash is).
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowType() == Qt::Window && Showing(window)) return window;
    return nullptr;
}

void ReturnFocus(QWidget* opener) {
    if (!Showing(opener)) return;
    if (QWindow* window = opener->windowHandle()) window->requestActivate();
}

void BringBackModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (modal->isMinimized()) modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
    else if (QApplication::activeWindow() == modal) return;
    modal->raise();
    modal->activateWindow();
}

void WatchBlockedWindows() {
    static BlockedWindowWatch watch;
    QCoreApplication::instance()->installNativeEventFilter(&watch);
}

}  // namespace ui::detail
