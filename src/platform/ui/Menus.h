#pragma once
// The form's main menu, context menus and their items.
#include <functional>
#include <memory>
#include <string>

namespace ui {

class Form;
class MenuItem;

class MainMenu {
public:
    explicit MainMenu(Form& owner);
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    struct Impl;
    Impl& impl() const { return *d_; }

private:
    std::unique_ptr<Impl> d_;
};

class PopupMenu {
public:
    explicit PopupMenu(Form& owner);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Opens the menu at a point of the screen.
    void Popup(int x, int y);

    struct Impl;
    Impl& impl() const { return *d_; }

private:
    std::unique_ptr<Impl> d_;
};

// An item in the order of creation under its menu or parent item. The caption "-" is a separator.
class MenuItem {
public:
    MenuItem(MainMenu& menu, const std::string& caption);
    MenuItem(PopupMenu& menu, const std::string& caption);
    MenuItem(MenuItem& parent, const std::string& caption);
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // "Ctrl+O", "Alt+X", "F1", ...; works while the form is active.
    void SetShortCut(const std::string& keys);
    bool Checked() const;
    // Checking a radio item unchecks the other radio items of its group under the same parent.
    void SetChecked(bool checked);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    void SetRadioItem(bool radio);
    void SetGroupIndex(int group);
    // The item checks itself when chosen (a radio item) or toggles its mark.
    void SetAutoCheck(bool autoCheck);

    // A click performed from code; nothing happens on a disabled item.
    void Click();
    std::function<void()> OnClick;

    struct Impl;
    Impl& impl() const { return *d_; }

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace ui
