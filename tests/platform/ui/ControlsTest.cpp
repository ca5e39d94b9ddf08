/*
 * Checks how the ui control wrappers behave over their Qt widgets. The tests cover which user
 * actions and which changes made from code run the On... handlers, and how text, lists, colours,
 * pictures and layout reach the underlying widget. Most tests put controls on a Shown form and
 * drive them with ui::test helpers that simulate clicks, typing, key presses and choices.
 * ui::test::WidgetOf then exposes the Qt widget so its state can be inspected directly. Two
 * helpers support the checks: Darkest measures a control's rendering, and Bmp builds in-memory BMP
 * pictures for the glyph, image and icon tests.
 */
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"

namespace {

// A form with a 300x200 client area that is shown as soon as it is built, so its child widgets are
// visible, can receive simulated mouse and key events, and can be grabbed as images.
struct Shown : ui::Form {
    Shown() {
        SetClientSize(300, 200);
        Show();
    }
};

TEST(RadioButton, CheckedFromCodeRunsOnlyTheHandlerOfTheOneThatBecomesChecked) {
    Shown form;
    // All three radios have the same parent, so they form one group in which checking one unchecks
    // the others.
    ui::RadioButton r1{form}, r2{form}, r3{form};
    std::vector<std::string> calls;
    r1.OnClick = [&] { calls.push_back("1"); };
    r2.OnClick = [&] { calls.push_back("2"); };
    r3.OnClick = [&] { calls.push_back("3:" + std::to_string(r3.Checked())); };
    r1.SetChecked(true);
    r2.SetChecked(true);
    // Checking r2 from code unchecks r1, yet only r2's handler runs; a radio that loses its check
    // records nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(r1.Checked());
    r2.SetChecked(true);  // already checked: nothing runs
    EXPECT_EQ(calls.size(), 2u);

    // The click checks r3 before its handler runs, which is why the handler records "3:1".
    ui::test::Click(r3);  // the user's click runs the handler once, not once per signal
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "2", "3:1"}));
    EXPECT_FALSE(r2.Checked());

    r3.SetChecked(false);  // unchecking runs nothing and may leave the group without a checked radio
    EXPECT_FALSE(r1.Checked() || r2.Checked() || r3.Checked());
    EXPECT_EQ(calls.size(), 3u);
}

TEST(RadioButton, GroupsAreFormedByTheParent) {
    Shown form;
    ui::GroupBox group{form};
    // outside belongs to the form and inside belongs to the group box. The two parents make
    // separate groups, so checking inside leaves outside checked.
    ui::RadioButton outside{form}, inside{group};
    outside.SetChecked(true);
    inside.SetChecked(true);
    EXPECT_TRUE(outside.Checked());
    EXPECT_TRUE(inside.Checked());
}

TEST(CheckBox, HandlerRunsOnEveryChangeFromCodeAndFromTheUser) {
    Shown form;
    ui::CheckBox box{form};
    std::vector<bool> seen;
    box.OnClick = [&] { seen.push_back(box.Checked()); };
    bool markAtMouseUp = false;
    box.OnMouseUp = [&](ui::MouseButton, ui::ShiftState, int, int) { markAtMouseUp = box.Checked(); };
    box.SetChecked(true);
    // Setting true again is no change, so seen gets only true and then false from these three
    // calls.
    box.SetChecked(true);
    box.SetChecked(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    ui::test::Click(box);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    // OnMouseUp already sees the new Checked state, because the click toggles the mark first.
    EXPECT_TRUE(markAtMouseUp) << "the click toggles the mark before the release event";
}

TEST(CheckBox, DisabledBoxIgnoresTheMouse) {
    Shown form;
    ui::CheckBox box{form};
    int clicks = 0, ups = 0;
    box.OnClick = [&] { ++clicks; };
    box.OnMouseUp = [&](ui::MouseButton, ui::ShiftState, int, int) { ++ups; };
    box.SetEnabled(false);
    ui::test::Click(box);
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(clicks + ups, 0);
    box.SetEnabled(true);
    // A right click on the box, once it is enabled again, still reaches OnMouseUp.
    ui::test::Click(box, ui::MouseButton::Right);
    EXPECT_EQ(ups, 1);
}

TEST(Guard, ExceptionFromAUsersActionGoesToTheDefaultErrorBoxAndTheProgramCarriesOn) {
    // The default error box takes its caption from this application title.
    ui::Application::SetTitle("VELMOR 1.1");
    ui::test::DialogRecorder boxes;
    Shown form;
    ui::Button button{form};
    int runs = 0;
    button.OnClick = [&] {
        if (++runs == 1) throw std::runtime_error("Сбой обработчика");
    };
    // The first click throws. The guard catches the exception and shows one error box carrying its
    // message, and the second click still runs the handler normally.
    ui::test::Click(button);
    ui::test::Click(button);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "VELMOR 1.1");
    EXPECT_EQ(boxes.boxes[0].text, "Сбой обработчика");
    EXPECT_EQ(boxes.boxes[0].icon, ui::test::BoxIcon::Error);
}

