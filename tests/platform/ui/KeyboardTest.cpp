// The keyboard as the user's hands meet it: presses and releases sent through the application's
// event path to whatever holds the focus at that moment, shortcuts included.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/Table.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/Watchdog.h"
#include "support/CatalogueDb.h"

namespace {

// A form with a fixed client area whose Open also activates it, so that keys sent afterwards reach
// its focused control.
struct Shown : ui::Form {
    Shown() { SetClientSize(300, 200); }
    void Open() {
        Show();
        ui::test::Activate(*this);
    }
};

// Where the keyboard is: an open menu, else the focused control.
QWidget* KeyboardTarget() { return QApplication::activePopupWidget() ? nullptr : QApplication::focusWidget(); }

// While a popup menu is open the widget passed is null, which leaves the choice of receiver to
// QTest; otherwise the focused widget gets the key.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyPress(KeyboardTarget(), static_cast<Qt::Key>(key), modifiers);
}

void Release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyRelease(KeyboardTarget(), static_cast<Qt::Key>(key), modifiers);
}

// One press and one release of the same key with the same modifiers, each sent to wherever the
// keyboard is at that moment.
void Stroke(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Press(key, modifiers);
    Release(key, modifiers);
}

QWidget* Focus() { return QApplication::focusWidget(); }

// A control's OnKeyUp must run only for a release whose press that same control received. Key
// codes reach the handler as 65 for A, 66 for B and 13 for Enter.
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
             // The Tab press moves the focus to second, so the release lands on a control that
             // never got the press and is not reported.
             Press(Qt::Key_Tab);
             EXPECT_TRUE(second.Focused());
             Release(Qt::Key_Tab);
             first.SetFocus();
         },
         {}},
        {"the press went elsewhere before the focus came",
         [&] {
             // The press goes to first, the focus then moves to second, so second sees only a
             // release and reports nothing.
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
             // A second press of B sent straight to the focused widget stands for a held key
             // repeating; the two releases still give one report.
             QTest::sendKeyEvent(QTest::Press, Focus(), Qt::Key_B, 'b', Qt::NoModifier);
             Release(Qt::Key_B);
             Release(Qt::Key_B);
         },
         {"first 66"}},
        {"Enter, pressed and released", [] { Stroke(Qt::Key_Return); }, {"first 13"}},
    };
    // Each case starts with an empty record and the focus on first, so the cases do not depend on
    // each other's order.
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
    // Polls by queuing itself again, one queued call per turn of the loop, so the code that shows
    // the box gets to run first; when turns reaches 0 it fails the test and exits the loop rather
    // than waiting for ever.
    ui::Application::Queue([act = std::move(act), &loop, turns]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        // The box must be both the active modal widget and the active window, so that the keys act
        // sends through KeyboardTarget reach it.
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
    // Each Enter release in the password box shows an error box, so the count tells whether the
    // release of the box's own Enter leaked back into it.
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
        // The press lands in the password box; nothing happens until its release.
        Press(Qt::Key_Return);
        // The box's own Enter closes it on the press; its release then goes to the password box.
        WhenBox(
            [&](QWidget* box) {
                Press(Qt::Key_Return);
                boxClosedOnPress = !box->isVisible();
            },
            loop);
        // This release runs OnKeyUp, which shows the box; the queued WhenBox answers it with a
        // press of Enter.
        Release(Qt::Key_Return);
        // Queued from here, this runs only after OnKeyUp has returned from the box.
        ui::Application::Queue([&] {
            // A box shown again would wait here: it is closed so that the loop goes on.
            ui::Application::Queue([] {
                if (auto* again = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) again->done(0);
            });
            // The window manager gives the form the keyboard back; the release goes where it is.
            ui::test::Activate(form);
            // The release of the Enter that closed the box goes to the password box, which never
            // got that press, so no second box opens.
            Release(Qt::Key_Return);
            loop.exit();
        });
    });
    // Runs the queued steps until the inner step or a failed WhenBox exits it.
    loop.exec();
    EXPECT_TRUE(boxClosedOnPress);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(password.Focused());
}

