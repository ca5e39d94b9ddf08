/*
 * Exercises the item search dialog, which lists the items whose name contains the typed text and
 * writes the chosen code back into its caller. The fixture's Open sets SearchCaller and the search
 * text before showing the dialog: caller 0 writes into the information window and caller 1 writes
 * into the entry window, and that window then looks the code up under its own rules. Flows that
 * start from the main window use the onModal hook to act inside each modal window in turn, and the
 * modals record confirms the order in which they opened. A failed connection at the first search
 * resets the alias for the program.
 */
#include "catalogue/searchreactiv.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CatalogueWindows.h"
#include "catalogue/prihrash.h"
#include "catalogue/searchinfo.h"
#include "platform/ui/TestHooks.h"
#include "shell/Launcher.h"
#include "shell/conf.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The seven catalogue items cover Cyrillic and Latin case, an apostrophe, an underscore, a space
// and a row without a name, so the search cases below can each hit exactly one trait.
class SearchDialog : public CatalogueWindows {
protected:
    void SetUp() override {
        CatalogueWindows::SetUp();
        Add(1, "Кислота серная", false, 15, 1, "H2SO4", "ХЧ");
        Add(2, "кислота Соляная", false, 15, 1, "HCl", "ХЧ, 36%");
        Add(3, "pH-метр", true, 15, 1, "", "С электродом");
        Add(4, "Масло O'Brien", false, 15, 1, "", "");
        Add(5, "Колба_1", true, 15, 1, "", "");
        Add(6, "Колба 2", true, 15, 1, "", "");
        // Raw SQL leaves R_name NULL, which is why the empty search and "%" never list code 7.
        catalogue.Exec("INSERT INTO REACTIV (R_code,is_equipment,R_class,S_code) VALUES (7,0,15,1)");  // no name
    }

    // Shows the dialog as a caller does and runs the steps while it is up.
    void Open(uint8_t caller, const std::string& text, const std::function<void()>& steps) {
        WhileShown(
            searchim,
            [&] {
                SearchCaller = caller;
                searchim->Edit1.SetText(text);
                searchim->ShowModal();
            },
            steps);
    }

    // Clearing first and then typing key by key reruns the search at each key, so the grid
    // reflects the final text.
    static void Retype(const std::string& text) {
        searchim->Edit1.Clear();
        ui::test::TypeText(searchim->Edit1, text);
    }
    // OK and Enter set a modal result when they accept, so a result other than mrNone means the
    // dialog asked to close.
    static bool AskedToClose() { return searchim->ModalResult() != ui::mrNone; }
};

TEST_F(SearchDialog, LayoutAsCreated) {
    EXPECT_EQ(searchim->Caption(), "Поиск кода предмета");
    EXPECT_EQ(searchim->ClientWidth(), 639);
    EXPECT_EQ(searchim->ClientHeight(), 349);
    EXPECT_EQ(searchim->Label1.Caption(), "Название реактива/оборудования (автопоиск)");
    EXPECT_EQ(searchim->Label2.Caption(), "Совпадения");
    EXPECT_EQ(searchim->Edit1.Hint(), "Очистить - `Esc`");
    EXPECT_EQ(searchim->Button2.Caption(), "ОК");
    EXPECT_EQ(searchim->DBGrid1.Left(), 16);
    EXPECT_EQ(searchim->DBGrid1.Top(), 80);
    EXPECT_EQ(searchim->DBGrid1.Width(), 609);
    EXPECT_EQ(searchim->DBGrid1.Height(), 217);
    EXPECT_EQ(SearchCaller, 0);
}

