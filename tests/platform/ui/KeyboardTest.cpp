// The keyboard as the user's hands meet it: presses and releases sent through the application's
// event path to whatever holds the focus at that moment, shortcuts included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/Watchdog.h"

namespace {

struct Shown : ui::Form {
    Shown() { SetClientSize(300, 200); }
    void Open() {
        Show();
        ui::test::Activate(*this);
    }
};

// Where the keyboard is: an open menu, else the focused control.
QWidget* KeyboardTarget() { return QApplication::activePopupWidget() ? nullptr : QApplication::focusWidget(); }

void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyPress(KeyboardTarget(), static_cast<Qt::Key>(key), modifiers);
}

void Release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyRelease(KeyboardTarget(), static_cast<Qt::Key>(key), modifiers);
}

void Stroke(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Press(key, modifiers);
    Release(key, modifiers);
}

QWidget* Focus() { return QApplication::focusWidget(); }

TEST(KeyUp, ReachesTheHandlerOnlyOfTheControlThatGotThePress) {
    Shown form;
    ui::Edit first{form}, second{form};
    second.SetTop(40);
    std::vector<std::string> released;
    first.OnKeyUp = [&](uint16_t& key, ui::ShiftState) { released.push_back("first " + std::to_string(key)); };
    second.OnKeyUp = [&](uint16_t& key, ui::ShiftState) { released.push_back("second " + std::to_string(key)); };
    form.Open();

    struct Case {
        const char* what;
        std::function<void()> keys;
        std::vector<std::string> released;
    };
    const Case cases[] = {
        {"press and release in one box", [] { Stroke(Qt::Key_A); }, {"first 65"}},
        {"Tab: pressed in the first box, released in the second",
         [&] {
             Press(Qt::Key_Tab);
             EXPECT_TRUE(second.Focused());
             Release(Qt::Key_Tab);
             first.SetFocus();
         },
         {}},
        {"the press went elsewhere before the focus came",
         [&] {
             Press(Qt::Key_Return);
             second.SetFocus();
             Release(Qt::Key_Return);
             first.SetFocus();
         },
         {}},
        {"a release with no press at all", [] { Release(Qt::Key_Return); }, {}},
        {"a held key repeats its press, one release counts once",
         [] {
             Press(Qt::Key_B);
             QTest::sendKeyEvent(QTest::Press, Focus(), Qt::Key_B, 'b', Qt::NoModifier);
             Release(Qt::Key_B);
             Release(Qt::Key_B);
         },
         {"first 66"}},
        {"Enter, pressed and released", [] { Stroke(Qt::Key_Return); }, {"first 13"}},
    };
    for (const Case& c : cases) {
        released.clear();
        first.SetFocus();
        c.keys();
        EXPECT_EQ(released, c.released) << c.what;
    }
}

// Runs `act` once a message box is up and has the keyboard; gives up (and ends the loop) after a few
// hundred turns of the loop.
void WhenBox(std::function<void(QWidget*)> act, QEventLoop& loop, int turns = 300) {
    ui::Application::Queue([act = std::move(act), &loop, turns]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QMessageBox*>(modal) && QApplication::activeWindow() == modal) act(modal);
        else if (turns == 0) {
            ADD_FAILURE() << "no box appeared";
            loop.exit();
        } else {
            WhenBox(std::move(act), loop, turns - 1);
        }
    });
}

TEST(KeyUp, EnterThatDismissesABoxDoesNotReachTheBoxBehindIt) {
    Watchdog watchdog;
    Shown form;
    ui::Edit password{form};
    int boxes = 0;
    password.OnKeyUp = [&](uint16_t& key, ui::ShiftState) {
        if (key != ui::VK_RETURN) return;
        ++boxes;
        ui::MessageBox(&form, "Нет доступа: Неверный пароль.", "Результат авторизации", ui::MB_OK | ui::MB_ICONERROR);
        password.SetFocus();
    };
    form.Open();
    password.SetFocus();
    QEventLoop loop;
    bool boxClosedOnPress = false;
    ui::Application::Queue([&] {
        Press(Qt::Key_Return);
        // The box's own Enter closes it on the press; its release then goes to the password box.
        WhenBox(
            [&](QWidget* box) {
                Press(Qt::Key_Return);
                boxClosedOnPress = !box->isVisible();
            },
            loop);
        Release(Qt::Key_Return);
        ui::Application::Queue([&] {
            // A box shown again would wait here: it is closed so that the loop goes on.
            ui::Application::Queue([] {
                if (auto* again = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) again->done(0);
            });
            // The window manager gives the form the keyboard back; the release goes where it is.
            ui::test::Activate(form);
            Release(Qt::Key_Return);
            loop.exit();
        });
    });
    loop.exec();
    EXPECT_TRUE(boxClosedOnPress);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(password.Focused());
}