// Ctrl+Delete in a grid over a two-row table asks for confirmation. Escape is tried first so that
// both rows are still there when Enter confirms and deletes the current, first row.
TEST(GridKeys, CtrlDeleteAsksInARussianBoxThatEnterConfirmsAndEscapeRefuses) {
    Watchdog watchdog;
    CatalogueDb db;
    db.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (1,'Шкаф'),(2,'Сейф')");
    db::Table table;
    table.SetDatabaseName(db.Alias());
    table.SetTableName("STORAGE.DB");
    db::DataSource source;
    source.SetDataSet(&table);
    Shown form;
    ui::DBGrid grid{form};
    grid.SetBounds(0, 0, 300, 200);
    grid.SetDataSource(&source);
    table.Open();
    form.Open();
    grid.SetFocus();
    struct Case {
        int key;
        const char* left;
    };
    // After Escape the table keeps Шкаф|Сейф; after Enter only Сейф is left.
    for (const Case& c : {Case{Qt::Key_Escape, "Шкаф|Сейф"}, Case{Qt::Key_Return, "Сейф"}}) {
        QEventLoop loop;
        QString text;
        ui::Application::Queue([&] {
            WhenBox(
                [&](QWidget* box) {
                    text = static_cast<QMessageBox*>(box)->text();
                    Press(c.key);  // the box closes on the press
                },
                loop);
            // The press does not return while the box is up; WhenBox answers it from inside, and
            // then the loop exits.
            Press(Qt::Key_Delete, Qt::ControlModifier);  // the box is up until it is answered
            loop.exit();
        });
        loop.exec();
        // Waits, with a limit of 10000, until the grid's widget has the focus back after the box.
        ASSERT_TRUE(ui::test::ProcessEventsUntil([&] { return QApplication::focusWidget() == ui::test::WidgetOf(grid); }, 10000))
            << "the grid has the keys again";
        EXPECT_EQ(ui::detail::S(text), "Удалить запись?");
        // group_concat with a '|' separator gives the names of the rows left, in one string.
        EXPECT_EQ(db.Scalar("SELECT group_concat(S_name,'|') FROM STORAGE"), c.left) << "key " << c.key;
    }
}

// On the focused button Enter, keypad Enter and Space each click it once; Ctrl+Enter and a letter
// do not. The last part checks that a disabled plain button takes no Enter meant for the focused
// picture button.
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

// Enter goes to the default button only when the focused control leaves it unused. An edit leaves
// it, an editable memo takes it as a line break "\r\n", and a focused button is pressed itself.
// With no default button Enter in the edit clicks nothing.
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

// Two top menus, each with one item, and an edit to hold the focus; members are built in order, so
// the menu bar exists before its items.
struct WithMenu : Shown {
    ui::MainMenu menu{*this};
    ui::MenuItem file{menu, "Файл"};
    ui::MenuItem close{file, "Закрыть"};
    ui::MenuItem help{menu, "Справка"};
    ui::MenuItem about{help, "О программе..."};
    ui::Edit edit{*this};
};

// The form's QMenuBar child, or null when it has none.
QMenuBar* BarOf(ui::Form& form) { return ui::test::WidgetOf(form)->findChild<QMenuBar*>(); }

// F10 and a lone Alt press and release are run on a fresh form each. Each must choose the first
// menu, give the bar the focus and draw the entry differently, and Escape must hand the focus back
// to the edit. Right, Down and Enter then reach the first item of the second menu.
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
        // An image of the bar's area for its first entry, compared before and after to see that
        // the choice is drawn.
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
        // Lets the opened menu come up before Enter is sent to it.
        ui::Application::ProcessMessages();
        Stroke(Qt::Key_Return);  // chooses its first item
        ui::Application::ProcessMessages();
        EXPECT_EQ(abouts, 1) << way.name << ": arrows and Enter reach the item";
    }
}

// Alt held while X is struck fires the Alt+X item once and leaves the menu bar unchosen on the Alt
// release, with the focus still in the edit.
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

// On show the focus goes to the first control in tab order that can take it, here first at order 3
// after a read-only memo, a disabled edit and a hidden edit. A control chosen in OnShow wins
// instead. Once the chosen control is disabled and the handler is cleared, the focus goes to first
// again.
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

