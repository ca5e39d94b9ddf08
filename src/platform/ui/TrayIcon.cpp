/*
 * Gives a form a QSystemTrayIcon that is created the first time the icon is shown on a desktop
 * with a system tray. Without a tray, the TrayIcon registers itself as the form's trayStandIn
 * instead. visible records what was asked for, whether or not a real icon exists. ClickTray lets
 * tests act through either path.
 */
#include "platform/ui/TrayIcon.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/ui/Application.h"
#include "platform/ui/Internal.h"
#include "platform/ui/TestHooks.h"

namespace ui {

struct TrayIcon::Impl {
    Form* owner = nullptr;
    PopupMenu* popup = nullptr;
    // The icon's parent is the form's widget, so QPointer turns null if that widget deletes the
    // icon first.
    QPointer<QSystemTrayIcon> tray;
    bool visible = false;
};

TrayIcon::TrayIcon(Form& owner) : d_(std::make_unique<Impl>()) { d_->owner = &owner; }

TrayIcon::~TrayIcon() {
    auto& form = static_cast<FormImpl&>(d_->owner->impl());
    if (form.trayStandIn == this) form.trayStandIn = nullptr;
    delete d_->tray.data();
}

bool TrayIcon::IconVisible() const { return d_->visible; }

void TrayIcon::SetIconVisible(bool visible) {
    // Repeated shows or hides do nothing, so the icon is never created twice.
    if (d_->visible == visible) return;
    d_->visible = visible;
    auto& form = static_cast<FormImpl&>(d_->owner->impl());
    if (!visible) {
        if (d_->tray) d_->tray->hide();
        if (form.trayStandIn == this) form.trayStandIn = nullptr;
        return;
    }
    // Availability is checked at each show, not only when the icon is first created.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        form.trayStandIn = this;
        return;
    }
    if (!d_->tray) {
        d_->tray = new QSystemTrayIcon(form.widget->windowIcon(), form.widget);
        // A menu set before the icon existed is attached here; later ones go through SetPopupMenu.
        if (d_->popup) d_->tray->setContextMenu(detail::MenuOf(*d_->popup));
        TrayIcon* self = this;
        QObject::connect(d_->tray, &QSystemTrayIcon::activated, d_->tray,
                         [self](QSystemTrayIcon::ActivationReason reason) {
                             // Copies: the handler may free the icon.
                             if (reason == QSystemTrayIcon::Trigger) Guard(std::function<void()>(self->OnClick));
                             else if (reason == QSystemTrayIcon::DoubleClick)
                                 Guard(std::function<void()>(self->OnDblClick));
                         });
    }
    d_->tray->show();
}

void TrayIcon::SetPopupMenu(PopupMenu* menu) {
    d_->popup = menu;
    // A null menu takes the context menu away.
    if (d_->tray) d_->tray->setContextMenu(menu ? detail::MenuOf(*menu) : nullptr);
}

void test::ClickTray(TrayIcon& tray, bool doubleClick) {
    if (!tray.IconVisible()) return;
    auto& form = static_cast<FormImpl&>(tray.impl().owner->impl());
    if (form.trayStandIn == &tray) {
        // The stand-in: the user restores the minimised form.
        form.widget->setWindowState(form.widget->windowState() & ~Qt::WindowMinimized);
        QCoreApplication::processEvents();
        return;
    }
    Guard(std::function<void()>(doubleClick ? tray.OnDblClick : tray.OnClick));
}

}  // namespace ui