TEST(Button, EnterPressesTheFocusedButtonAsSpaceDoes) {
    Shown form;
    ui::Button button{form};
    ui::BitBtn picture{form};
    picture.SetTop(40);
    std::vector<std::string> clicks;
    button.OnClick = [&] { clicks.push_back("button"); };
    picture.OnClick = [&] { clicks.push_back("picture"); };
    form.Open();
    struct Case {
        ui::Control& control;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> clicks;
    };
    const Case cases[] = {
        {button, Qt::Key_Return, Qt::NoModifier, {"button"}},
        {button, Qt::Key_Enter, Qt::KeypadModifier, {"button"}},
        {button, Qt::Key_Space, Qt::NoModifier, {"button"}},
        {picture, Qt::Key_Return, Qt::NoModifier, {"picture"}},
        {button, Qt::Key_Return, Qt::ControlModifier, {}},
        {button, Qt::Key_A, Qt::NoModifier, {}},
    };
    for (const Case& c : cases) {
        clicks.clear();
        c.control.SetFocus();
        Stroke(c.key, c.modifiers);
        EXPECT_EQ(clicks, c.clicks) << "key " << c.key << " modifiers " << c.modifiers;
    }
    button.SetEnabled(false);
    picture.SetFocus();
    clicks.clear();
    Stroke(Qt::Key_Return);
    EXPECT_EQ(clicks, std::vector<std::string>{"picture"}) << "only the focused one";
}

