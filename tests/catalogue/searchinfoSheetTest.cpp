/*
 * Tests the info window's "save as" command, which writes an HTML sheet of the item on show. Each
 * test queues the save dialog's answers in `dialogs.files`, clicks the menu and inspects the
 * recorded dialogs, message boxes and written file. Expected files are built with
 * `catalogue::InfoSheet` from the displayed fields, the user string and the fixed time `SavedAt`,
 * so rendering changes stay in one place. SetUp pins the clock before any save so the sheet's
 * timestamp matches.
 */
#include "catalogue/searchinfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "InfoWindowFixture.h"
#include "access/domsett.h"
#include "access/login.h"
#include "catalogue/InfoSheet.h"
#include "platform/os/Os.h"
#include "platform/ui/TestHooks.h"
#include "shell/conf.h"

namespace {

// 17 December 2026, 10:20:30
const text::TDateTime SavedAt = text::EncodeDateTime({2026, 12, 17, 10, 20, 30, 0});

class InfoSheetSave : public InfoWindowFixture {
protected:
    void SetUp() override {
        InfoWindowFixture::SetUp();
        // Pins the clock so every sheet carries `SavedAt`; TearDown unpins it before the fixture's
        // own teardown.
        os::SetFixedNow(&SavedAt);
        // The two numbers after the flag pick class 3 and place 2, which is why both items expect
        // "Едкие вещества" and "Шкаф для кислот".
        Add(5, "Кислота <серная> & \"чистая\"", false, 3, 2, "H2SO4", "ХЧ, 94%", 5000, 12.5);
        Add(7, "Весы аналитические", true, 3, 2, "", "", 0, 2);
        AddClass(1, "Взрывчатые вещества", "");
        AddClass(2, "Воспламеняющиеся газы", "");
        AddClass(3, "Едкие вещества", "");
        AddPlace(1, "Шкаф №1", "Лаборатория 101", "Соли");
        AddPlace(2, "Шкаф для кислот", "Лаборатория 102", "Кислоты, нижняя полка");
    }
    void TearDown() override {
        os::SetFixedNow(nullptr);
        InfoWindowFixture::TearDown();
    }

    // "Сохранить как..." with the save dialog answering name (nullopt: cancel).
    void Save(std::optional<std::string> name) {
        // Queues the answer; the file dialog takes it only if it opens, so an unused answer
        // lingers for the next dialog.
        dialogs.files.push_back(std::move(name));
        ui::test::ClickMenu(infoform->N3);
    }

    std::string Path(const std::string& name) const { return catalogue.Folder().file(name); }

    static std::string Read(const std::string& path) {
        std::string content;
        // On a failed read the test is marked failed and the empty content is returned, so the
        // comparison that follows also fails.
        EXPECT_TRUE(os::ReadFile(path, content)) << path;
        return content;
    }

    static catalogue::InfoSheetItem Acid(const std::string& code) {
        // The quantity 12.5 is expected as "12,5", with a decimal comma; the code column follows
        // the window's code field, not the item's stored code.
        return {false, code, "Кислота <серная> & \"чистая\"", "H2SO4", "ХЧ, 94%", "5000", "12,5", "Едкие вещества",
                "Кислоты, нижняя полка", "Шкаф для кислот", "Лаборатория 102"};
    }
};

TEST_F(InfoSheetSave, WritesTheSheetOfWhatTheWindowShowsAndConfirms) {
    Open([&] {
        ui::test::TypeText(infoform->Edit1, "5");
        Save(Path("sheet.doc"));

        ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
        EXPECT_TRUE(dialogs.fileDialogs[0].save);
        // The first save in a window offers no file name.
        EXPECT_EQ(dialogs.fileDialogs[0].fileName, "");
        EXPECT_EQ(dialogs.fileDialogs[0].defaultExt, "doc");
        EXPECT_EQ(dialogs.fileDialogs[0].filter, "MSO HTML document (*.doc)|*.doc|MSO HTML document (*.htm)|*.htm");
        EXPECT_EQ(Read(Path("sheet.doc")), catalogue::InfoSheet(Acid("5"), "root@velmor.exe", SavedAt));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, "Информация успешно сохранена под именем `" + Path("sheet.doc") + "`.");
        EXPECT_EQ(dialogs.boxes[0].caption, "Выполнено!");
        EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Information);
        EXPECT_EQ(dialogs.boxes[0].owner, infoform);
        EXPECT_TRUE(infoform->Visible()) << "the window stays open";

        // Equipment, over the same file: the dialog offers the name chosen last; the file is replaced.
        ui::test::TypeText(infoform->Edit1, "7");
        Save(Path("sheet.doc"));
        ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
        // The second dialog offers the path chosen by the first save.
        EXPECT_EQ(dialogs.fileDialogs[1].fileName, Path("sheet.doc"));
        const std::string sheet = Read(Path("sheet.doc"));
        EXPECT_EQ(sheet, catalogue::InfoSheet({true, "7", "Весы аналитические", "", "", "0", "2", "Едкие вещества",
                                               "Кислоты, нижняя полка", "Шкаф для кислот", "Лаборатория 102"},
                                              "root@velmor.exe", SavedAt));
        EXPECT_NE(sheet.find("<title>Report_7.htm</title>"), std::string::npos);
        // Equipment's quantity 2 is printed with "шт".
        EXPECT_NE(sheet.find(">2 шт<"), std::string::npos);
    });
}

