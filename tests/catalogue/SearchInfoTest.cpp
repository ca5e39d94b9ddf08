/*
 * Drives the item information window through its fixture and checks what a typed code shows.
 * Typing goes into the code box key by key, and each key looks the code up, then fills the nine
 * read-only boxes, the class picture and the grid of that item's movements. The window object, the
 * static wrap length, PickMode and InfoIsEquipment all outlive a showing, so a test sets what it
 * relies on before calling Open. Message boxes and shell launches are recorded instead of shown,
 * and tests read those records after the window closes. In pick mode, closing the window copies
 * the code box text into the report window's code box.
 */
#include "catalogue/searchinfo.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "InfoWindowFixture.h"
#include "catalogue/Pictures.h"
#include "catalogue/searchreactiv.h"
#include "platform/ui/TestHooks.h"
#include "reports/rashreport.h"

namespace {

using testing::ElementsAre;

constexpr uint16_t VK_END = 35;  // moves the caret only

class InfoWindow : public InfoWindowFixture {
protected:
    // Sends the keys one at a time, so the lookup runs after each key and the wrap length applies
    // just as it does for a user.
    void Type(const std::string& keys) { ui::test::TypeText(infoform->Edit1, keys); }

    // Reads the nine read-only boxes in screen order: name, formula, comment, the two numbers,
    // class name, place note, place name and laboratory, as in the expectations below.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (ui::Edit* box : {&infoform->Edit2, &infoform->Edit3, &infoform->Edit4, &infoform->Edit5, &infoform->Edit6,
                              &infoform->Edit7, &infoform->Edit8, &infoform->Edit9, &infoform->Edit10})
            texts.push_back(box->Text());
        return texts;
    }

    // A null image results when the bytes do not decode, so a comparison with a broken picture
    // fails instead of passing silently.
    static QImage Picture(std::string_view bmp) {
        QImage image;
        image.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<int>(bmp.size()));
        return image;
    }
};

// Checks the designed state, which is what a fresh fixture holds before any showing.
TEST_F(InfoWindow, LayoutAsCreated) {
    EXPECT_EQ(infoform->Caption(), "Поиск и просмотр информации о реактиве/оборудовании");
    EXPECT_EQ(infoform->Width(), 500) << "wide enough for the caption in a title bar";
    EXPECT_EQ(infoform->Height(), 430);
    EXPECT_EQ(infoform->Label1.Caption(), "Код предмета:");
    EXPECT_EQ(infoform->Button1.Caption(), "Обзор...");
    EXPECT_EQ(infoform->Label4.Caption(), "Операции прихода/расхода");
    EXPECT_EQ(infoform->N3.Caption(), "Сохранить как...");
    EXPECT_EQ(infoform->N7.Caption(), "О программе...");
    EXPECT_FALSE(infoform->Edit1.ReadOnly());
    for (ui::Edit* box : {&infoform->Edit2, &infoform->Edit3, &infoform->Edit4, &infoform->Edit5, &infoform->Edit6,
                          &infoform->Edit7, &infoform->Edit8, &infoform->Edit9, &infoform->Edit10}) {
        EXPECT_TRUE(box->ReadOnly());
        EXPECT_EQ(box->GetColor(), ui::cl3DLight);
    }
    EXPECT_FALSE(infoform->Button2.Visible());
    EXPECT_EQ(infoform->Button2.Caption(), "OK");
    // Pick mode is off unless the report window turns it on before showing this window.
    EXPECT_EQ(PickMode, 0);

    // The grid and the right-hand boxes follow the window's size.
    const int gridWidth = infoform->DBGrid2.Width();
    const int gridHeight = infoform->DBGrid2.Height();
    const int noteWidth = infoform->Edit4.Width();
    const int pictureLeft = infoform->WarnICO.Left();
    // Widening by 100 and raising the height from 430 to 480 (+50) must move every anchored
    // control by the same amounts: the grid grows 100 by 50, the note box widens by 100, and the
    // picture shifts right by 100.
    infoform->SetBounds(infoform->Left(), infoform->Top(), infoform->Width() + 100, 480);
    EXPECT_EQ(infoform->DBGrid2.Width(), gridWidth + 100);
    EXPECT_EQ(infoform->DBGrid2.Height(), gridHeight + 50);
    EXPECT_EQ(infoform->Edit4.Width(), noteWidth + 100);
    EXPECT_EQ(infoform->WarnICO.Left(), pictureLeft + 100);
}

