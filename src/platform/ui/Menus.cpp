#include "platform/ui/Menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <algorithm>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Internal.h"
#include "platform/ui/TestHooks.h"

namespace ui {

// What holds items: a menu bar, a context menu or a parent item's submenu.
struct MenuHolder {
    QPointer<QWidget> window;  // the form, for shortcuts
    std::vector<MenuItem*> items;
};

struct MainMenu::Impl : MenuHolder {
    QPointer<QMenuBar> bar;
    QPointer<QShortcut> f10;
    Form* form = nullptr;
};

struct PopupMenu::Impl : MenuHolder {
    QPointer<QMenu> menu;
};

struct MenuItem::Impl : MenuHolder {
    MenuItem* self = nullptr;
    MenuHolder* holder = nullptr;
    QPointer<QAction> action;
    QPointer<QMenu> submenu;  // items under this one
    QMenu* host = nullptr;    // where this item's action is, when it is not a menu bar's entry
    std::string caption;
    bool checked = false;
    bool radio = false;
    bool autoCheck = false;
    int group = 0;

    void Sync() {
        if (!action) return;
        action->setCheckable(checked || radio || autoCheck);
        action->setChecked(checked);
    }
};

QMenu* detail::MenuOf(PopupMenu& menu) { return menu.impl().menu; }

MainMenu::MainMenu(Form& owner) : d_(std::make_unique<Impl>()) {
    auto& form = static_cast<FormImpl&>(owner.impl());
    d_->form = &owner;
    d_->window = form.widget;
    d_->bar = new QMenuBar(form.widget);
    form.menuBar = d_->bar;
    d_->bar->show();
    // F10 does what Alt pressed and released alone does: the menu bar watches the window for the
    // Alt key and toggles its keyboard mode (first menu highlighted, arrows, Enter, Esc).
    d_->f10 = new QShortcut(QKeySequence(Qt::Key_F10), form.widget, nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(d_->f10, &QShortcut::activated, d_->bar, [bar = d_->bar.data()] {
        QWidget* window = bar->window();
        // A modifier key's own event reads its modifier as the state after the key: Alt held.
        QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
    });
}

MainMenu::~MainMenu() {
    if (d_->form) static_cast<FormImpl&>(d_->form->impl()).menuBar = nullptr;
    delete d_->f10.data();
    delete d_->bar.data();
}

PopupMenu::PopupMenu(Form& owner) : d_(std::make_unique<Impl>()) {
    d_->window = owner.impl().widget;
    d_->menu = new QMenu(d_->window);
}

PopupMenu::~PopupMenu() { delete d_->menu.data(); }

void PopupMenu::Popup(int x, int y) {
    if (d_->menu) d_->menu->popup(QPoint(x, y));
}

namespace {

// A caption "-" makes the item a separator; a separator keeps no text, which a style would draw.
void ShowCaption(MenuItem::Impl& d) {
    const bool separator = d.caption == "-";
    d.action->setSeparator(separator);
    d.action->setText(separator ? QString() : detail::Q(d.caption));
}

void Wire(MenuItem::Impl& d) {
    d.holder->items.push_back(d.self);
    ShowCaption(d);
    if (d.window) d.window->addAction(d.action);
    MenuItem* item = d.self;
    QObject::connect(d.action, &QAction::triggered, d.action, [item] { Guard([item] { item->Click(); }); });
}

}  // namespace

MenuItem::MenuItem(MainMenu& menu, const std::string& caption) : d_(std::make_unique<Impl>()) {
    MainMenu::Impl& m = menu.impl();
    d_->self = this;
    d_->holder = &m;
    d_->window = m.window;
    d_->caption = caption;
    d_->submenu = new QMenu(detail::Q(caption), m.bar);
    d_->action = m.bar->addMenu(d_->submenu);
    Wire(*d_);
}

MenuItem::MenuItem(PopupMenu& menu, const std::string& caption) : d_(std::make_unique<Impl>()) {
    PopupMenu::Impl& m = menu.impl();
    d_->self = this;
    d_->holder = &m;
    d_->window = m.window;
    d_->caption = caption;
    d_->host = m.menu;
    d_->action = m.menu->addAction(detail::Q(caption));
    Wire(*d_);
}

MenuItem::MenuItem(MenuItem& parent, const std::string& caption) : d_(std::make_unique<Impl>()) {
    Impl& p = *parent.d_;
    if (!p.submenu) {
        p.submenu = new QMenu(detail::Q(p.caption), p.host);
        p.action->setMenu(p.submenu);
    }
    d_->self = this;
    d_->holder = &p;
    d_->window = p.window;
    d_->caption = caption;
    d_->host = p.submenu;
    d_->action = p.submenu->addAction(detail::Q(caption));
    Wire(*d_);
}

MenuItem::~MenuItem() {
    auto& items = d_->holder->items;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    // A menu bar's entry is its submenu's own action; other items' actions belong to their host menu.
    delete d_->submenu.data();
    if (d_->host) delete d_->action.data();
}

std::string MenuItem::Caption() const { return d_->caption; }

void MenuItem::SetCaption(const std::string& caption) {
    d_->caption = caption;
    ShowCaption(*d_);
    if (d_->submenu) d_->submenu->setTitle(detail::Q(caption));
}

void MenuItem::SetShortCut(const std::string& keys) {
    d_->action->setShortcut(QKeySequence::fromString(QString::fromStdString(keys)));
    d_->action->setShortcutContext(Qt::WindowShortcut);
}

bool MenuItem::Checked() const { return d_->checked; }

void MenuItem::SetChecked(bool checked) {
    d_->checked = checked;
    d_->Sync();
    if (!checked || !d_->radio) return;
    for (MenuItem* peer : d_->holder->items) {
        if (peer == this || !peer->d_->radio || peer->d_->group != d_->group) continue;
        peer->d_->checked = false;
        peer->d_->Sync();
    }
}

bool MenuItem::Enabled() const { return d_->action->isEnabled(); }
void MenuItem::SetEnabled(bool enabled) { d_->action->setEnabled(enabled); }

void MenuItem::SetRadioItem(bool radio) {
    d_->radio = radio;
    d_->Sync();
}

void MenuItem::SetGroupIndex(int group) { d_->group = group; }

void MenuItem::SetAutoCheck(bool autoCheck) {
    d_->autoCheck = autoCheck;
    d_->Sync();
}

void MenuItem::Click() {
    if (!d_->action->isEnabled()) return;
    if (d_->autoCheck) SetChecked(d_->radio ? true : !d_->checked);
    else d_->Sync();  // the action toggles itself when triggered; the item's own mark counts
    if (OnClick) OnClick();
}

void test::ClickMenu(MenuItem& item) {
    if (item.Enabled()) item.impl().action->trigger();
}

}  // namespace ui