TEST(Guard, HandlerRunByTheCodesChangeHandsItsExceptionToTheCaller) {
    ui::test::DialogRecorder boxes;
    Shown form;
    ui::CheckBox box{form};
    box.OnClick = [] { throw std::runtime_error("stop"); };
    // A handler run by SetChecked from code lets its exception pass to the caller and shows no
    // box; only the user's actions go through the guard.
    EXPECT_THROW(box.SetChecked(true), std::runtime_error);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(Edit, TypingCyrillicTextAndKeyUpCodes) {
    Shown form;
    ui::Edit edit{form};
    std::vector<uint16_t> keys;
    edit.OnKeyUp = [&](uint16_t& key, ui::ShiftState) { keys.push_back(key); };
    // Each typed character produces a key-up. The two Cyrillic letters report key 0, while space,
    // '5' and 'Z' report VK_SPACE and their own character codes.
    ui::test::TypeText(edit, "Ёж 5Z");
    EXPECT_EQ(edit.Text(), "Ёж 5Z");
    EXPECT_EQ(edit.SelStart(), 5) << "after what was typed";
    edit.SetText("Лаборатория 102, рядом с вытяжным шкафом");
    EXPECT_EQ(edit.SelStart(), 0) << "text set from code shows its start";
    ui::test::PressKey(edit, ui::VK_RETURN);
    ui::test::PressKey(edit, ui::VK_ESCAPE);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0, 0, ui::VK_SPACE, '5', 'Z', ui::VK_RETURN, ui::VK_ESCAPE}));

    // With a maximum length of 3, only the first three of the five typed letters stay. After
    // SetReadOnly(true), further typing changes nothing.
    edit.SetMaxLength(3);
    edit.Clear();
    ui::test::TypeText(edit, "абвгд");
    EXPECT_EQ(edit.Text(), "абв");
    edit.SetReadOnly(true);
    ui::test::TypeText(edit, "е");
    EXPECT_EQ(edit.Text(), "абв");
}

TEST(Edit, PasswordCharacterMasksTheText) {
    Shown form;
    ui::Edit edit{form};
    // A non-zero password character switches the line edit to Password echo mode, and the style
    // hint gives the masking glyph. Text() still returns the real text, and setting 0 returns the
    // edit to Normal mode.
    edit.SetPasswordChar('\x95');
    edit.SetText("секрет");
    auto* line = static_cast<QLineEdit*>(ui::test::WidgetOf(edit));
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    EXPECT_EQ(line->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, line), 0x2022);
    EXPECT_EQ(edit.Text(), "секрет");
    edit.SetPasswordChar(0);
    EXPECT_EQ(line->echoMode(), QLineEdit::Normal);
}

TEST(Memo, LinesInsertAtTheTopAndAppendAtTheEnd) {
    Shown form;
    ui::Memo memo{form};
    EXPECT_EQ(memo.Lines().Count(), 0);
    memo.Lines().Insert(0, "первая");
    memo.Lines().Insert(0, "новая");
    // Insert at 0 puts each new line first. Text() ends every line with CRLF, the last one
    // included.
    EXPECT_EQ(memo.Text(), "новая\r\nпервая\r\n");
    EXPECT_EQ(memo.Lines().Count(), 2);
    memo.SetText("a\r\nb");
    memo.Lines().Add("c");
    // Add appends to text set without a trailing break and adds no final CRLF. Lines().Text()
    // below still ends each line, the last one included, with CRLF.
    EXPECT_EQ(memo.Text(), "a\r\nb\r\nc");
    memo.Lines().Delete(1);
    EXPECT_EQ(memo.Lines().Text(), "a\r\nc\r\n");
    EXPECT_EQ(memo.Lines().Get(1), "c");
}

