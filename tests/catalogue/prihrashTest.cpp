/*
 * Tests the entry window that records a movement of a reagent or a piece of equipment and changes
 * that item's stock. Showing the window connects its tables, sets the next movement number to the
 * number of stored movements plus one, and sets the date picker to the clock's time. Typing a code
 * looks the item up under the kind chosen on the radio buttons and fills the name, note, place and
 * class picture. The store button checks the inputs, stores the movement and the stock change
 * together, logs the movement newest first and resets the inputs for the next one. EntryWindow
 * runs over the sample catalogue with a fixed clock, and EntryStore over a small catalogue with
 * eleven movements.
 */
#include "catalogue/prihrash.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/CatalogueTables.h"
#include "catalogue/searchreactiv.h"
#include "platform/db/Query.h"
#include "platform/ui/QtAccess.h"
#include "shell/ProgramFixture.h"
#include "support/CatalogueDb.h"
#include "support/Keys.h"

namespace {

using testing::ElementsAre;
using testing::StartsWith;

// The quantity box is red for outgoing movements and green for incoming ones.
constexpr ui::Color Green = ui::RGB(0xC7, 0xF1, 0xCC);
constexpr ui::Color Red = ui::RGB(0xF2, 0xC6, 0xC9);

// The program's windows over a catalogue, logged in for reading and writing, with a fixed clock.
class EntryWindow : public ProgramFixture {
protected:
    // Defaults to the sample catalogue. EntryStore passes the empty one so that its counts stay
    // small.
    explicit EntryWindow(CatalogueDb::Content content = CatalogueDb::DefaultDatabase) : catalogue(content) {}

    CatalogueDb catalogue;
    // Fixed at 17.12.2026 10:30:15. Stored dates take their time of day from this value, so the
    // dates in the expectations can be exact.
    const text::TDateTime shownAt = text::EncodeDateTime({2026, 12, 17, 10, 30, 15, 0});

    // The alias, the fixed clock and the access code 2 are all set before Start, which brings up
    // the program's windows.
    void SetUp() override {
        ProgramFixture::SetUp();
        WriteTemplate();
        SettingsStore::SetBDName(catalogue.Alias());
        os::SetFixedNow(&shownAt);
        AuthECode = 2;
        Start();
    }
    void TearDown() override {
        // Clears the fixed clock so later tests read the real time.
        os::SetFixedNow(nullptr);
        ProgramFixture::TearDown();
    }

    // A visible group box shows that the showing connected. Without an alias it stays hidden.
    void Show() {
        priras->Show();
        ASSERT_TRUE(priras->GroupBox1.Visible());
    }

    // Types a code into the emptied code box, key by key.
    void TypeCode(const std::string& code) {
        // Starting from an empty box keeps a previous code from combining with the typed digits
        // and triggering the wrap.
        priras->ComboBox1.SetText("");
        ui::test::TypeText(priras->ComboBox1, code);
    }

    std::string Count(const char* table) const { return catalogue.Scalar(std::string("SELECT count(*) FROM ") + table); }
    // In the regional form: "12,5".
    std::string Stock(int code, bool equipment) const {
        // The kind is part of the filter because a reagent and a piece of equipment can share a
        // code.
        return catalogue.Scalar("SELECT R_current_quant FROM REACTIV WHERE R_code=" + std::to_string(code) +
                                " AND is_equipment=" + (equipment ? "1" : "0"));
    }
};

// What the picture control shows, as an image, and a picture's bytes decoded the same way.
QImage Shown(const ui::DBImage& image) { return static_cast<QLabel*>(ui::test::WidgetOf(image))->pixmap().toImage(); }
// Round-trips the image through a pixmap so that its pixel format matches what Shown reads back
// from the label.
QImage Decoded(const std::string& bytes) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    return QPixmap::fromImage(image).toImage();
}

// Outgoing is the designed direction: its menu item is checked and disabled, so only the other
// direction can be chosen.
TEST_F(EntryWindow, DesignedStateBeforeTheFirstShowing) {
    EXPECT_EQ(priras->Caption(), "Ввод сведений о приходе или расходе");
    EXPECT_EQ(priras->Width(), 473);
    EXPECT_EQ(priras->Height(), 504);
    EXPECT_FALSE(priras->GroupBox1.Visible());
    EXPECT_EQ(priras->GroupBox1.Caption(), "Сведения о расходе");
    EXPECT_TRUE(priras->RadioButton1.Checked());
    EXPECT_FALSE(priras->RadioButton2.Checked());
    EXPECT_EQ(priras->Label2.Caption(), "*Код реактива");
    EXPECT_EQ(priras->Label4.Caption(), "*Количество, грамм");
    EXPECT_EQ(priras->Label7.Caption(), "0");
    EXPECT_EQ(priras->ComboBox1.Text(), "0");
    EXPECT_EQ(priras->Button1.Caption(), "Расход !");
    EXPECT_EQ(priras->Edit3.GetColor(), Red);
    EXPECT_EQ(priras->SpeedButton1.Hint(), "Обзор списка реактивов");
    EXPECT_TRUE(priras->N5.Checked());
    EXPECT_FALSE(priras->N5.Enabled());
    EXPECT_FALSE(priras->N4.Checked());
    EXPECT_TRUE(priras->N4.Enabled());
    EXPECT_EQ(priras->WarnICO.Width(), 60);
    EXPECT_EQ(priras->WarnICO.Height(), 60);
    EXPECT_TRUE(priras->Edit1.ReadOnly());
    EXPECT_TRUE(priras->Edit4.ReadOnly());
}