TEST_F(InfoSheetSave, NamesTheDomainUserUnderDomainLogon) {
    AccessControl::SetWinAuthUsers(1, "ivanov");  // so choosing domain logon asks for no users
    AccessControl::SetWinAuthDomain("LAB");
    // Selects domain logon, so the user comes from the login form's name and the domain dialog's
    // label.
    config->RadioButton3.SetChecked(true);
    formlogin->Edit1.SetText("ivanov");
    Open([&] {
        ui::test::TypeText(infoform->Edit1, "5");
        // The domain dialog not shown yet in this run: its label still reads "localhost".
        Save(Path("a.htm"));
        // The domain part is read from the label at save time, not from the configured domain.
        EXPECT_EQ(Read(Path("a.htm")), catalogue::InfoSheet(Acid("5"), "ivanov@localhost", SavedAt));
    });
    // Showing the domain dialog sets its label to the configured "LAB", which the next save picks
    // up.
    domain->ShowModal();
    ASSERT_EQ(domain->Label1.Caption(), "LAB");
    Open([&] {
        Save(Path("b.htm"));
        EXPECT_NE(Read(Path("b.htm")).find("'> ivanov@LAB.<o:p>"), std::string::npos);
    });
    // Back to the first logon type, the user reverts to the default string.
    config->RadioButton1.SetChecked(true);
    Open([&] {
        Save(Path("c.htm"));
        EXPECT_NE(Read(Path("c.htm")).find("'> root@velmor.exe.<o:p>"), std::string::npos);
    });
}

TEST_F(InfoSheetSave, CancelOrNoItemWritesNothing) {
    Open([&] {
        Save(Path("early.doc"));  // no item shown yet
        EXPECT_TRUE(dialogs.fileDialogs.empty()) << "no dialog without an item";
        // The first answer was never taken; dropping it keeps it from answering the later cancel
        // step.
        dialogs.files.clear();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text,
                  "Отсутствует информация для сохранения. Необходимо выбрать существующий предмет.");
        EXPECT_EQ(dialogs.boxes[0].caption, "Информация отсутствует");
        EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Warning);
        EXPECT_EQ(dialogs.boxes[0].owner, infoform);

        ui::test::TypeText(infoform->Edit1, "5");
        dialogs.boxes.clear();
        Save(std::nullopt);
        // Cancelling still counts as one dialog and shows no message box.
        EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
        EXPECT_TRUE(dialogs.boxes.empty());

        ui::test::TypeText(infoform->Edit1, "9");  // no such item: the boxes are cleared
        Save(Path("none.doc"));
        // A missing item opens no dialog; only the warning box is added.
        EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
        EXPECT_EQ(dialogs.boxes.size(), 1u);
    });
    // Neither the early save nor the missing-item save leaves a file behind.
    EXPECT_FALSE(os::FileExists(Path("early.doc")));
    EXPECT_FALSE(os::FileExists(Path("none.doc")));
}

TEST_F(InfoSheetSave, AfterEscTheCodeIsEmptyButTheItemIsSaved) {
    Open([&] {
        ui::test::TypeText(infoform->Edit1, "5");
        // Key 27 is Esc: it empties the code field, yet the shown item stays, so the sheet is
        // written with an empty code.
        ui::test::PressKey(infoform->Edit1, 27);
        ASSERT_EQ(infoform->Edit1.Text(), "");
        Save(Path("esc.doc"));
        EXPECT_EQ(Read(Path("esc.doc")), catalogue::InfoSheet(Acid(""), "root@velmor.exe", SavedAt));
    });
}

TEST_F(InfoSheetSave, AFileThatCannotBeWrittenGoesToTheErrorBox) {
    Open([&] {
        ui::test::TypeText(infoform->Edit1, "5");
        // The subfolder does not exist, so writing the file fails.
        Save(Path("no folder/sheet.doc"));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Error);
        EXPECT_NE(dialogs.boxes[0].text.find("no folder/sheet.doc"), std::string::npos);
        // The failure box must not reuse the success caption.
        EXPECT_NE(dialogs.boxes[0].caption, "Выполнено!");
        EXPECT_TRUE(infoform->Visible());
    });
    EXPECT_FALSE(os::FileExists(Path("no folder/sheet.doc")));
}

}  // namespace