// Tab order follows creation: code, browse, log, date, note, notes, then around to code. The
// read-only log is left out and a date picker takes a single Tab.
TEST(Focus, TabPassesAReadOnlyMemoByAndTheDatePickerIsOneStop) {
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
    EXPECT_TRUE(browse.Focused()) << "a speed button is a tab stop";
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(date.Focused()) << "the read-only memo is none";
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(note.Focused()) << "one Tab leaves the date picker from its first field";
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(notes.Focused()) << "an editable memo is a tab stop";
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(code.Focused()) << "Tab leaves an editable memo too";
    Stroke(Qt::Key_Tab, Qt::ShiftModifier);
    // Three Shift+Tabs from code go back through notes and note to date.
    Stroke(Qt::Key_Tab, Qt::ShiftModifier);
    Stroke(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(date.Focused());
    log.SetReadOnly(false);
    // Made editable, log is the stop before date again.
    Stroke(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(log.Focused()) << "editable again, it is a tab stop again";
}

// The control's widget drawn into an image, used to see whether its look changes.
QImage Look(const ui::Control& control) { return ui::test::WidgetOf(control)->grab().toImage(); }

// Speed buttons and a label shown as a link are pressed with the mouse on the system; here the
// keyboard reaches them too.
TEST(Focus, TabReachesSpeedButtonsAndALinkWhichShowTheFocusAndActOnSpaceAndEnter) {
    // Three Tabs from the first edit reach the flat button, the raised button and the link in
    // turn. Each must look different once focused, and Space and Enter each click it once. The
    // plain label is no stop, and a mouse click on the raised button leaves the focus in the last
    // edit.
    Shown form;
    ui::Edit before{form};
    ui::SpeedButton flat{form}, raised{form};
    ui::Label link{form}, text{form};
    ui::Edit after{form};
    flat.SetBounds(0, 30, 117, 23);
    flat.SetCaption("Обновить");
    flat.SetFlat(true);
    raised.SetBounds(0, 60, 23, 21);
    raised.SetCaption("...");
    link.SetBounds(0, 90, 0, 13);
    link.SetCaption("проверить");
    link.SetTabStop(true);
    text.SetTop(110);
    after.SetTop(130);
    std::vector<std::string> clicks;
    flat.OnClick = [&] { clicks.push_back("flat"); };
    raised.OnClick = [&] { clicks.push_back("raised"); };
    link.OnClick = [&] { clicks.push_back("link"); };
    text.OnClick = [&] { clicks.push_back("text"); };
    const struct {
        const char* name;
        ui::Control& control;
    } stops[] = {{"flat", flat}, {"raised", raised}, {"link", link}};
    form.Open();
    std::vector<QImage> unfocused;
    for (const auto& stop : stops) unfocused.push_back(Look(stop.control));
    for (size_t i = 0; i < std::size(stops); ++i) {
        Stroke(Qt::Key_Tab);
        ASSERT_TRUE(stops[i].control.Focused()) << stops[i].name;
        EXPECT_NE(Look(stops[i].control), unfocused[i]) << stops[i].name << " shows the focus";
        for (const int key : {Qt::Key_Space, Qt::Key_Return}) {
            clicks.clear();
            Stroke(key);
            EXPECT_EQ(clicks, std::vector<std::string>{stops[i].name}) << "key " << key;
        }
    }
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(after.Focused()) << "a plain label is no stop";
    clicks.clear();
    QTest::mouseClick(ui::test::WidgetOf(raised), Qt::LeftButton);
    EXPECT_EQ(clicks, std::vector<std::string>{"raised"});
    EXPECT_TRUE(after.Focused()) << "a click presses the button and leaves the focus where it was";
}

// Starting on the day field, Right goes day, month, year and stays at the year; Left goes back and
// stays at the day. Each move selects the whole field.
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
    // Right from the day goes to the month, and Up takes month 11 to 12, giving 2026-12-17.
    Stroke(Qt::Key_Up);
    EXPECT_EQ(edit->date(), QDate(2026, 12, 17)) << "Up changes the field that Right went to";
}

// A date value built from year, month and day through DateParts, with no time of day.
text::TDateTime Day(int year, int month, int day) {
    text::DateParts p;
    p.year = year;
    p.month = month;
    p.day = day;
    return text::EncodeDateTime(p);
}

// The calendar inside the open popup, or null when no popup is open.
QCalendarWidget* OpenCalendar() {
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup->findChild<QCalendarWidget*>() : nullptr;
}

// Alt+Down, Alt+Up and F4 each open the calendar on the picker's day. Each drop key or Escape
// closes it with the picker unchanged, even after Down has moved the calendar a week on, so 12
// rounds give no change. Only Enter or a click on a day takes the day and counts as a change, and
// the noon time of day is kept each time.
TEST(DateTimePicker, TheDropDownKeysOpenAndCloseTheCalendarAndOnlyEnterOrAClickTakeADay) {
    Shown form;
    ui::DateTimePicker date{form};
    const double noon = 0.5;
    date.SetDateTime(Day(2026, 12, 17) + noon);
    int changes = 0;
    date.OnChange = [&] { ++changes; };
    form.Open();
    date.SetFocus();
    // The field that a stepping key would change.
    static_cast<QDateEdit*>(ui::test::WidgetOf(date))->setSelectedSection(QDateTimeEdit::YearSection);

    struct Key {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key dropKeys[] = {
        {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
        {"Alt+Up", Qt::Key_Up, Qt::AltModifier},
        {"F4", Qt::Key_F4, Qt::NoModifier},
    };
    const Key escape{"Escape", Qt::Key_Escape, Qt::NoModifier};
    for (const Key& open : dropKeys) {
        for (const Key& close : {dropKeys[0], dropKeys[1], dropKeys[2], escape}) {
            Stroke(open.key, open.modifiers);
            QCalendarWidget* calendar = OpenCalendar();
            ASSERT_NE(calendar, nullptr) << open.name << " opens the calendar";
            EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 17)) << "on the picker's day";
            Stroke(Qt::Key_Down);  // a week on, in the calendar
            Stroke(close.key, close.modifiers);
            EXPECT_EQ(OpenCalendar(), nullptr) << close.name << " closes it";
            EXPECT_TRUE(date.Focused());
            EXPECT_EQ(date.DateTime(), Day(2026, 12, 17) + noon) << open.name << ", then " << close.name;
        }
    }
    EXPECT_EQ(changes, 0);

    Stroke(Qt::Key_Down, Qt::AltModifier);
    Stroke(Qt::Key_Right);
    // Right moved the calendar from the 17th to the 18th; Enter takes it and closes the popup.
    Stroke(Qt::Key_Return);
    EXPECT_EQ(OpenCalendar(), nullptr);
    EXPECT_EQ(date.DateTime(), Day(2026, 12, 18) + noon) << "Enter takes the day, the time of day stays";
    EXPECT_EQ(changes, 1) << "as a user's change";

    Stroke(Qt::Key_F4);
    QCalendarWidget* calendar = OpenCalendar();
    ASSERT_NE(calendar, nullptr);
    auto* days = calendar->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    QModelIndex day25;
    // Rows from 1 on are searched for the cell showing 25.
    for (int row = 1; row < days->model()->rowCount(); ++row)
        for (int column = 0; column < days->model()->columnCount(); ++column)
            if (days->model()->index(row, column).data().toInt() == 25) day25 = days->model()->index(row, column);
    ASSERT_TRUE(day25.isValid());
    QTest::mouseClick(days->viewport(), Qt::LeftButton, Qt::NoModifier, days->visualRect(day25).center());
    EXPECT_EQ(OpenCalendar(), nullptr);
    EXPECT_EQ(date.DateTime(), Day(2026, 12, 25) + noon) << "a click takes the day";
    EXPECT_EQ(changes, 2);

    auto* edit = static_cast<QDateEdit*>(ui::test::WidgetOf(date));
    // The rectangle of the combo box's arrow is worked out from the style, so the click lands on
    // the picker's drop-down button.
    QStyleOptionComboBox option;
    option.initFrom(edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect button = edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, button.center());
    ASSERT_NE(OpenCalendar(), nullptr) << "the picker's button opens the calendar as well";
    Stroke(Qt::Key_Escape);
    EXPECT_EQ(date.DateTime(), Day(2026, 12, 25) + noon);
}

// Digits typed into the picker build a date field by field, and the value is taken only when the
// picker is left with Tab. A date that cannot exist leaves the old value and raises no change.
TEST(DateTimePicker, DigitsTypedGiveTheDateTypedOrLeaveTheValueAsItWas) {
    const double noon = 0.5;
    // How the focus comes into the picker.
    enum class Way {
        Tab,
        ShiftTab,
        // The window activated again after another, the year chosen before it was left.
        Reactivation
    };
    struct Case {
        const char* what;
        text::TDateTime from;
        Way way;
        const char* keys;  // digits; \x01 Home, \x02 Right
        text::TDateTime result;
    };
    // "52": 5 is a whole day, as no day begins with 5 and a second digit, so 2 goes to the month
    // and gives 5 February 2026. From 15 November, "3112" takes 31 before the month and becomes 31
    // December.
    const Case cases[] = {
        {"day, month and year in turn", Day(2026, 12, 17), Way::Tab, "31012027", Day(2027, 1, 31)},
        {"from a month without the 31st", Day(2027, 2, 28), Way::Tab, "31012027", Day(2027, 1, 31)},
        {"after Shift+Tab", Day(2026, 12, 17), Way::ShiftTab, "31012027", Day(2027, 1, 31)},
        {"after Shift+Tab, a day alone", Day(2026, 12, 17), Way::ShiftTab, "29", Day(2026, 12, 29)},
        {"in a window activated again", Day(2026, 12, 17), Way::Reactivation, "31012027", Day(2027, 1, 31)},
        {"Home goes to the day", Day(2026, 12, 17), Way::ShiftTab, "\x01" "31012027", Day(2027, 1, 31)},
        {"a two-digit year", Day(2026, 12, 17), Way::Tab, "310127", Day(2027, 1, 31)},
        {"the year alone, two digits", Day(2026, 12, 17), Way::Tab, "\x02\x02" "31", Day(2031, 12, 17)},
        {"a day of a 30-day month waits for the month", Day(2026, 11, 15), Way::Tab, "3112", Day(2026, 12, 31)},
        {"one digit that can take no second", Day(2026, 11, 15), Way::Tab, "52", Day(2026, 2, 5)},
        {"31.02 is no date", Day(2026, 12, 17), Way::Tab, "31022027", Day(2026, 12, 17)},
        {"nor is day 0", Day(2026, 12, 17), Way::Tab, "00", Day(2026, 12, 17)},
    };
    for (const Case& c : cases) {
        Shown form;
        ui::Edit before{form};
        ui::DateTimePicker date{form};
        ui::Edit after{form};
        date.SetTop(30);
        after.SetTop(60);
        date.SetDateTime(c.from + noon);
        int changes = 0;
        date.OnChange = [&] { ++changes; };
        form.Open();
        switch (c.way) {
        case Way::Tab: Stroke(Qt::Key_Tab); break;
        case Way::ShiftTab:
            after.SetFocus();
            Stroke(Qt::Key_Tab, Qt::ShiftModifier);
            break;
        case Way::Reactivation: {
            Stroke(Qt::Key_Tab);
            // Two Rights move to the year, so the case shows that typing after the window is
            // activated again still starts at the day.
            Stroke(Qt::Key_Right);
            Stroke(Qt::Key_Right);
            Shown other;
            other.Open();
            ASSERT_FALSE(form.Active()) << c.what;
            ui::test::Activate(form);
            break;
        }
        }
        ASSERT_TRUE(date.Focused()) << c.what;
        for (const char* k = c.keys; *k; ++k) {
            // \x01 strokes Home, \x02 strokes Right, and any other character is a digit sent as
            // Key_0 plus its value.
            if (*k == '\x01') Stroke(Qt::Key_Home);
            else if (*k == '\x02') Stroke(Qt::Key_Right);
            else Stroke(Qt::Key_0 + (*k - '0'));
            // After the second key stroke the value must still be the starting one.
            if (k == c.keys + 1) {
                EXPECT_EQ(date.DateTime(), c.from + noon) << c.what << ": a date half typed is no value yet";
            }
        }
        Stroke(Qt::Key_Tab);
        EXPECT_TRUE(after.Focused()) << c.what;
        EXPECT_EQ(text::DateToStr(date.DateTime()), text::DateToStr(c.result)) << c.what;
        EXPECT_EQ(date.DateTime(), c.result + noon) << c.what << ": the time of day stays";
        EXPECT_EQ(ui::detail::S(static_cast<QDateEdit*>(ui::test::WidgetOf(date))->text()), text::DateToStr(c.result))
            << c.what << ": the picker shows its value";
        // A case whose result equals its start counts no change; any other counts exactly one.
        EXPECT_EQ(changes, c.result == c.from ? 0 : 1) << c.what;
    }
}

// Shift+F10 opens the focused control's own popup menu when one is set, and the edit's standard
// menu with actions when not. The focus stays on the control after the menu closes.
TEST(ContextMenu, ShiftF10OpensTheFocusedControlsMenu) {
    Shown form;
    ui::PopupMenu menu{form};
    ui::MenuItem remove{menu, "Удалить"};
    ui::Edit edit{form}, plain{form};
    ui::Memo memo{form};
    ui::DBGrid grid{form};
    ui::ListView list{form};
    plain.SetTop(30);
    memo.SetTop(60);
    grid.SetTop(100);
    list.SetTop(150);
    for (ui::Control* c : std::initializer_list<ui::Control*>{&edit, &memo, &grid, &list}) c->SetPopupMenu(&menu);
    form.Open();
    const struct {
        const char* what;
        ui::Control& control;
        bool ownMenu;
    } cases[] = {
        {"edit", edit, true}, {"memo", memo, true}, {"grid", grid, true}, {"list", list, true},
        {"edit without a menu of its own: the edit's standard menu", plain, false},
    };
    for (const auto& c : cases) {
        c.control.SetFocus();
        Stroke(Qt::Key_F10, Qt::ShiftModifier);
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr) << c.what;
        EXPECT_EQ(shown == ui::detail::MenuOf(menu), c.ownMenu) << c.what;
        EXPECT_FALSE(shown->actions().isEmpty()) << c.what;
        shown->close();
        EXPECT_TRUE(c.control.Focused()) << c.what;
    }
}