// The showing counts 810 movements and offers 811, places the initial "0" into the code history,
// and positions the class table on the no-item class so the picture shows that class's icon.
TEST_F(EntryWindow, ShowingConnectsPreparesTheNextMovementAndShowsTheNoItemPicture) {
    Show();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(priras->Label7.Caption(), "811") << "810 movements in the sample catalogue";
    EXPECT_EQ(priras->ComboBox1.Text(), "0");
    EXPECT_EQ(priras->ComboBox1.Items().Text(), "0\r\n") << "the fresh window's text enters the history";
    EXPECT_EQ(priras->Table4.RecNo(), catalogue::NoItemClass);
    ASSERT_TRUE(priras->WarnICO.HasPicture());
    EXPECT_EQ(Shown(priras->WarnICO), Decoded(priras->Table4.FieldByName("W_ico").AsBytes()));
    EXPECT_NEAR(priras->DateTimePicker1.DateTime(), shownAt, 1e-8) << "today, at the time of the showing";
    EXPECT_EQ(Tpriras::CodeWrapLength, 4);

    // A later showing with the tables still open: no error, the number counted anew.
    priras->Hide();
    catalogue.Exec("DELETE FROM BALANSE WHERE rowid>800");
    Show();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(priras->Label7.Caption(), "801");
}

// Framed, the window keeps its outer size and its working area reaches down to the margin it keeps at
// the left: no empty band under it. The log takes the room, inside the box.
TEST_F(EntryWindow, TheWorkingAreaFillsTheFramedWindowDownToItsMargin) {
    Show();
    EXPECT_EQ(priras->Width(), 473);
    EXPECT_EQ(priras->Height(), 504);
    const ui::GroupBox& box = priras->GroupBox1;
    // The gap between the group box's bottom and the client area's bottom equals the box's left
    // offset, so the margins match.
    EXPECT_EQ(priras->ClientHeight() - (box.Top() + box.Height()), box.Left());
    EXPECT_LT(priras->Memo2.Top() + priras->Memo2.Height(), box.Height());
    EXPECT_GE(priras->Memo2.Height(), 81);
}

// The onModal hook checks the window while it is modal and closes it through the menu, after which
// the window is hidden.
TEST_F(EntryWindow, FirstTaskButtonOpensTheWindowModallyAndCloseEndsIt) {
    onModal = [this](ui::Form& form) {
        if (&form != priras) return;
        EXPECT_TRUE(priras->GroupBox1.Visible());
        EXPECT_EQ(priras->Label7.Caption(), "811");
        ui::test::ClickMenu(priras->N2);
    };
    StartForm->BitBtn1Click();
    EXPECT_THAT(modals, ElementsAre(priras));
    EXPECT_FALSE(priras->Visible());
}

TEST_F(EntryWindow, OpensReadyForACodeAndTabWalksTheInputsWithOneStopForTheDate) {
    Show();
    EXPECT_TRUE(priras->ComboBox1.Focused()) << "typing a code needs no Tab first";
    // The memos are skipped, while the search button and the date picker each take a single stop.
    const ui::Control* order[] = {&priras->Edit1,           &priras->SpeedButton1, &priras->Edit4,
                                  &priras->Edit3,           &priras->DateTimePicker1, &priras->Button1,
                                  &priras->Edit2,           &priras->RadioButton1, &priras->RadioButton2};
    QWidget* window = ui::test::WidgetOf(*priras);
    for (const ui::Control* next : order) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(next->Focused()) << "the memos are no tab stops, the search button and the date are";
    }
}

// Without an alias the window still shows, but its movement table stays closed and the working
// area stays hidden.
TEST_F(EntryWindow, NoAliasShowsBoxAAndAnEmptyWindowUntilAnAliasIsSet) {
    SettingsStore::SetBDName("");
    priras->Show();
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Имя базы данных не задано или недостаточно прав."});
    EXPECT_EQ(dialogs.boxes[0].owner, priras);
    EXPECT_FALSE(priras->GroupBox1.Visible());
    EXPECT_TRUE(priras->Visible());
    EXPECT_FALSE(priras->Table1.Active());
}

