#pragma once
// The notification-area icon of a form. Where the desktop has no notification area, the icon is
// stood in for by the form itself: while the icon is shown, hiding the form minimises it, and the
// user's restoring of the minimised form counts as a click on the icon.
#include <functional>
#include <memory>

namespace ui {

class Form;
class PopupMenu;

class TrayIcon {
public:
    // Shows the owner's window icon, without tooltip text.
    explicit TrayIcon(Form& owner);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    bool IconVisible() const;
    void SetIconVisible(bool visible);
    // Opened by the right mouse button.
    void SetPopupMenu(PopupMenu* menu);

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

    struct Impl;
    Impl& impl() const { return *d_; }

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace ui