TEST(ComboBox, ListChangesKeepTheTextAndUserChoiceRunsOnClick) {
    Shown form;
    ui::ComboBox combo{form};
    int clicks = 0;
    combo.OnClick = [&] { ++clicks; };
    // Changes to the list leave the typed text alone and select nothing, so ItemIndex stays -1
    // although "0" is an item. IndexOf matches whole items only, so "1" is not found even though
    // "12" starts with it.
    combo.SetText("0");
    combo.Items().Insert(0, "0");
    combo.Items().Insert(0, "12");
    EXPECT_EQ(combo.Text(), "0");
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.Items().IndexOf("12"), 0);
    EXPECT_EQ(combo.Items().IndexOf("1"), -1);
    EXPECT_EQ(clicks, 0);
    // ChooseItem acts as the user's choice: it copies the item into Text and runs OnClick once.
    ui::test::ChooseItem(combo, 0);
    EXPECT_EQ(combo.Text(), "12");
    EXPECT_EQ(clicks, 1);
    combo.SetItemIndex(1);
    EXPECT_EQ(combo.Text(), "0");
    EXPECT_EQ(clicks, 1) << "selecting from code is not the user's choice";
    combo.Clear();
    EXPECT_EQ(combo.Text(), "");
    EXPECT_EQ(combo.Items().Count(), 0);

    ui::ComboBox list{form, ui::ComboBox::Style::DropDownList};
    // The items are split at each CRLF, giving two items. A DropDownList starts with none selected
    // and an empty Text until SetItemIndex picks one.
    list.Items().SetText("A\r\nVELMOR\r\n");
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.Text(), "");
    list.SetItemIndex(1);
    EXPECT_EQ(list.Text(), "VELMOR");
}

TEST(ComboBox, TypedTextStaysAsTypedAndKeyUpReportsEachKey) {
    Shown form;
    ui::ComboBox combo{form};
    combo.Items().Add("123");
    std::vector<std::string> texts;
    combo.OnKeyUp = [&](uint16_t&, ui::ShiftState) { texts.push_back(combo.Text()); };
    combo.SetText("");
    ui::test::TypeText(combo, "12");
    ui::test::PressKey(combo, ui::VK_RETURN);
    // OnKeyUp sees the text after each key: "1", then "12", then "12" again for Enter, which
    // leaves the text unchanged.
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "12", "12"}));
    EXPECT_EQ(combo.Items().Count(), 1) << "Enter adds nothing to the list";
    combo.SetText("45");
    combo.SetSelStart(1);
    EXPECT_EQ(combo.SelStart(), 1);
}

TEST(ComboBox, KeysArrivingWhereThePlatformDeliversThemReachKeyUp) {
    // A keyboard's keys go to the focus widget, which for an editable combo box is the box itself,
    // not its line edit.
    Shown form;
    ui::Edit before{form};
    ui::ComboBox combo{form};
    std::vector<std::string> texts;
    combo.OnKeyUp = [&](uint16_t& key, ui::ShiftState) { texts.push_back(combo.Text() + "/" + std::to_string(key)); };
    combo.SetText("");
    combo.SetFocus();
    QWidget* focus = ui::test::WidgetOf(combo)->focusWidget();
    ASSERT_NE(focus, nullptr);
    // Press and release of the 7 key are sent straight to the focus widget, as a keyboard would
    // deliver them. The combo must still take the text and report key 55, the character code of
    // '7'.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        QApplication::sendEvent(focus, &key);
    }
    EXPECT_EQ(combo.Text(), "7");
    EXPECT_EQ(texts, std::vector<std::string>{"7/55"});
}