// With 56 items, two digits make the wrap length 3. "1" and then "12" look up codes 1 and 12, and
// the third digit makes "123", which is cut to "3".
TEST_F(EntryWindow, TypedCodeStartsOverAtTheWrapLength) {
    // 56 items: two digits, so the wrap length is 3.
    Show();
    priras->ComboBox1.SetText("");
    ui::test::TypeText(priras->ComboBox1, "1");
    EXPECT_EQ(Tpriras::CodeWrapLength, 3);
    EXPECT_EQ(priras->Edit1.Text(), "Натрия хлорид");
    ui::test::TypeText(priras->ComboBox1, "2");
    EXPECT_EQ(priras->ComboBox1.Text(), "12");
    EXPECT_EQ(priras->Edit1.Text(), "Гексан");
    ui::test::TypeText(priras->ComboBox1, "3");
    EXPECT_EQ(priras->ComboBox1.Text(), "3");
    EXPECT_EQ(priras->Edit1.Text(), "Кислота серная");
    EXPECT_EQ(priras->Memo1.Text(), "ХЧ, 94%, плотность 1,83");
    EXPECT_EQ(priras->Memo1.Hint(), "H2SO4");
    EXPECT_EQ(priras->Edit4.Text(), "Шкаф для кислот");
    EXPECT_EQ(priras->Edit4.Hint(), "Лаборатория 102, рядом с вытяжным шкафом");
    // The class table sits on the record of item 3's class, and the picture's hint is that class's
    // text.
    EXPECT_EQ(priras->Table4.RecNo(), 9);
    EXPECT_EQ(priras->WarnICO.Hint(), catalogue.Scalar("SELECT W_text FROM WARNCLASS WHERE rowid=9"));
    ui::test::TypeText(priras->ComboBox1, "4");
    // After the cut, the caret stays behind the kept "3", so the next key appends to it.
    EXPECT_EQ(priras->ComboBox1.Text(), "34") << "the caret stands after the character kept";

    // A second showing begins with the wrap length 4 again.
    priras->Hide();
    // The showing resets the wrap length to 4, but the first key recomputes it as 3, so "123" is
    // cut to "3" again.
    Show();
    TypeCode("123");
    EXPECT_EQ(priras->ComboBox1.Text(), "3");
}

// Esc clears only the code box. A store with the empty code gets the store's error box instead of
// the required-field warning, and nothing is stored.
TEST_F(EntryWindow, EscEmptiesTheCodeButKeepsTheItemAndANonIntegerCodeGoesToTheDefaultBox) {
    Show();
    TypeCode("3");
    ui::test::PressKey(priras->ComboBox1, ui::VK_ESCAPE);
    EXPECT_EQ(priras->ComboBox1.Text(), "");
    EXPECT_EQ(priras->Edit1.Text(), "Кислота серная");
    ui::test::TypeText(priras->Edit3, "5");
    ui::test::Click(priras->Button1);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Ошибка");
    EXPECT_THAT(dialogs.boxes[0].text, StartsWith("Ошибка добавления записи: "));
    EXPECT_EQ(Count("BALANSE"), "810");

    dialogs.boxes.clear();
    // A code that does not convert goes to the default error box at the key itself, before any
    // store is attempted.
    ui::test::TypeText(priras->ComboBox1, "x");
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"'x' is not a valid integer value"});
    EXPECT_EQ(dialogs.boxes[0].caption, "VELMOR 1.1");
}

// The kind radios relabel the captions for grams or pieces. The direction items swap their checked
// and enabled states and recolour the quantity box, and a second click on the checked item changes
// nothing.
TEST_F(EntryWindow, KindAndDirectionSwitchCaptionsAndColours) {
    Show();
    ui::test::Click(priras->RadioButton2);
    EXPECT_EQ(priras->Label2.Caption(), "*Код оборуд-я");
    EXPECT_EQ(priras->Label3.Caption(), "Описание/примечание к оборудованию");
    EXPECT_EQ(priras->Label9.Caption(), "Место для хранения этого оборудования");
    EXPECT_EQ(priras->Label4.Caption(), "*Количество, штук");
    ui::test::Click(priras->RadioButton1);
    EXPECT_EQ(priras->Label2.Caption(), "*Код реактива");
    EXPECT_EQ(priras->Label3.Caption(), "Описание/примечание к реактиву");
    EXPECT_EQ(priras->Label9.Caption(), "Место для хранения этого реактива");
    EXPECT_EQ(priras->Label4.Caption(), "*Количество, грамм");

    ui::test::ClickMenu(priras->N4);
    EXPECT_TRUE(priras->N4.Checked());
    EXPECT_FALSE(priras->N5.Checked());
    EXPECT_FALSE(priras->N4.Enabled());
    EXPECT_TRUE(priras->N5.Enabled());
    EXPECT_EQ(priras->GroupBox1.Caption(), "Сведения о приходе");
    EXPECT_EQ(priras->Button1.Caption(), "Приход !");
    EXPECT_EQ(priras->Edit3.GetColor(), Green);
    ui::test::ClickMenu(priras->N4);
    EXPECT_TRUE(priras->N4.Checked()) << "the checked item cannot be chosen again";
    ui::test::ClickMenu(priras->N5);
    EXPECT_TRUE(priras->N5.Checked());
    EXPECT_FALSE(priras->N5.Enabled());
    EXPECT_TRUE(priras->N4.Enabled());
    EXPECT_EQ(priras->GroupBox1.Caption(), "Сведения о расходе");
    EXPECT_EQ(priras->Button1.Caption(), "Расход !");
    EXPECT_EQ(priras->Edit3.GetColor(), Red);

    // Both survive the next showing.
    ui::test::ClickMenu(priras->N4);
    ui::test::Click(priras->RadioButton2);
    priras->Hide();
    Show();
    EXPECT_TRUE(priras->N4.Checked());
    EXPECT_TRUE(priras->RadioButton2.Checked());
    EXPECT_EQ(priras->Label4.Caption(), "*Количество, штук");
}