TEST_F(SearchDialog, ListsTheItemsWhoseNameContainsTheTypedTextAtEveryKey) {
    struct Case {
        std::string typed;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"КИСЛОТА", {"1", "2"}},                          // Cyrillic without regard to case
        {"сОлЯн", {"2"}},
        {"PH", {"3"}},                                     // Latin too
        {"o'b", {"4"}},                                    // an apostrophe is matched as itself
        {"%", {"1", "2", "3", "4", "5", "6"}},        // a wildcard: every named item
        {"лба_2", {"6"}},                                  // "_" matches any one character
        {"а_1", {"5"}},
        {"нет такого", {}},
    };
    // The first search runs at the showing with empty text, so every named item is listed before
    // any key is typed.
    Open(0, "", [&] {
        EXPECT_THAT(Titles(searchim->DBGrid1), ElementsAre("R_code", "R_name", "R_comment"));
        EXPECT_THAT(Column0(searchim->DBGrid1), ElementsAre("1", "2", "3", "4", "5", "6"))
            << "an empty text lists every item that has a name";
        // Each case retypes from empty, so one case's text cannot leak into the next.
        for (const Case& c : cases) {
            Retype(c.typed);
            EXPECT_EQ(Column0(searchim->DBGrid1), c.codes) << c.typed;
        }
        Retype("ph");
        EXPECT_THAT(Rows(searchim->DBGrid1), ElementsAre(ElementsAre("3", "pH-метр", "С электродом")));
        EXPECT_FALSE(AskedToClose());
    });
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The flow goes main button, information window, Browse, search dialog, OK, and back. The
// information window's Browse button switches the caller to 0, so the dialog's OK writes into it
// instead of into the entry window.
TEST_F(SearchDialog, OkWritesTheChosenCodeIntoTheInformationWindowWhichShowsTheItem) {
    SearchCaller = 1;
    onModal = [&](ui::Form& form) {
        if (&form == infoform) {
            ui::test::TypeText(infoform->Edit1, "1");
            ASSERT_EQ(infoform->Edit2.Text(), "Кислота серная");
            ui::test::Click(infoform->Button1);
            EXPECT_EQ(SearchCaller, 0);
            EXPECT_EQ(infoform->Edit1.Text(), "2") << "written back by the dialog";
            EXPECT_EQ(infoform->Edit2.Text(), "кислота Соляная") << "and looked up";
            EXPECT_EQ(infoform->Edit3.Text(), "HCl");
        } else if (&form == searchim) {
            Retype("соляная");
            ui::test::Click(searchim->Button2);
        }
    };
    StartForm->BitBtn2Click();
    EXPECT_THAT(modals, ElementsAre(infoform, searchim));
}

// A reagent now shares code 3 with the pH meter. The entry window must therefore look the picked
// code up under the kind chosen on its radio buttons, not simply take the first match.
TEST_F(SearchDialog, OkWritesTheChosenCodeIntoTheEntryWindowWhichShowsTheItemOfItsKind) {
    Add(3, "pH-метр лабораторный", false, 15, 1, "", "Реактив с тем же кодом");
    // The access code 2 is what lets the first main button open the entry window.
    AuthECode = 2;
    SearchCaller = 0;
    onModal = [&](ui::Form& form) {
        if (&form == priras) {
            priras->RadioButton2.SetChecked(true);
            ui::test::Click(priras->SpeedButton1);
            EXPECT_EQ(SearchCaller, 1);
            EXPECT_EQ(priras->ComboBox1.Text(), "3") << "written back by the dialog";
            EXPECT_EQ(priras->Edit1.Text(), "pH-метр") << "and looked up under the kind chosen there";
            EXPECT_EQ(priras->Memo1.Text(), "С электродом");
        } else if (&form == searchim) {
            Retype("PH-");
            // Both rows with code 3 match "PH-". OK takes code 3 either way, and the equipment
            // radio decides which row the entry window shows.
            EXPECT_THAT(Column0(searchim->DBGrid1), ElementsAre("3", "3"));
            ui::test::Click(searchim->Button2);
            EXPECT_TRUE(AskedToClose());
        }
    };
    StartForm->BitBtn1Click();
    EXPECT_THAT(modals, ElementsAre(priras, searchim));
    EXPECT_TRUE(dialogs.boxes.empty());
}