TEST(DateTimePicker, ChangeEventIsTheUsersOnlyAndTheTimeOfDayStays) {
    Shown form;
    ui::DateTimePicker picker{form};
    int changes = 0;
    picker.OnChange = [&] { ++changes; };
    // day carries a date at midnight and time only a time of day, so day + time is the combined
    // value the picker is expected to hold.
    const text::TDateTime day = text::EncodeDateTime({2024, 3, 15, 0, 0, 0, 0});
    const text::TDateTime time = text::EncodeDateTime({1899, 12, 30, 14, 30, 0, 0});
    picker.SetDate(day);
    picker.SetTime(time);
    EXPECT_EQ(changes, 0);
    EXPECT_DOUBLE_EQ(picker.DateTime(), day + time);
    // ChangeDate acts as the user and moves the date two days on. OnChange runs once, and the time
    // of day set earlier is kept.
    ui::test::ChangeDate(picker, day + 2);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(picker.DateTime(), day + 2 + time);
}

TEST(Label, CaptionWithLineBreakAndFontColourArithmetic) {
    Shown form;
    ui::Label label{form};
    label.SetCaption("Домен\r\nlocalhost:");
    EXPECT_EQ(label.Caption(), "Домен\r\nlocalhost:");
    label.SetFontColor(ui::RGB(210, 0, 64));
    // FontColor is a plain integer. Subtracting 3 takes red from 210 to 207 and leaves the other
    // parts alone, which shows that red sits in the lowest byte of the RGB value.
    label.SetFontColor(label.FontColor() - 3);
    EXPECT_EQ(label.FontColor(), ui::RGB(207, 0, 64));
    EXPECT_EQ(ui::test::WidgetOf(label)->palette().color(QPalette::WindowText), QColor(207, 0, 64));
}

// The darkest pixel of what the control shows.
int Darkest(const ui::Control& control) {
    // Grabs what the widget draws and keeps the lowest grey level over all pixels, from 0 for
    // black to 255 for white; it returns 255 if the grab is empty.
    const QImage image = ui::test::WidgetOf(control)->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

TEST(Label, GreyedOnlyWhenTheProgramDisablesIt) {
    Shown form;
    ui::Label label{form};
    label.SetBounds(16, 80, 80, 13);
    label.SetCaption("Имя домена:");
    ui::ComboBox combo{form};
    combo.SetBounds(16, 98, 305, 21);
    combo.SetEnabled(false);
    EXPECT_TRUE(label.Enabled());
    // The two thresholds separate the cases: below 0x30 means text drawn in a dark window-text
    // colour, above 0x60 means greyed text.
    EXPECT_LT(Darkest(label), 0x30) << "drawn in the window text colour beside a disabled box";
    label.SetEnabled(false);
    EXPECT_FALSE(label.Enabled());
    EXPECT_GT(Darkest(label), 0x60) << "greyed once disabled";
    label.SetEnabled(true);
    EXPECT_LT(Darkest(label), 0x30);
}

TEST(Label, AutoSizeFollowsTheTextAndTheFont) {
    Shown form;
    ui::Label label{form};
    label.SetCaption("нет");
    // AutoSize is on from the start, so the width follows the caption: "нет" gives a narrower
    // label than "BALANSE.DB".
    const int shortWidth = label.Width();
    label.SetCaption("BALANSE.DB");
    EXPECT_GT(label.Width(), shortWidth);
    const QLabel* widget = static_cast<QLabel*>(ui::test::WidgetOf(label));
    EXPECT_GE(label.Width(), widget->fontMetrics().horizontalAdvance(widget->text()));
    const int regular = label.Width();
    label.SetFontStyle(ui::fsBold);
    EXPECT_GT(label.Width(), regular) << "a bolder face takes more room";
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 20, 13);
    label.SetCaption("Выбрана таблица:");
    // Once AutoSize is off, the 20-pixel width set by SetBounds stays even under a longer caption.
    EXPECT_EQ(label.Width(), 20) << "without autosize the bounds stay";
}

TEST(Label, ClickAndDoubleClick) {
    Shown form;
    ui::Panel panel{form};
    panel.SetBounds(0, 0, 200, 100);
    int panelClicks = 0;
    panel.OnClick = [&] { ++panelClicks; };
    ui::Label label{panel};
    label.SetCaption("проверить");
    int clicks = 0, doubles = 0;
    label.OnClick = [&] { ++clicks; };
    label.OnDblClick = [&] { ++doubles; };
    ui::test::Click(label);
    ui::test::DoubleClick(label);
    // A double click also runs OnClick, so one Click plus one DoubleClick gives 3 clicks and 1
    // double.
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(panelClicks, 0) << "a click belongs to the control under the mouse only";
    ui::test::Click(panel);
    EXPECT_EQ(panelClicks, 1);
}