// Code 5 exists as a reagent and as equipment. Switching the radio looks the code up again under
// the new kind, and only the row of the chosen kind is moved.
TEST_F(EntryWindow, ReagentAndEquipmentWithOneCodeAreFoundByKindAndOnlyTheChosenOneMoves) {
    catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_comment,R_current_quant,is_equipment,R_class,S_code) "
                   "VALUES (5,'Штатив лабораторный','металл',10,1,15,0)");
    Show();
    TypeCode("5");
    EXPECT_EQ(priras->Edit1.Text(), "Кислота азотная");
    ui::test::Click(priras->RadioButton2);
    EXPECT_EQ(priras->Edit1.Text(), "Штатив лабораторный");
    // Place 0 matches no place row, so the place box and both hints stay empty, while class 15
    // still provides a picture.
    EXPECT_EQ(priras->Edit4.Text(), "") << "place 0";
    EXPECT_EQ(priras->Edit4.Hint(), "");
    EXPECT_EQ(priras->WarnICO.Hint(), "");
    EXPECT_EQ(priras->Table4.RecNo(), 15);
    EXPECT_TRUE(priras->WarnICO.HasPicture());
    ui::test::Click(priras->RadioButton1);
    EXPECT_EQ(priras->Edit1.Text(), "Кислота азотная");
    ui::test::Click(priras->RadioButton2);

    ui::test::TypeText(priras->Edit3, "15");
    ui::test::Click(priras->Button1);
    EXPECT_TRUE(dialogs.boxes.empty());
    // Taking 15 from a stock of 10 is accepted and leaves -5, and the log counts equipment in
    // pieces.
    EXPECT_EQ(Stock(5, true), "-5") << "no check stops a negative stock";
    EXPECT_EQ(Stock(5, false), "1074");
    EXPECT_EQ(priras->Memo2.Lines().Get(0), "Расход (811): 15шт Штатив лабораторный (код:5), (всего стало -5шт)");
}

// The 70000 added items take codes 20001 to 90000, with even i marking a reagent and odd i marking
// equipment. The lookup must find the last row matching code and kind even past record 65536, and
// the table must end on its last record.
TEST_F(EntryWindow, TheLastMatchingRowIsFoundPastTheFirst65536ItemsAndTheTableEndsOnItsLastRecord) {
    catalogue.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<70000) "
                   "INSERT INTO REACTIV (R_code,R_name,is_equipment,R_class,S_code) "
                   "SELECT 20000+i, 'Предмет '||i, i%2, 1, 0 FROM n");
    catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,is_equipment,R_class,S_code) VALUES "
                   "(5,'Кислота азотная, вторая партия',0,3,0),(5,'Штатив',1,4,0),(NULL,'Без кода',NULL,2,0)");
    Show();
    const int count = priras->Table2.RecordCount();
    ASSERT_GT(count, 70000);
    TypeCode("5");
    // Code 5 now has two reagent rows. The later one, of class 3, wins, and the scan ends at the
    // table's final record.
    EXPECT_EQ(priras->Edit1.Text(), "Кислота азотная, вторая партия");
    EXPECT_EQ(priras->Table4.RecNo(), 3);
    EXPECT_EQ(priras->Table2.RecNo(), count);
    ui::test::Click(priras->RadioButton2);
    EXPECT_EQ(priras->Edit1.Text(), "Штатив");
    ui::test::Click(priras->RadioButton1);
    // A row without a code or kind reads as code 0, a reagent.
    TypeCode("0");
    EXPECT_EQ(priras->Edit1.Text(), "Без кода");
    EXPECT_EQ(priras->Table4.RecNo(), 2);
    // 90000 is i = 70000, which is even and so a reagent. It has no equipment row, while 89999 (i
    // = 69999, odd) is equipment.
    TypeCode("90000");
    EXPECT_EQ(priras->Edit1.Text(), "Предмет 70000");
    ui::test::Click(priras->RadioButton2);
    EXPECT_EQ(priras->Edit1.Text(), "") << "code 90000 has no equipment row";
    TypeCode("89999");
    EXPECT_EQ(priras->Edit1.Text(), "Предмет 69999");
}