// A grid source of 3 columns titled C0 to C2 and rows rows, with "x" in every cell.
struct Cells : ui::GridSource {
    int rows = 2;
    int ColumnCount() const override { return 3; }
    std::string ColumnTitle(int column) const override { return "C" + std::to_string(column); }
    int RowCount() const override { return rows; }
    std::string Cell(int, int) const override { return "x"; }
};

// Tab moves the grid's current cell one column on and keeps the focus in the grid. Ctrl+Tab leaves
// for the next control and skips the navigator, so the button after it gets the focus and takes
// Space and Enter. Ctrl+Shift+Tab goes back through the grid to the first edit.
TEST(DBGrid, TabGoesFromCellToCellAndCtrlTabLeavesForTheNextControlWhichShowsTheFocus) {
    Shown form;
    ui::Edit before{form};
    ui::DBGrid grid{form};
    ui::DBNavigator navigator{form};  // its buttons are pressed with the mouse only
    ui::Button after{form};
    grid.SetBounds(0, 30, 250, 100);
    navigator.SetBounds(0, 135, 250, 20);
    after.SetTop(160);
    Cells cells;
    grid.SetSource(&cells);
    int presses = 0;
    after.OnClick = [&] { ++presses; };
    form.Open();
    ASSERT_TRUE(before.Focused());
    Stroke(Qt::Key_Tab);
    ASSERT_TRUE(grid.Focused());
    auto* view = static_cast<QTableView*>(ui::test::WidgetOf(grid));
    const QModelIndex first = view->currentIndex();
    ASSERT_TRUE(first.isValid()) << "the grid has a current cell";
    Stroke(Qt::Key_Tab);
    EXPECT_TRUE(grid.Focused()) << "Tab stays in the grid";
    const QModelIndex current = view->currentIndex();
    EXPECT_EQ(current, first.siblingAtColumn(first.column() + 1)) << "and goes to the next cell";
    // Every cell holds the same text: what sets the current one apart is how it is drawn.
    const auto fill = [view](const QModelIndex& index) {
        const QRect cell = view->visualRect(index);
        // The pixel is sampled 4 from the cell's right edge at half height, away from the text.
        return view->viewport()->grab(cell).toImage().pixelColor(cell.width() - 4, cell.height() / 2);
    };
    // The style shades its highlight a little.
    const auto highlighted = [highlight = view->palette().color(QPalette::Highlight)](QColor c) {
        // A colour counts as the highlight when its three channels differ from the palette's
        // highlight by less than 24 in all.
        return std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
                   std::abs(c.blue() - highlight.blue()) < 24;
    };
    EXPECT_TRUE(highlighted(fill(current))) << "the current cell is highlighted";
    EXPECT_FALSE(highlighted(fill(first))) << "the cell before it is not";

    Stroke(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(after.Focused()) << "Ctrl+Tab goes on to the next control";
    const QImage cue = Look(after);
    Stroke(Qt::Key_Space);
    Stroke(Qt::Key_Return);
    EXPECT_EQ(presses, 2) << "where Space and Enter work";
    // With Shift held the key arrives as Backtab, so Ctrl+Shift+Tab is sent that way.
    Stroke(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(grid.Focused()) << "Ctrl+Shift+Tab comes back";
    // The image taken while the button had the focus differs from its look now, so it drew a focus
    // cue.
    EXPECT_NE(Look(after), cue) << "the button showed its focus";
    Stroke(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(before.Focused());
}

// A grid with 0 rows and a list with no items must still look different once focused.
TEST(Focus, AnEmptyGridOrListDrawsAFocusFrame) {
    Shown form;
    ui::Edit edit{form};
    ui::DBGrid grid{form};
    ui::ListView list{form};
    grid.SetBounds(0, 30, 250, 80);
    list.SetBounds(0, 120, 250, 60);
    Cells none;
    none.rows = 0;
    grid.SetSource(&none);
    form.Open();
    for (ui::Control* control : std::initializer_list<ui::Control*>{&grid, &list}) {
        edit.SetFocus();
        const QImage unfocused = Look(*control);
        control->SetFocus();
        EXPECT_NE(Look(*control), unfocused) << ui::test::WidgetOf(*control)->metaObject()->className();
    }
}

// A window opened by a key shows at once where the focus is; one opened by a click shows it from the
// first key that moves the focus, as on the system.
TEST(Focus, AWindowShownFromTheKeyboardDrawsTheFocusCueOfItsFocusedControlAtOnce) {
    // A window with a button, a check box, a radio button and an edit, of which OnShow focuses
    // one.
    struct Target : ui::Form {
        ui::Button button{*this};
        ui::CheckBox check{*this};
        ui::RadioButton radio{*this};
        ui::Edit edit{*this};
        Target() {
            SetClientSize(300, 200);
            button.SetCaption("ОК");
            check.SetCaption("Флажок");
            radio.SetCaption("Выбор");
            check.SetTop(40);
            radio.SetTop(80);
            edit.SetTop(120);
        }
    };
    const struct {
        const char* what;
        ui::Control& (*pick)(Target&);
    } controls[] = {
        {"button", [](Target& t) -> ui::Control& { return t.button; }},
        {"check box", [](Target& t) -> ui::Control& { return t.check; }},
        {"radio button", [](Target& t) -> ui::Control& { return t.radio; }},
    };
    // Each of the three controls is focused by the target's show handler, with the target opened
    // once by Space on a button and once by a mouse click. Tab and Shift+Tab bring the focus back
    // to the same control. Its look must then be unchanged after a keyboard opening, as the cue
    // was already drawn, and changed after a click, as the cue appears only then.
    for (const auto& c : controls) {
        for (const bool byKeyboard : {true, false}) {
            Shown opener;
            ui::Button open{opener};
            Target target;
            ui::Control& focused = c.pick(target);
            target.OnShow = [&] { focused.SetFocus(); };
            open.OnClick = [&] { target.Show(); };
            opener.Open();
            open.SetFocus();
            if (byKeyboard) Stroke(Qt::Key_Space);
            else QTest::mouseClick(ui::test::WidgetOf(open), Qt::LeftButton);
            ASSERT_TRUE(target.Visible());
            ui::test::Activate(target);
            ASSERT_TRUE(focused.Focused()) << c.what;
            const QImage shown = Look(focused);
            Stroke(Qt::Key_Tab);
            Stroke(Qt::Key_Tab, Qt::ShiftModifier);
            ASSERT_TRUE(focused.Focused()) << c.what;
            const QImage afterTab = Look(focused);
            if (byKeyboard) EXPECT_EQ(shown, afterTab) << c.what << " opened by a key shows its focus at once";
            else EXPECT_NE(shown, afterTab) << c.what << " opened by a click shows its focus after a Tab";
        }
    }
}

}  // namespace