// A picture of the given size: one colour with a square of another in the middle.
std::string Bmp(int size, QColor around, QColor middle) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(around);
    // The middle square runs from size/4 up to 3*size/4. For 16 that is pixels 4 to 11, so (8,8)
    // is the middle colour and the bottom-left pixel (0,15) is the outer one. For 20 it is 5 to
    // 14, so (1,1) is outer and (10,10) is middle.
    for (int y = size / 4; y < size * 3 / 4; ++y)
        for (int x = size / 4; x < size * 3 / 4; ++x) image.setPixelColor(x, y, middle);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The picture is encoded as BMP bytes in a std::string, the form that SetGlyph, SetPicture and
    // SetIcon take.
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

TEST(Pictures, ButtonGlyphAndTransparentImageDropTheirBottomLeftColour) {
    Shown form;
    ui::BitBtn button{form};
    button.SetGlyph(Bmp(16, Qt::magenta, Qt::blue));
    auto* widget = static_cast<QAbstractButton*>(ui::test::WidgetOf(button));
    const QImage glyph = widget->icon().pixmap(16, 16).toImage();
    // The colour of the glyph's bottom-left pixel, magenta here, becomes fully transparent, while
    // the blue middle keeps its colour.
    EXPECT_EQ(qAlpha(glyph.pixel(0, 15)), 0);
    EXPECT_EQ(glyph.pixelColor(8, 8), QColor(Qt::blue));

    ui::Image image{form};
    EXPECT_FALSE(image.HasPicture());
    // Bytes that are not a picture make SetPicture return false, and the image still has no
    // picture.
    EXPECT_FALSE(image.SetPicture("not a picture"));
    ASSERT_TRUE(image.SetPicture(Bmp(20, Qt::yellow, Qt::red)));
    // Transparent makes the picture's bottom-left colour clear, so the yellow edge gets alpha 0
    // and the red middle stays opaque.
    image.SetTransparent(true);
    const QImage shown = static_cast<QLabel*>(ui::test::WidgetOf(image))->pixmap().toImage();
    EXPECT_EQ(qAlpha(shown.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(10, 10)), 255);
}

TEST(Pictures, IconsDropTheirBottomLeftColourAndAFormWithoutOneShowsTheProgramsIcon) {
    const auto corner = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixelColor(0, 15); };
    const auto middle = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); };
    ui::Form own, plain;
    own.SetIcon(Bmp(16, Qt::magenta, Qt::blue));
    EXPECT_EQ(corner(ui::test::WidgetOf(own)->windowIcon()).alpha(), 0);
    EXPECT_EQ(middle(ui::test::WidgetOf(own)->windowIcon()), QColor(Qt::blue));

    // The application icon shows on a form that has none of its own, with its corner colour
    // dropped as well; the form with its own icon keeps it.
    ui::Application::SetIcon(Bmp(16, Qt::magenta, Qt::darkGreen));
    EXPECT_EQ(corner(ui::test::WidgetOf(plain)->windowIcon()).alpha(), 0);
    EXPECT_EQ(middle(ui::test::WidgetOf(plain)->windowIcon()), QColor(Qt::darkGreen));
    EXPECT_EQ(middle(ui::test::WidgetOf(own)->windowIcon()), QColor(Qt::blue)) << "its own icon stays";
}

TEST(Form, PixelsOfTheTransparentColourShowWhatLiesBehind) {
    ui::Form form;
    form.SetClientSize(100, 100);
    form.SetColor(ui::RGB(0, 0, 255));
    // With yellow as the transparent colour, the yellow 20x20 panel at the corner is cut out of
    // the form's mask. (5,5) therefore falls outside the mask, while (50,50) on the blue form
    // stays inside.
    form.SetTransparentColor(ui::clYellow);
    ui::Panel corner{form};
    corner.SetBevelOuter(ui::Panel::Bevel::None);
    corner.SetBounds(0, 0, 20, 20);
    corner.SetColor(ui::clYellow);
    form.Show();
    const QRegion mask = ui::test::WidgetOf(form)->mask();
    EXPECT_FALSE(mask.contains(QPoint(5, 5)));
    EXPECT_TRUE(mask.contains(QPoint(50, 50)));
}