TEST(Button, TheDefaultButtonTakesEnterThatTheFocusedControlLeaves) {
    Shown form;
    ui::Edit edit{form};
    ui::Memo memo{form};
    ui::Button ok{form}, other{form};
    memo.SetTop(40);
    ok.SetTop(120);
    other.SetTop(160);
    int okClicks = 0, otherClicks = 0;
    ok.OnClick = [&] { ++okClicks; };
    other.OnClick = [&] { ++otherClicks; };
    form.Open();

    edit.SetFocus();
    Stroke(Qt::Key_Return);
    EXPECT_EQ(okClicks, 0) << "no default button yet";
    ok.SetDefault(true);
    Stroke(Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    memo.SetFocus();
    Stroke(Qt::Key_Return);
    EXPECT_EQ(okClicks, 1) << "an editable memo takes Enter as a new line";
    EXPECT_EQ(memo.Text(), "\r\n");
    other.SetFocus();
    Stroke(Qt::Key_Return);
    EXPECT_EQ(otherClicks, 1) << "a focused button is pressed itself";
    EXPECT_EQ(okClicks, 1);
    ok.SetDefault(false);
    edit.SetFocus();
    Stroke(Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
}

struct WithMenu : Shown {
    ui::MainMenu menu{*this};
    ui::MenuItem file{menu, "Файл"};
    ui::MenuItem close{file, "Закрыть"};
    ui::MenuItem help{menu, "Справка"};
    ui::MenuItem about{help, "О программе..."};
    ui::Edit edit{*this};
};

QMenuBar* BarOf(ui::Form& form) { return ui::test::WidgetOf(form)->findChild<QMenuBar*>(); }

TEST(MainMenu, F10AndAltAloneHighlightTheFirstMenuAndArrowsEnterAndEscWork) {
    struct Way {
        const char* name;
        std::function<void()> keys;
    };
    const Way ways[] = {
        {"F10", [] { Stroke(Qt::Key_F10); }},
        {"Alt alone",
         [] {
             Press(Qt::Key_Alt, Qt::AltModifier);
             Release(Qt::Key_Alt);
         }},
    };
    for (const Way& way : ways) {
        WithMenu form;
        int abouts = 0;
        form.about.OnClick = [&] { ++abouts; };
        form.Open();
        form.edit.SetFocus();
        QMenuBar* bar = BarOf(form);
        ASSERT_NE(bar, nullptr);
        const auto firstEntry = [bar] { return bar->grab(bar->actionGeometry(bar->actions().value(0))).toImage(); };
        const QImage plain = firstEntry();
        way.keys();
        ASSERT_EQ(bar->activeAction(), bar->actions().value(0)) << way.name << ": the first menu is chosen";
        EXPECT_TRUE(bar->hasFocus()) << way.name;
        EXPECT_NE(firstEntry(), plain) << way.name << ": and shows it";
        Stroke(Qt::Key_Escape);
        EXPECT_EQ(bar->activeAction(), nullptr) << way.name << ": Esc leaves the menu bar";
        EXPECT_TRUE(form.edit.Focused()) << way.name << ": and the focus is back";

        way.keys();
        Stroke(Qt::Key_Right);
        EXPECT_EQ(bar->activeAction(), bar->actions().value(1)) << way.name;
        Stroke(Qt::Key_Down);  // opens "Справка"
        ui::Application::ProcessMessages();
        Stroke(Qt::Key_Return);  // chooses its first item
        ui::Application::ProcessMessages();
        EXPECT_EQ(abouts, 1) << way.name << ": arrows and Enter reach the item";
    }
}

TEST(MainMenu, AltWithAnotherKeyIsAShortcutNotTheMenuBar) {
    WithMenu form;
    int closes = 0;
    form.close.SetShortCut("Alt+X");
    form.close.OnClick = [&] { ++closes; };
    form.Open();
    form.edit.SetFocus();
    Press(Qt::Key_Alt, Qt::AltModifier);
    Stroke(Qt::Key_X, Qt::AltModifier);
    Release(Qt::Key_Alt);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(BarOf(form)->activeAction(), nullptr);
    EXPECT_TRUE(form.edit.Focused());
}

TEST(Focus, OnShowTheFirstControlInTabOrderThatTakesItUnlessTheShowHandlerChose) {
    Shown form;
    ui::Label label{form};
    ui::Edit disabled{form}, hidden{form}, first{form}, chosen{form};
    ui::Memo readOnly{form};
    readOnly.SetReadOnly(true);
    readOnly.SetTabOrder(0);
    disabled.SetTabOrder(1);
    hidden.SetTabOrder(2);
    first.SetTabOrder(3);
    chosen.SetTabOrder(4);
    disabled.SetEnabled(false);
    hidden.Hide();
    form.Show();
    EXPECT_TRUE(first.Focused()) << "a read-only memo, a disabled and a hidden box are passed by";
    form.Hide();

    form.OnShow = [&] { chosen.SetFocus(); };
    form.Show();
    EXPECT_TRUE(chosen.Focused());
    form.Hide();

    form.OnShow = nullptr;
    chosen.SetEnabled(false);
    form.Show();
    EXPECT_TRUE(first.Focused()) << "the control that had it can no longer take it";
}

TEST(Focus, TabPassesAReadOnlyMemoAndASpeedButtonByAndTheDatePickerIsOneStop) {
    Shown form;
    ui::Edit code{form};
    ui::SpeedButton browse{form};
    ui::Memo log{form};
    ui::DateTimePicker date{form};
    ui::Edit note{form};
    ui::Memo notes{form};
    log.SetReadOnly(true);
    form.Open();
    ASSERT_TRUE(code.Focused());
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(date.Focused()) << "neither the speed button nor the read-only memo is a tab stop";
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(note.Focused()) << "one Tab leaves the date picker from its first field";
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(notes.Focused()) << "an editable memo is a tab stop";
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(code.Focused()) << "Tab leaves an editable memo too";
    Stroke(Qt::Key_Tab, Qt::ShiftModifier);
    Stroke(Qt::Key_Tab, Qt::ShiftModifier);
    Stroke(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(date.Focused());
    log.SetReadOnly(false);
    Stroke(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(log.Focused()) << "editable again, it is a tab stop again";
}

TEST(DateTimePicker, LeftAndRightGoFromFieldToField) {
    Shown form;
    ui::DateTimePicker date{form};
    text::DateParts day;
    day.year = 2026;
    day.month = 11;
    day.day = 17;
    date.SetDate(text::EncodeDateTime(day));
    form.Open();
    date.SetFocus();
    auto* edit = static_cast<QDateEdit*>(ui::test::WidgetOf(date));
    edit->setSelectedSection(QDateTimeEdit::DaySection);
    const struct {
        int key;
        QDateTimeEdit::Section section;
    } steps[] = {
        {Qt::Key_Right, QDateTimeEdit::MonthSection}, {Qt::Key_Right, QDateTimeEdit::YearSection},
        {Qt::Key_Right, QDateTimeEdit::YearSection},  {Qt::Key_Left, QDateTimeEdit::MonthSection},
        {Qt::Key_Left, QDateTimeEdit::DaySection},    {Qt::Key_Left, QDateTimeEdit::DaySection},
    };
    for (const auto& step : steps) {
        Stroke(step.key);
        EXPECT_EQ(edit->currentSection(), step.section);
        EXPECT_EQ(edit->findChild<QLineEdit*>()->selectedText(), edit->sectionText(step.section))
            << "the whole field is selected";
    }
    Stroke(Qt::Key_Right);
    Stroke(Qt::Key_Up);
    EXPECT_EQ(edit->date(), QDate(2026, 12, 17)) << "Up changes the field that Right went to";
}

}  // namespace