// On showing, the dialog copies the name the caller displays and searches for it. OK then takes
// whatever row is selected in the grid, here row 1, which is code 2.
TEST_F(SearchDialog, ShowingSearchesForTheCallersNameAndOkTakesTheRowChosenInTheGrid) {
    onModal = [&](ui::Form& form) {
        if (&form == infoform) {
            ui::test::TypeText(infoform->Edit1, "1");
            ui::test::Click(infoform->Button1);
        } else if (&form == searchim) {
            EXPECT_EQ(searchim->Edit1.Text(), "Кислота серная") << "the name the caller shows";
            EXPECT_THAT(Column0(searchim->DBGrid1), ElementsAre("1"));
            Retype("кислота");
            searchim->DBGrid1.SetRow(1);
            ui::test::Click(searchim->Button2);
            EXPECT_TRUE(AskedToClose());
        }
    };
    StartForm->BitBtn2Click();
    EXPECT_EQ(infoform->Edit1.Text(), "2");
    EXPECT_EQ(infoform->Edit2.Text(), "кислота Соляная");
}

// Tab from the search box reaches the grid, where Tab walks cells instead of leaving. Ctrl+Tab
// moves on to OK, and Return there accepts the row chosen with Down.
TEST_F(SearchDialog, TabWalksTheGridsCellsAndCtrlTabReachesOkWhereEnterTakesTheChosenRow) {
    const auto key = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    };
    onModal = [&](ui::Form& form) {
        if (&form == infoform) {
            ui::test::Click(infoform->Button1);
        } else if (&form == searchim && !AskedToClose()) {
            Retype("кислота");
            // The dialog is activated so the synthetic key clicks reach its focused widget.
            ui::test::Activate(*searchim);
            searchim->Edit1.SetFocus();
            key(Qt::Key_Tab);
            ASSERT_TRUE(searchim->DBGrid1.Focused());
            key(Qt::Key_Down);
            key(Qt::Key_Tab);
            EXPECT_TRUE(searchim->DBGrid1.Focused()) << "Tab goes to the next cell";
            EXPECT_EQ(searchim->DBGrid1.Row(), 1);
            key(Qt::Key_Tab, Qt::ControlModifier);
            ASSERT_TRUE(searchim->Button2.Focused());
            key(Qt::Key_Return);
            EXPECT_TRUE(AskedToClose());
        }
    };
    StartForm->BitBtn2Click();
    EXPECT_EQ(infoform->Edit1.Text(), "2");
    EXPECT_EQ(infoform->Edit2.Text(), "кислота Соляная");
}

// Enter in the search box reruns the search and takes the first row of that fresh result, ignoring
// the grid row 3 selected just before it. The renamed row comes first, so code 12 is written as
// plain decimal text.
TEST_F(SearchDialog, EnterTakesTheFirstRowOfTheFreshResult) {
    catalogue.Exec("UPDATE REACTIV SET R_code=12 WHERE R_code=1");
    onModal = [&](ui::Form& form) {
        if (&form == infoform) {
            infoform->Edit1.SetText("007");
            ui::test::Click(infoform->Button1);
        } else if (&form == searchim) {
            Retype("");
            searchim->DBGrid1.SetRow(2);
            ASSERT_EQ(searchim->Query1.RecNo(), 3);
            ui::test::PressKey(searchim->Edit1, ui::VK_RETURN);
            EXPECT_TRUE(AskedToClose());
        }
    };
    StartForm->BitBtn2Click();
    EXPECT_EQ(infoform->Edit1.Text(), "12") << "plain decimal text";
    EXPECT_EQ(infoform->Edit2.Text(), "Кислота серная");
}

// With no rows, OK still closes but writes nothing, so the caller's code and name stay as they
// were.
TEST_F(SearchDialog, OkOverAnEmptyResultClosesAndLeavesTheCallerAlone) {
    infoform->Edit1.SetText("5");
    infoform->Edit2.SetText("как было");
    Open(0, "нет такого", [&] {
        EXPECT_THAT(Rows(searchim->DBGrid1), IsEmpty());
        ui::test::Click(searchim->Button2);
        EXPECT_TRUE(AskedToClose());
    });
    EXPECT_EQ(infoform->Edit1.Text(), "5");
    EXPECT_EQ(infoform->Edit2.Text(), "как было");
}