TEST(Layout, AlignedAndAnchoredControlsFollowTheParent) {
    ui::Form form;
    form.SetBorderStyle(ui::BorderStyle::Sizeable);
    form.SetClientSize(400, 300);
    ui::Panel bottom{form};
    // bottom is 41 high and aligned to the bottom, so its top is 300 - 41 = 259 and it stretches
    // to the full 400 width; rest fills the remaining 259. After resizing to 500x400, bottom's top
    // becomes 359, and rest grows by 100 each way. corner keeps its distance to rest's right and
    // bottom edges, so it moves from (300,200) to (400,300).
    bottom.SetBounds(0, 0, 10, 41);
    bottom.SetAlign(ui::Align::Bottom);
    ui::Panel rest{form};
    rest.SetAlign(ui::Align::Client);
    ui::Button corner{rest};
    corner.SetBounds(300, 200, 80, 20);
    corner.SetAnchors(ui::akRight | ui::akBottom);
    EXPECT_EQ(bottom.Top(), 259);
    EXPECT_EQ(bottom.Width(), 400);
    EXPECT_EQ(rest.Height(), 259);
    form.SetClientSize(500, 400);
    EXPECT_EQ(bottom.Top(), 359);
    EXPECT_EQ(rest.Width(), 500);
    EXPECT_EQ(corner.Left(), 400);
    EXPECT_EQ(corner.Top(), 300);
}

TEST(PageControl, PagesHoldTheirControls) {
    Shown form;
    ui::PageControl pages{form};
    ui::TabSheet general{pages, "Общие"}, security{pages, "Безопасность"};
    ui::Label onSecond{security};
    // The first page is active by default, so the label on the second page stays hidden until
    // SetActivePage makes that page active.
    EXPECT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(pages.ActivePageIndex(), 0);
    EXPECT_EQ(security.Caption(), "Безопасность");
    EXPECT_FALSE(ui::test::WidgetOf(onSecond)->isVisible());
    pages.SetActivePage(security);
    EXPECT_EQ(security.PageIndex(), 1);
    EXPECT_TRUE(ui::test::WidgetOf(onSecond)->isVisible());
}

TEST(MenuItem, RadioItemsCheckThemselvesAndDisabledItemsDoNothing) {
    Shown form;
    ui::MainMenu menu{form};
    ui::MenuItem operation{menu, "Операция"};
    ui::MenuItem out{operation, "Расход"}, in{operation, "Приход"};
    // Both items are radio items in group 1 with auto-check on. Clicking in checks it before its
    // handler runs, hence "in:1", and unchecks out without running out's handler.
    for (ui::MenuItem* item : {&out, &in}) {
        item->SetRadioItem(true);
        item->SetAutoCheck(true);
        item->SetGroupIndex(1);
    }
    out.SetChecked(true);
    std::vector<std::string> calls;
    in.OnClick = [&] { calls.push_back("in:" + std::to_string(in.Checked())); };
    out.OnClick = [&] { calls.push_back("out"); };
    ui::test::ClickMenu(in);
    EXPECT_TRUE(in.Checked());
    EXPECT_FALSE(out.Checked());
    in.SetEnabled(false);
    ui::test::ClickMenu(in);
    in.Click();
    // Once in is disabled, neither a menu click nor Click() runs its handler, so only the first
    // call is recorded.
    EXPECT_EQ(calls, (std::vector<std::string>{"in:1"}));
}

TEST(Form, MainMenuKeepsTheClientSize) {
    ui::Form form;
    ui::MainMenu menu{form};
    ui::MenuItem file{menu, "Файл"};
    ui::MenuItem close{file, "Закрыть"};
    close.SetShortCut("Alt+X");
    form.SetClientSize(473, 300);
    // Adding a main menu does not shrink the client area; SetClientSize gives exactly the
    // requested 473x300.
    EXPECT_EQ(form.ClientWidth(), 473);
    EXPECT_EQ(form.ClientHeight(), 300);
}

}  // namespace