// Two items, three classes and two places, so the lookup has to pick class 3 and place 2 of code 5
// rather than the first row of each table.
TEST_F(InfoWindow, ShowsAReagentWithItsClassPlaceAndMovements) {
    Add(5, "Кислота серная", false, 3, 2, "H2SO4", "ХЧ, 94%", 5000, 12.5);
    Add(6, "Кислота соляная", false, 3, 2);
    AddClass(1, "Взрывчатые вещества", SolidBmp(0, 0, 255));
    AddClass(2, "Воспламеняющиеся газы", SolidBmp(0, 255, 0));
    AddClass(3, "Легковоспламеняющиеся жидкости", SolidBmp(255, 0, 0));
    AddPlace(1, "Шкаф №1", "Лаборатория 101", "Соли");
    AddPlace(2, "Шкаф для кислот", "Лаборатория 102", "Кислоты, нижняя полка");
    AddMovement(1, 5, true, "100", "2026-03-02 10:15:00", "Поставка");
    AddMovement(2, 6, false, "3", "2026-03-03 00:00:00", "Чужое");
    AddMovement(3, 5, false, "2.5", "2026-03-04 00:00:00", "Титрование");

    Open([&] {
        Type("5");
        EXPECT_EQ(infoform->Caption(), "Поиск и просмотр информации о реактиве");
        EXPECT_EQ(infoform->Label3.Caption(), "Реактив:");
        EXPECT_EQ(infoform->Label2.Caption(), "Формула:");
        EXPECT_TRUE(infoform->Edit3.Visible());
        // The quantity 12.5 appears as "12,5" in the regional form, and the class and place boxes
        // come from the rows matching the item's class and place codes.
        EXPECT_THAT(Boxes(), ElementsAre("Кислота серная", "H2SO4", "ХЧ, 94%", "5000", "12,5",
                                         "Легковоспламеняющиеся жидкости", "Кислоты, нижняя полка", "Шкаф для кислот",
                                         "Лаборатория 102"));
        EXPECT_FALSE(InfoIsEquipment);
        const QImage shown = Shown(infoform->WarnICO);
        ASSERT_FALSE(shown.isNull());
        // Class 3 was given a solid red bitmap, so a red corner pixel shows that the picture came
        // from the class row.
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0)) << "the picture of class 3";

        EXPECT_THAT(Titles(infoform->DBGrid2), ElementsAre("BS_code", "BS_isinput", "BS_ioquant", "BS_date", "BS_comment"));
        const auto rows = Rows(infoform->DBGrid2);
        // The movement of code 6 is filtered out, which leaves rows 1 and 3 out of the three
        // inserted.
        ASSERT_EQ(rows.size(), 2u) << "the movements of code 5 only";
        EXPECT_THAT(rows[0], ElementsAre("1", "True", "100", "02.03.2026 10:15:00", "Поставка"));
        // A date whose time is midnight shows as the date alone, while 10:15 keeps its time in row
        // 0.
        EXPECT_THAT(rows[1], ElementsAre("3", "False", "2,5", "04.03.2026", "Титрование"));
        EXPECT_EQ(Model(infoform->DBGrid2).flags(Model(infoform->DBGrid2).index(0, 0)) & Qt::ItemIsEditable, 0)
            << "read-only";
    });
    EXPECT_TRUE(dialogs.boxes.empty());
}