// Both the search button and Enter in the name box open the dialog as caller 1, with the current
// name already entered as the search text.
TEST_F(EntryWindow, SearchButtonAndEnterInTheNameOpenTheSearchDialogForTheEntryWindow) {
    Show();
    TypeCode("3");
    SearchCaller = 0;
    ui::test::Click(priras->SpeedButton1);
    EXPECT_EQ(SearchCaller, 1);
    EXPECT_EQ(searchim->Edit1.Text(), "Кислота серная");
    EXPECT_THAT(modals, ElementsAre(searchim));

    SearchCaller = 0;
    searchim->Edit1.Clear();
    // Any key in the name box sets the caller and the search text, but only Enter shows the
    // dialog.
    ui::test::PressKey(priras->Edit1, 'A');
    EXPECT_EQ(SearchCaller, 1);
    EXPECT_EQ(searchim->Edit1.Text(), "Кислота серная");
    EXPECT_EQ(modals.size(), 1u) << "only Enter shows the dialog";
    ui::test::PressKey(priras->Edit1, ui::VK_RETURN);
    EXPECT_EQ(modals.size(), 2u);

    // The dialog's way back: the picked code into the code box, then the lookup.
    priras->ComboBox1.SetText("12");
    // Calling the lookup directly after setting the text is what the dialog does when it returns a
    // code.
    priras->ReactDataFromCodeInteract();
    EXPECT_EQ(priras->Edit1.Text(), "Гексан");
}

// Help launches the help file from the program folder through the shell hook, and About opens one
// box.
TEST_F(EntryWindow, HelpAndAboutItems) {
    Show();
    ui::test::ClickMenu(priras->N7);
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].target, os::ProgramFolder() + "velmor.chm");
    ui::test::ClickMenu(priras->N8);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "О программе");
}

// An empty catalogue with 11 movements and the items of the examples.
class EntryStore : public EntryWindow {
protected:
    // Over the empty catalogue, SetUp adds eleven movements (all for item 34) and the items that
    // the tests below use.
    EntryStore() : EntryWindow(CatalogueDb::Empty) {}

    void SetUp() override {
        for (int i = 1; i <= 11; ++i)
            catalogue.Exec("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date) VALUES (" +
                           std::to_string(i) + ",34,1,1,'2026-01-01 00:00:00')");
        catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_formul,R_current_quant,is_equipment,R_class,S_code) VALUES "
                       "(34,'Хлорид натрия','NaCl',100,0,1,0),"
                       "(7,'Спирт этиловый','C2H5OH',10,0,1,0),"
                       "(7,'Спирт этиловый, вторая партия','C2H5OH',20,0,1,0),"
                       "(8,'Колба','',10,1,1,0)");
        // Ten more items: two-digit codes can be typed (wrap length 3).
        for (int code = 200; code < 210; ++code)
            catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,is_equipment) VALUES (" + std::to_string(code) + ",'Прочее',0)");
        // The rows are inserted before the base SetUp so that the showing counts them and offers
        // number 12.
        EntryWindow::SetUp();
        Show();
    }

    // Leaves the kind and direction as they are and clicks store once. The note is typed only when
    // it is given.
    void Enter(const std::string& code, const std::string& quantity, const std::string& note = {}) {
        TypeCode(code);
        ui::test::TypeText(priras->Edit3, quantity);
        if (!note.empty()) ui::test::TypeText(priras->Edit2, note);
        ui::test::Click(priras->Button1);
    }

    struct Row {
        std::string number, code, input, quantity, date, comment;
    };
    // Reads through a separate query so the check sees what the database holds and not the
    // window's own tables. The date is formatted with the regional date and time conversion.
    Row LastMovement() const {
        db::Query q;
        q.SetDatabaseName(catalogue.Alias());
        q.SQL.Add("SELECT BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment FROM BALANSE ORDER BY rowid DESC LIMIT 1");
        q.Open();
        return {q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(),
                q.Fields(3).AsString(), text::DateTimeToStr(q.Fields(4).AsDateTime()), q.Fields(5).AsString()};
    }
};

// An outgoing 5 from a stock of 100 leaves 95. The movement gets number 12, is logged with "гр"
// for grams, and puts code 34 ahead of "0" in the history.
TEST_F(EntryStore, OutgoingMovementIsStoredWithItsStockChangeAndLogged) {
    EXPECT_EQ(priras->Label7.Caption(), "12");
    Enter("34", "5", "на растворы");
    EXPECT_TRUE(dialogs.boxes.empty());
    const Row row = LastMovement();
    EXPECT_EQ(row.number, "12");
    EXPECT_EQ(row.code, "34");
    EXPECT_EQ(row.input, "False");
    EXPECT_EQ(row.quantity, "5");
    EXPECT_EQ(row.date, "17.12.2026 10:30:15") << "the picker's date with the time of the showing";
    EXPECT_EQ(row.comment, "на растворы");
    EXPECT_EQ(Stock(34, false), "95");
    EXPECT_EQ(priras->Memo2.Text(), "Расход (12): 5гр Хлорид натрия (код:34), (всего стало 95гр)\r\n");

    // Prepared for the next movement.
    EXPECT_EQ(priras->Label7.Caption(), "13");
    // After a store the inputs are emptied and the code box returns to "0", ready for the next
    // movement.
    EXPECT_EQ(priras->ComboBox1.Text(), "0");
    EXPECT_EQ(priras->ComboBox1.Items().Text(), "34\r\n0\r\n");
    for (ui::Edit* edit : {&priras->Edit1, &priras->Edit2, &priras->Edit3, &priras->Edit4})
        EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(priras->Memo1.Text(), "");
    EXPECT_EQ(priras->Memo1.Hint(), "");

    // Choosing a code from the history looks it up.
    ui::test::ChooseItem(priras->ComboBox1, 0);
    // Item 0 of the history is "34", and choosing it runs the lookup just as typing does.
    EXPECT_EQ(priras->Edit1.Text(), "Хлорид натрия");
    EXPECT_EQ(priras->Memo1.Hint(), "NaCl");
}