// Esc clears the text without searching again, so the previous rows stay until the next key
// searches for "p".
TEST_F(SearchDialog, EscEmptiesTheBoxAndKeepsTheRowsUntilTheNextKey) {
    Open(0, "", [&] {
        Retype("кислота");
        ui::test::PressKey(searchim->Edit1, ui::VK_ESCAPE);
        EXPECT_EQ(searchim->Edit1.Text(), "");
        EXPECT_THAT(Column0(searchim->DBGrid1), ElementsAre("1", "2"));
        ui::test::TypeText(searchim->Edit1, "p");
        EXPECT_THAT(Column0(searchim->DBGrid1), ElementsAre("3"));
        EXPECT_FALSE(AskedToClose());
    });
}

// The bad alias makes the search at the showing fail. That one failure reports the connection
// error as an error box owned by the dialog and clears the alias both in the settings and in the
// configuration window's box.
TEST_F(SearchDialog, FailedFirstSearchShowsTheConnectBoxResetsTheAliasAndStaysUsable) {
    SettingsStore::SetBDName("NOPE");
    config->Edit1.SetText("NOPE");
    Open(0, "кислота", [&] {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        const ui::test::Box& box = dialogs.boxes[0];
        EXPECT_EQ(box.text,
                  "Не удалось корректно подключиться и получить данные из базы данных \"NOPE\". Имя базы данных сброшено.");
        EXPECT_EQ(box.caption, "Ошибка подключения к базе данных");
        EXPECT_EQ(box.icon, ui::test::BoxIcon::Error);
        EXPECT_EQ(box.owner, searchim);
        EXPECT_EQ(SettingsStore::GetBDName(), "");
        EXPECT_EQ(config->Edit1.Text(), "");
        // The search box stays enabled, so the user can keep typing after the failure.
        EXPECT_TRUE(searchim->Edit1.Enabled());

        // OK asks the closed query for its rows: the engine's error, and the dialog stays.
        ui::test::Click(searchim->Button2);
        ASSERT_EQ(dialogs.boxes.size(), 2u);
        EXPECT_EQ(dialogs.boxes[1].text, "Cannot perform this operation on a closed dataset");
        EXPECT_EQ(dialogs.boxes[1].caption, "VELMOR 1.1");
        EXPECT_FALSE(AskedToClose());
    });
}

// A second catalogue holding only the schema is mapped to OTHER. Two rows after the switch can
// therefore only come from the first catalogue, because the query keeps the alias it was given at
// its first use in the run.
TEST_F(SearchDialog, KeepsTheFirstAliasItWasGivenInTheRun) {
    std::filesystem::copy_file(std::string(VELMOR_BINARY_DIR) + "/velmor-schema.sqlite",
                               catalogue.Folder().file("other.sqlite"));
    os::WriteFileAtomic(catalogue.Folder().file("velmor.aliases"),
                        catalogue.Alias() + "=catalogue.sqlite\nOTHER=other.sqlite\n");
    Open(0, "кислота", [&] { EXPECT_EQ(Rows(searchim->DBGrid1).size(), 2u); });
    SettingsStore::SetBDName("OTHER");
    Open(0, "кислота", [&] {
        EXPECT_EQ(Rows(searchim->DBGrid1).size(), 2u) << "still the first catalogue";
        EXPECT_EQ(searchim->Query1.DatabaseName(), catalogue.Alias());
    });
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The dialog writes code 1 from the first row before the information window's lookup runs. When
// that lookup fails on the bad database, the dialog stays open with the code already written.
TEST_F(SearchDialog, ErrorOfTheCallersLookupKeepsTheDialogOpenWithTheCodeWritten) {
    infoform->Query1.SetDatabaseName("NOPE");
    Open(0, "", [&] {
        ui::test::Click(searchim->Button2);
        EXPECT_FALSE(AskedToClose());
    });
    EXPECT_EQ(infoform->Edit1.Text(), "1");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "VELMOR 1.1");
}

}  // namespace