// Code 7 has an equipment row and a reagent row, so the test shows which one a lookup takes and
// what an unknown code resets.
TEST_F(InfoWindow, EquipmentThenAnUnknownCodeThenAReagent) {
    Add(7, "Весы аналитические", true, 15, 1, "", "Поверка");
    Add(7, "Натрия гидроксид", false, 15, 1, "NaOH");
    Add(8, "Натрия хлорид", false, 15, 1, "NaCl");
    AddClass(15, "Не классифицируется как опасное", SolidBmp(0, 128, 0));
    AddPlace(1, "Приборный стол", "Лаборатория 103", "Приборы");
    AddMovement(1, 7, true, "1", "2026-01-10 00:00:00", "Закупка");

    Open([&] {
        Type("7");
        EXPECT_EQ(infoform->Edit2.Text(), "Весы аналитические") << "the first row with the code";
        EXPECT_EQ(infoform->Caption(), "Поиск и просмотр информации об оборудовании");
        EXPECT_EQ(infoform->Label2.Caption(), "Предмет является оборудованием.");
        EXPECT_EQ(infoform->Label3.Caption(), "Оборудов-е:");
        EXPECT_FALSE(infoform->Edit3.Visible());
        EXPECT_TRUE(InfoIsEquipment);

        // Backspace empties the box before the 9 is typed, so the code looked up is 9 and not 79.
        ui::test::PressKey(infoform->Edit1, ui::VK_BACK);
        Type("9");
        EXPECT_EQ(infoform->Edit1.Text(), "9");
        EXPECT_EQ(infoform->Caption(), "Поиск и просмотр информации о реактиве/оборудовании");
        EXPECT_EQ(infoform->Label2.Caption(), "Формула:");
        EXPECT_EQ(infoform->Label3.Caption(), "Название:");
        EXPECT_TRUE(infoform->Edit3.Visible());
        // An unknown code empties every box and restores the generic captions, but it leaves the
        // grid and InfoIsEquipment as the previous item left them.
        EXPECT_THAT(Boxes(), ElementsAre("", "", "", "", "", "", "", "", ""));
        EXPECT_EQ(Shown(infoform->WarnICO).convertToFormat(QImage::Format_RGB32),
                  Picture(pictures::NotFound).convertToFormat(QImage::Format_RGB32))
            << "the not-found picture";
        EXPECT_EQ(Rows(infoform->DBGrid2).size(), 1u) << "the grid keeps the movements of the item shown before";
        EXPECT_TRUE(InfoIsEquipment) << "unchanged by a lookup that finds nothing";

        ui::test::PressKey(infoform->Edit1, ui::VK_BACK);
        Type("8");
        EXPECT_EQ(infoform->Caption(), "Поиск и просмотр информации о реактиве");
        EXPECT_EQ(infoform->Edit3.Text(), "NaCl");
        EXPECT_EQ(Shown(infoform->WarnICO).pixelColor(0, 0), QColor(0, 128, 0));
        // Code 8 has no movements, so the grid is refreshed to empty here, unlike after the failed
        // lookup of 9.
        EXPECT_TRUE(Rows(infoform->DBGrid2).empty());
        EXPECT_FALSE(InfoIsEquipment);
    });
}

// Class 40 and place 0 match no rows: their boxes stay empty and the picture is cleared, which
// differs from the not-found picture shown for an unknown code.
TEST_F(InfoWindow, ClassOrPlaceWithoutARowLeavesTheirBoxesAndThePictureEmpty) {
    Add(3, "Глюкоза", false, 40, 0);
    AddClass(1, "Взрывчатые вещества", SolidBmp(0, 0, 255));
    Open([&] {
        Type("3");
        EXPECT_THAT(Boxes(), ElementsAre("Глюкоза", "", "", "0", "0", "", "", "", ""));
        EXPECT_TRUE(Shown(infoform->WarnICO).isNull());
    });
}

// The wrap length is the number of digits in the item count plus one: 9 items gives 2, 98 gives 3
// and 250 gives 4. Once the typed text reaches that length, only the last key's character is kept,
// so "12" with 9 items becomes "2".
TEST_F(InfoWindow, CodeWrapsAtOneMoreThanTheDigitsOfTheItemCount) {
    struct Case {
        int items;
        std::string typed;
        std::string box;    // what the code box holds afterwards
        std::string shown;  // the name shown
        int wrap;
    };
    // "007" with 250 items stays below the wrap length of 4, and its leading zeros still convert
    // to code 7.
    const Case cases[] = {
        {9, "1", "1", "Предмет 1", 2},      {9, "12", "2", "Предмет 2", 2},
        {98, "12", "12", "Предмет 12", 3},  {98, "123", "3", "Предмет 3", 3},
        {250, "123", "123", "Предмет 123", 4}, {250, "1234", "4", "Предмет 4", 4},
        {250, "007", "007", "Предмет 7", 4},
    };
    int items = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, typed " + c.typed);
        if (c.items != items) {
            // The table is emptied before refilling, so the item count is exactly c.items.
            catalogue.Exec("DELETE FROM REACTIV");
            AddNumberedItems(c.items);
            items = c.items;
        }
        // Zeroing the static wrap length first shows that the showing itself sets 4 and that the
        // first key then recomputes it from the count.
        Tinfoform::CodeWrapLength = 0;
        infoform->Edit1.Clear();
        Open([&] {
            EXPECT_EQ(Tinfoform::CodeWrapLength, 4) << "each showing starts with 4";
            Type(c.typed);
            EXPECT_EQ(infoform->Edit1.Text(), c.box);
            EXPECT_EQ(infoform->Edit1.SelStart(), static_cast<int>(c.box.size()));
            EXPECT_EQ(infoform->Edit2.Text(), c.shown);
            EXPECT_EQ(Tinfoform::CodeWrapLength, c.wrap);
        });
    }
}