TEST_F(EntryStore, TheDateKeysOpenTheCalendarAndOnlyADayChosenInItIsStored) {
    // Focus keys reach the picker only while the window is active. The key helper also sends keys
    // to an open calendar popup.
    ui::test::Activate(*priras);
    priras->DateTimePicker1.SetFocus();
    const auto key = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup->focusWidget() : QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    };
    // Alt+Down pressed twice opens and closes the calendar, and F4, Up and Escape reopen it, move
    // and cancel. None of this changes the date.
    for (int i = 0; i < 2; ++i) {
        key(Qt::Key_Down, Qt::AltModifier);
        key(Qt::Key_Down, Qt::AltModifier);
    }
    key(Qt::Key_F4);
    key(Qt::Key_Up);
    key(Qt::Key_Escape);
    Enter("34", "5");
    EXPECT_EQ(LastMovement().date, "17.12.2026 10:30:15") << "opening and closing the calendar changes no date";

    priras->DateTimePicker1.SetFocus();
    // Opening the calendar, stepping left one day and confirming takes 16.12, and the showing's
    // time of day is kept.
    key(Qt::Key_Down, Qt::AltModifier);
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    Enter("34", "1");
    EXPECT_EQ(LastMovement().date, "16.12.2026 10:30:15") << "the day taken from the calendar";
}

TEST_F(EntryStore, ADateTypedIntoThePickerIsTheDateStored) {
    ui::test::Activate(*priras);
    // Into the picker with Home, or back into it from the store button.
    const std::pair<const char*, std::function<void()>> waysIn[] = {
        {"Home",
         [] {
             // Home and Shift+Tab back from the store button both have to leave the picker ready
             // for typed digits.
             priras->DateTimePicker1.SetFocus();
             keys::Stroke(Qt::Key_Home);
         }},
        {"Shift+Tab",
         [] {
             ASSERT_TRUE(keys::TabTo(priras->Button1));
             keys::Stroke(Qt::Key_Tab, Qt::ShiftModifier);
             ASSERT_TRUE(priras->DateTimePicker1.Focused());
         }},
    };
    for (const auto& [way, in] : waysIn) {
        // Two start dates, so the typed 31.01.2027 must replace the date and not merely coincide
        // with it.
        for (const text::TDateTime shown : {shownAt, text::EncodeDateTime({2027, 2, 28, 0, 0, 0, 0})}) {
            SCOPED_TRACE(std::string(way) + " from " + text::DateToStr(shown));
            ui::test::ChangeDate(priras->DateTimePicker1, shown);
            in();
            keys::Type("31012027");
            Enter("34", "5");
            EXPECT_EQ(LastMovement().date, "31.01.2027 10:30:15");
            // The stored text is compared as well, so the date's storage format is checked apart
            // from its display.
            EXPECT_EQ(catalogue.Scalar("SELECT substr(BS_date,1,10) FROM BALANSE ORDER BY rowid DESC LIMIT 1"),
                      "2027-01-31")
                << "as stored";
        }
    }
}

// Space and Return each press the search button once it is reached by Tab, giving two dialogs,
// both with caller 1.
TEST_F(EntryStore, TheSearchButtonIsATabStopThatSpaceAndEnterPress) {
    int searches = 0;
    onModal = [&](ui::Form& form) {
        if (&form == searchim) ++searches;
    };
    for (const int key : {Qt::Key_Space, Qt::Key_Return}) {
        ui::test::Activate(*priras);
        priras->ComboBox1.SetFocus();
        ASSERT_TRUE(keys::TabTo(priras->SpeedButton1));
        keys::Stroke(key);
    }
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(SearchCaller, 1);
}