// Esc clears only the code box. The next key then looks up the new code alone, because "6" is
// shorter than the wrap length of 3.
TEST_F(InfoWindow, EscEmptiesTheCodeBoxAndKeepsTheItemShown) {
    AddNumberedItems(98);
    Open([&] {
        Type("45");
        ui::test::PressKey(infoform->Edit1, ui::VK_ESCAPE);
        EXPECT_EQ(infoform->Edit1.Text(), "");
        EXPECT_EQ(infoform->Edit2.Text(), "Предмет 45");
        Type("6");
        EXPECT_EQ(infoform->Edit2.Text(), "Предмет 6");

        // An empty code box looks up code 0.
        infoform->Edit1.Clear();
        // The interaction is called directly because clearing the box does not fire a key, so this
        // checks the lookup of an empty box on its own.
        infoform->ReactDataFromCodeInteract();
        EXPECT_EQ(infoform->Edit2.Text(), "");
        EXPECT_EQ(infoform->Label3.Caption(), "Название:");
    });
}

// Every key runs the conversion, so each key that leaves a non-integer behind raises its own error
// box. When the conversion fails, Esc's clearing does not happen. Backspace leaves "5", which
// converts without a box, and End changes no text but still triggers the lookup of "-".
TEST_F(InfoWindow, CodeThatIsNoIntegerShowsTheConversionErrorAtEveryKeyAndChangesNothing) {
    AddNumberedItems(98);
    Open([&] {
        Type("5");
        Type("x");
        ui::test::PressKey(infoform->Edit1, ui::VK_ESCAPE);
        EXPECT_EQ(infoform->Edit1.Text(), "5x") << "Esc is skipped after the error";
        EXPECT_EQ(infoform->Edit2.Text(), "Предмет 5");
        ui::test::PressKey(infoform->Edit1, ui::VK_BACK);
        EXPECT_EQ(infoform->Edit1.Text(), "5");
        infoform->Edit1.SetText("-");
        ui::test::PressKey(infoform->Edit1, VK_END);
    });
    // Two boxes for "5x" (the x and the Esc) and one for "-", while the name box keeps the last
    // successful lookup.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].text, "'5x' is not a valid integer value");
    EXPECT_EQ(dialogs.boxes[1].text, "'5x' is not a valid integer value");
    EXPECT_EQ(dialogs.boxes[2].text, "'-' is not a valid integer value");
    // The default error box carries the program's default caption, not the window's.
    EXPECT_EQ(dialogs.boxes[0].caption, "VELMOR 1.1") << "the default error box";
}

// With an empty alias the showing only reports the connection error, owned by this window, and
// keeps the working panel hidden.
TEST_F(InfoWindow, WithNoAliasTheWorkingAreaIsHiddenUntilAnAliasIsSet) {
    SettingsStore::SetBDName("");
    Open([&] { EXPECT_FALSE(infoform->Panel1.Visible()); });
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Имя базы данных не задано или недостаточно прав.");
    EXPECT_EQ(dialogs.boxes[0].caption, "Ошибка подключения к базе данных");
    EXPECT_EQ(dialogs.boxes[0].owner, infoform);

    // Restoring the alias is enough: the next showing connects, shows the panel and raises no
    // further box.
    SettingsStore::SetBDName(catalogue.Alias());
    AddNumberedItems(3);
    Open([&] {
        EXPECT_TRUE(infoform->Panel1.Visible());
        Type("2");
        EXPECT_EQ(infoform->Edit2.Text(), "Предмет 2");
    });
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

// The boxes are not refreshed on showing, so a database change stays invisible until a key
// triggers a new lookup.
TEST_F(InfoWindow, ContentSurvivesClosingAndShowingAgain) {
    AddNumberedItems(9);
    Open([&] { Type("4"); });
    catalogue.Exec("UPDATE REACTIV SET R_current_quant=20 WHERE R_code=4");
    Open([&] {
        EXPECT_EQ(infoform->Edit1.Text(), "4");
        EXPECT_EQ(infoform->Edit6.Text(), "0") << "the old stock until the next key";
        // End alters no text but still runs the lookup, which reads the new stock of 20.
        ui::test::PressKey(infoform->Edit1, VK_END);
        EXPECT_EQ(infoform->Edit6.Text(), "20");
    });
}

// Each close path must leave mrCancel and the same cleanup: the code handed to the report window,
// pick mode turned off, the movement label and grid shown again and OK hidden.
TEST_F(InfoWindow, PickModeLooksTheCodeUpAndHandsTheCodeBoxBackHoweverTheWindowCloses) {
    AddNumberedItems(9);
    struct Case {
        const char* how;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"OK", [] { ui::test::Click(infoform->Button2); }},
        {"menu", [] { ui::test::ClickMenu(infoform->N2); }},
        {"title bar", [] { ui::test::CloseByUser(*infoform); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The report box is set to "0" so that a handed-back "5" can only have come from this
        // window.
        rarep->Edit1.SetText("0");
        // As the consumption report window opens it.
        PickMode = 1;
        // This setup mirrors what the report window does before showing, since the test opens the
        // window through the main button instead.
        infoform->Edit1.SetText("3");
        infoform->Label4.Hide();
        infoform->DBGrid2.Hide();
        infoform->Button2.Show();
        Open([&] {
            EXPECT_EQ(infoform->Edit2.Text(), "Предмет 3") << "looked up at the showing";
            // The caret after "3" makes the next key produce "35", which reaches the wrap length
            // of 2 for 9 items and is cut to "5".
            infoform->Edit1.SetSelStart(1);
            Type("5");  // "35" wraps to "5"
            EXPECT_EQ(infoform->Edit1.Text(), "5");
            c.close();
            EXPECT_EQ(infoform->ModalResult(), ui::mrCancel) << "closed by the window itself";
        });
        EXPECT_EQ(rarep->Edit1.Text(), "5");
        EXPECT_EQ(PickMode, 0);
        EXPECT_TRUE(infoform->Label4.Visible());
        EXPECT_TRUE(infoform->DBGrid2.Visible());
        EXPECT_FALSE(infoform->Button2.Visible());
    }

    // Outside pick mode the report's code box is not touched, and nothing is looked up at the showing.
    rarep->Edit1.SetText("0");
    infoform->Edit1.SetText("abc");
    Open([&] { EXPECT_EQ(infoform->Edit2.Text(), "Предмет 5"); });
    EXPECT_EQ(rarep->Edit1.Text(), "0");
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The handing back copies the text as it stands, even when the lookup at the showing could not
// convert it.
TEST_F(InfoWindow, PickModeHandsBackWhateverTheCodeBoxHolds) {
    PickMode = 1;
    infoform->Edit1.SetText("12x");
    Open([] {});
    ASSERT_EQ(dialogs.boxes.size(), 1u) << "the lookup of the showing fails";
    EXPECT_EQ(dialogs.boxes[0].text, "'12x' is not a valid integer value");
    EXPECT_EQ(rarep->Edit1.Text(), "12x");
    EXPECT_EQ(PickMode, 0);
}

// Help launches the help file through the shell hook, About opens a box without closing, and the
// close item ends the window with mrCancel.
TEST_F(InfoWindow, MenuItems) {
    Open([&] {
        ui::test::ClickMenu(infoform->N6);
        ui::test::ClickMenu(infoform->N7);
        EXPECT_EQ(infoform->ModalResult(), ui::mrNone);
        ui::test::ClickMenu(infoform->N2);
        EXPECT_EQ(infoform->ModalResult(), ui::mrCancel);
    });
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].target, catalogue.Folder().path() + "/velmor.chm");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "О программе");
}

}  // namespace