TEST_F(EntryStore, MovementsStoredPastAGapInTheRowidsReadNoTableAgain) {
    // Rows deleted from both tables: records are numbered past the gaps, the number counts the rows.
    catalogue.Exec("DELETE FROM BALANSE WHERE BS_code IN (3,4)");
    // Nine movements are left, so the offered number is 10. The three stores then take 10, 11 and
    // 12, and the stock goes from 100 down to 94.
    catalogue.Exec("DELETE FROM REACTIV WHERE R_code=205");
    priras->Hide();
    Show();
    EXPECT_EQ(priras->Label7.Caption(), "10");
    // The list read counters must not change: a store only follows its own rows instead of reading
    // a whole table again.
    const uint64_t movementsRead = priras->Table1.ListReads(), itemsRead = priras->Table2.ListReads();
    for (const char* quantity : {"1", "2", "3"}) Enter("34", quantity);
    EXPECT_EQ(priras->Memo2.Lines().Get(0), "Расход (12): 3гр Хлорид натрия (код:34), (всего стало 94гр)");
    EXPECT_EQ(Stock(34, false), "94");
    EXPECT_EQ(priras->Label7.Caption(), "13");
    EXPECT_EQ(priras->Table1.ListReads(), movementsRead) << "this window's own stores are followed row by row";
    EXPECT_EQ(priras->Table2.ListReads(), itemsRead);
    // The tables answer as the database holds them: every record by number in rowid order.
    priras->Table1.Last();
    // Nine old rows plus three new ones give 12 records. Record 3 in rowid order is movement 5,
    // because 3 and 4 are gone.
    EXPECT_EQ(priras->Table1.RecNo(), 12);
    EXPECT_EQ(priras->Table1.FieldByName("BS_ioquant").AsString(), "3");
    priras->Table1.SetRecNo(3);
    EXPECT_EQ(priras->Table1.FieldByName("BS_code").AsString(), "5");
}

TEST_F(EntryStore, IncomingMovementsOfOneShowingLogNewestFirstAndKeepTheShowingsTime) {
    // Incoming is chosen and the date is set to 1.12. The clock is then moved 0.1 days ahead, yet
    // the stored time stays the showing's 10:30:15.
    ui::test::ClickMenu(priras->N4);
    ui::test::ChangeDate(priras->DateTimePicker1, text::EncodeDateTime({2026, 12, 1, 0, 0, 0, 0}));
    const text::TDateTime later = shownAt + 0.1;
    os::SetFixedNow(&later);
    Enter("7", "2,5");
    EXPECT_EQ(LastMovement().date, "01.12.2026 10:30:15");
    EXPECT_EQ(LastMovement().input, "True");
    // Code 7 has two reagent rows. Only the last one moves: 20 plus 2.5 is 22.5, and the first row
    // stays at 10.
    EXPECT_EQ(Stock(7, false), "10") << "the last row of the code and kind moves, only that one";
    EXPECT_EQ(catalogue.Scalar("SELECT R_current_quant FROM REACTIV WHERE rowid=3"), "22,5");
    Enter("7", "2,5");
    Enter("34", "0,25");
    // The log keeps the newest first, numbered 14, 13 and 12, and code 7 appears in the history
    // once although it was entered twice.
    EXPECT_EQ(priras->Memo2.Lines().Count(), 3);
    EXPECT_EQ(priras->Memo2.Lines().Get(0), "Приход (14): 0,25гр Хлорид натрия (код:34), (всего стало 100,25гр)");
    EXPECT_EQ(priras->Memo2.Lines().Get(1),
              "Приход (13): 2,5гр Спирт этиловый, вторая партия (код:7), (всего стало 25гр)");
    EXPECT_EQ(priras->Memo2.Lines().Get(2),
              "Приход (12): 2,5гр Спирт этиловый, вторая партия (код:7), (всего стало 22,5гр)");
    EXPECT_EQ(LastMovement().date, "01.12.2026 10:30:15");
    EXPECT_EQ(priras->ComboBox1.Items().Text(), "34\r\n7\r\n0\r\n") << "a code enters the history once";

    // A negative quantity for an outgoing movement raises the stock; the log survives the next showing.
    ui::test::ClickMenu(priras->N5);
    // An outgoing quantity of -1 raises the stock from 100.25 to 101.25. The log and the history
    // both survive the next showing.
    Enter("34", "-1");
    EXPECT_EQ(Stock(34, false), "101,25");
    priras->Hide();
    Show();
    EXPECT_EQ(priras->Memo2.Lines().Count(), 4);
    EXPECT_EQ(priras->ComboBox1.Items().Text(), "34\r\n7\r\n0\r\n");
}

// Each refusal shows one box owned by the window, leaves the code, quantity and note as typed,
// stores nothing and keeps the offered number.
TEST_F(EntryStore, BoxesRefuseAndLeaveTheInputsForCorrection) {
    struct Case {
        const char* what;
        bool equipment;
        std::string code, quantity;
        const char* caption;
        std::string text;
    };
    const std::string box3 = "Ошибка добавления записи: ";
    const std::vector<Case> cases = {
        {"no item of the code", false, "99", "5", "Внимание",
         "Запись с подобным кодом не найдена. Попробуйте уточнить введенные данные."},
        {"no item of the code and kind", true, "34", "5", "Внимание",
         "Запись с подобным кодом не найдена. Попробуйте уточнить введенные данные."},
        {"no quantity", false, "34", "", "Внимание", "Не заполнены обязательные поля, ввод невозможен!"},
        {"letters for a quantity", false, "34", "abc", "Ошибка", box3},
        {"a second separator", false, "34", "1,2,3", "Ошибка", box3},
        {"a fraction for equipment", true, "8", "1,5", "Ошибка", box3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.boxes.clear();
        // The radio is clicked before each case because the previous case may have left the other
        // kind chosen.
        ui::test::Click(c.equipment ? priras->RadioButton2 : priras->RadioButton1);
        priras->Edit3.Clear();
        priras->Edit2.SetText("примечание");
        Enter(c.code, c.quantity);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].owner, priras);
        EXPECT_EQ(dialogs.boxes[0].caption, c.caption);
        EXPECT_EQ(dialogs.boxes[0].icon, std::string(c.caption) == "Ошибка" ? ui::test::BoxIcon::Error
                                                                            : ui::test::BoxIcon::Warning);
        // For the conversion cases the box is the store prefix followed by the conversion message.
        // Equipment needs an integer, so "1,5" fails there, while reagents need a floating-point
        // number.
        if (c.text == box3) EXPECT_EQ(dialogs.boxes[0].text, box3 + "'" + c.quantity + "' is not a valid " + (c.equipment ? "integer value" : "floating point value"));
        else EXPECT_EQ(dialogs.boxes[0].text, c.text);
        EXPECT_EQ(priras->ComboBox1.Text(), c.code);
        EXPECT_EQ(priras->Edit3.Text(), c.quantity);
        EXPECT_EQ(priras->Edit2.Text(), "примечание");
        EXPECT_EQ(priras->Label7.Caption(), "12");
        EXPECT_EQ(Count("BALANSE"), "11");
        EXPECT_EQ(priras->Memo2.Text(), "");
    }

    // The code "0" is refused even when an item with code 0 exists.
    catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,is_equipment) VALUES (0,'Нулевой',0)");
    // Code 0 is refused by the required-field check itself, although the lookup still finds and
    // shows the item with code 0.
    ui::test::Click(priras->RadioButton1);
    dialogs.boxes.clear();
    Enter("0", "5");
    EXPECT_EQ(priras->Edit1.Text(), "Нулевой");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Не заполнены обязательные поля, ввод невозможен!"});
}

// The trigger aborts the stock update. The movement stored with it is rolled back, and the box
// carries the trigger's own message.
TEST_F(EntryStore, AFailedStockChangeStoresNoMovementEither) {
    catalogue.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON REACTIV BEGIN SELECT RAISE(ABORT,'refused'); END");
    Enter("34", "5");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Ошибка");
    EXPECT_EQ(dialogs.boxes[0].text, "Ошибка добавления записи: refused") << "the failure at hand, not a stale errno";
    EXPECT_EQ(Count("BALANSE"), "11") << "the movement is rolled back with the stock change";
    EXPECT_EQ(Stock(34, false), "100");
    EXPECT_EQ(priras->Edit3.Text(), "5");
    EXPECT_EQ(priras->Memo2.Text(), "");

    catalogue.Exec("DROP TRIGGER refuse");
    // After the trigger is dropped, the same inputs store on the next click, bringing the count to
    // 12 and the stock to 95.
    ui::test::Click(priras->Button1);
    EXPECT_EQ(Count("BALANSE"), "12");
    EXPECT_EQ(Stock(34, false), "95");
}

// The item is found again by code and kind at store time. Once it has turned into equipment, the
// reagent store finds nothing and changes nothing.
TEST_F(EntryStore, AnItemGoneSinceItWasShownChangesNoStockAndStoresNothing) {
    TypeCode("34");
    ui::test::TypeText(priras->Edit3, "5");
    catalogue.Exec("UPDATE REACTIV SET is_equipment=1 WHERE R_code=34");
    ui::test::Click(priras->Button1);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Запись с подобным кодом не найдена. Попробуйте уточнить введенные данные."});
    EXPECT_EQ(Count("BALANSE"), "11");
    EXPECT_EQ(Stock(34, true), "100");
    EXPECT_EQ(priras->ComboBox1.Text(), "34");
}

// Another thread stores a movement of 30 in scaled units between the lookup and the store. This
// window's store must take the next free number, 13, instead of the 12 it offered, and it leaves a
// stock of 100 - 30 - 5 = 65.
TEST_F(EntryStore, AWebMovementStoredMeanwhileIsNeitherLostNorGivenTheSameNumber) {
    TypeCode("34");
    ui::test::TypeText(priras->Edit3, "5");
    std::thread web([this] {
        catalogue::Movement movement;
        movement.code = 34;
        movement.isInput = false;
        movement.quantity = 30 * text::QuantScale;
        catalogue::StoreMovement(catalogue.Alias(), movement);
    });
    web.join();
    EXPECT_EQ(priras->Label7.Caption(), "12") << "the number shown in advance";
    ui::test::Click(priras->Button1);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(Stock(34, false), "65");
    EXPECT_EQ(catalogue.Scalar("SELECT count(DISTINCT BS_code) FROM BALANSE"), "13");
    EXPECT_EQ(priras->Memo2.Lines().Get(0), "Расход (13): 5гр Хлорид натрия (код:34), (всего стало 65гр)");
    EXPECT_EQ(priras->Label7.Caption(), "14");
}

}  // namespace
