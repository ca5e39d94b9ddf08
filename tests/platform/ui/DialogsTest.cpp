/*
 * Tests the dialog, shell, tray and menu wrappers while test hooks are in place: DialogRecorder
 * answers message boxes and file dialogs from scripted queues and records each call, and
 * ShellRecorder records each ShellOpen. Two tests switch to real Qt file dialogs, which
 * RealFileDialogCloser inspects and closes, to check the starting folder and that Qt's own texts
 * are in Russian. The message box test lets a real box open and measures it from a timer, since
 * the call blocks until the box is closed.
 */
#include "platform/ui/Dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/text/Codepage.h"
#include "platform/ui/Form.h"
#include "platform/ui/Internal.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/Shell.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/TrayIcon.h"
#include "support/RealFileDialog.h"
#include "support/TempFolder.h"

namespace {

TEST(DialogRecorder, BoxesAnswerTheirFirstButtonUnlessTheScriptSaysOtherwise) {
    ui::test::DialogRecorder recorder;
    // With no scripted answer a box returns its first button: IDOK for MB_OK, IDYES for
    // MB_YESNOCANCEL.
    EXPECT_EQ(ui::MessageBox(nullptr, "a", "b", ui::MB_OK), ui::IDOK);
    EXPECT_EQ(ui::MessageBox(nullptr, "a", "b", ui::MB_YESNOCANCEL), ui::IDYES);
    // A scripted answer takes the place of the first button.
    recorder.answers = {ui::IDCANCEL};
    EXPECT_EQ(ui::MessageBox(nullptr, "a", "b", ui::MB_OKCANCEL | ui::MB_ICONWARNING), ui::IDCANCEL);
    // Each box is recorded with its owner, icon and buttons, here the third with a warning icon
    // and OK/Cancel.
    ASSERT_EQ(recorder.boxes.size(), 3u);
    EXPECT_EQ(recorder.boxes[2].icon, ui::test::BoxIcon::Warning);
    EXPECT_EQ(recorder.boxes[2].buttons, ui::test::BoxButtons::OkCancel);
    EXPECT_EQ(recorder.boxes[0].owner, nullptr);
}

TEST(SaveDialog, AnswersFromTheScriptGetTheDefaultExtensionAndAreRemembered) {
    ui::test::DialogRecorder recorder;
    ui::SaveDialog dialog;
    dialog.SetDefaultExt("htm");
    dialog.SetFilter("HTML document (*.htm)|*.htm");
    dialog.SetFileName("ROut_Report");
    // The queue holds a name with no extension, a cancel (nullopt) and a name that already has an
    // extension.
    recorder.files = {std::string("/tmp/отчет"), std::nullopt, std::string("/tmp/a.b/plan.html")};
    ASSERT_TRUE(dialog.Execute());
    // The default extension "htm" is added to a name that has none.
    EXPECT_EQ(dialog.FileName(), "/tmp/отчет.htm");
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/tmp/отчет.htm") << "a cancelled dialog keeps the name chosen last";
    ASSERT_TRUE(dialog.Execute());
    // "plan.html" keeps its name unchanged; the dot in the folder "a.b" does not count as the
    // file's extension.
    EXPECT_EQ(dialog.FileName(), "/tmp/a.b/plan.html");
    EXPECT_FALSE(dialog.Execute()) << "no answer left: cancelled";
    // Four dialogs were recorded; each one after a choice starts with the name chosen last.
    ASSERT_EQ(recorder.fileDialogs.size(), 4u);
    EXPECT_TRUE(recorder.fileDialogs[0].save);
    EXPECT_EQ(recorder.fileDialogs[0].fileName, "ROut_Report");
    EXPECT_EQ(recorder.fileDialogs[1].fileName, "/tmp/отчет.htm");
    EXPECT_EQ(recorder.fileDialogs[0].filter, "HTML document (*.htm)|*.htm");

    ui::OpenPictureDialog open;
    recorder.files = {std::string("/tmp/icon.bmp")};
    ASSERT_TRUE(open.Execute());
    // An open dialog is recorded with save false.
    EXPECT_FALSE(recorder.fileDialogs.back().save);
}

TEST(ShellRecorder, RecordsTheTargetAndTheWindowState) {
    ui::test::ShellRecorder shell;
    // A maximized call and one with no show command are recorded in order; the second is not
    // maximized.
    ui::ShellOpen("/opt/velmor/velmor.chm", ui::ShowCommand::Maximized);
    ui::ShellOpen("http://localhost:31313");
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[0].target, "/opt/velmor/velmor.chm");
    EXPECT_TRUE(shell.calls[0].maximized);
    EXPECT_FALSE(shell.calls[1].maximized);
}

TEST(TrayIcon, WithoutANotificationAreaTheFormIsMinimisedAndItsRestoreCountsAsAClick) {
    ui::Form form;
    form.Show();
    ui::TrayIcon tray(form);
    int clicks = 0;
    tray.OnClick = [&] {
        ++clicks;
        form.Show();
        tray.SetIconVisible(false);
    };
    // While the icon is shown, hiding the form minimizes it instead of hiding it.
    tray.SetIconVisible(true);
    form.Hide();
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(ui::test::WidgetOf(form)->isMinimized());
    // ClickTray acts as the restore, which counts as a click: OnClick shows the form and hides the
    // icon.
    ui::test::ClickTray(tray);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(form.Visible());
    EXPECT_FALSE(ui::test::WidgetOf(form)->isMinimized());
    EXPECT_FALSE(tray.IconVisible());
    // With the icon hidden, Hide really hides the form and ClickTray no longer reaches OnClick.
    form.Hide();
    EXPECT_FALSE(ui::test::WidgetOf(form)->isVisible()) << "without the icon, hiding hides";
    ui::test::ClickTray(tray);
    EXPECT_EQ(clicks, 1);
}

// Qt's own texts speak Russian whatever the user's locale: the file dialog and an edit box's menu.
TEST(FileDialogs, StartInTheFolderChosenLastInAnyFileDialogOfTheRun) {
    TempFolder folder;
    // A folder with a Cyrillic name; paths are turned to UTF-8 before they reach std::filesystem.
    const std::string chosen = folder.file("отчеты");
    std::filesystem::create_directory(text::ToUtf8(chosen));
    std::ofstream(text::ToUtf8(chosen + "/shown.htm")) << "x";
    ui::test::DialogRecorder recorder;
    ui::SaveDialog report, plan;
    report.SetDefaultExt("htm");
    ui::OpenPictureDialog picture;
    // The first dialog is cancelled, the second chooses a file inside the folder.
    recorder.files = {std::nullopt, chosen + "/rashod"};
    EXPECT_FALSE(report.Execute());
    ASSERT_TRUE(report.Execute());
    recorder.files = {std::nullopt, std::nullopt};
    EXPECT_FALSE(plan.Execute());
    EXPECT_FALSE(picture.Execute());
    ASSERT_EQ(recorder.fileDialogs.size(), 4u);
    // Each recorded dialog holds the folder it started in; a cancel leaves the empty start in
    // place.
    EXPECT_EQ(recorder.fileDialogs[0].folder, "") << "nothing chosen yet: as the platform starts it";
    EXPECT_EQ(recorder.fileDialogs[1].folder, "") << "a cancelled dialog chose nothing";
    EXPECT_EQ(recorder.fileDialogs[2].folder, chosen);
    EXPECT_EQ(recorder.fileDialogs[3].folder, chosen) << "any file dialog, an open dialog too";

    // With real dialogs on, the closer reads the folder the dialog shows and closes it, so Execute
    // returns false.
    recorder.realFileDialogs = true;
    QString shownFolder;
    RealFileDialogCloser closer(
        [&](QFileDialog& shown, QFileSystemModel&, const QModelIndex&) { shownFolder = shown.directory().absolutePath(); });
    EXPECT_FALSE(plan.Execute());
    ASSERT_TRUE(closer.Closed());
    EXPECT_EQ(shownFolder, QString::fromStdString(text::ToUtf8(chosen)));
}

TEST(QtTexts, FileDialogAndContextMenuSpeakRussian) {
    TempFolder folder;
    std::ofstream(folder.file("shown.htm")) << "x";
    ui::test::DialogRecorder recorder;
    recorder.realFileDialogs = true;
    ui::SaveDialog dialog;
    dialog.SetFilter("HTML document (*.htm)|*.htm");
    dialog.SetFileName(folder.file("report.htm"));
    QStringList texts;
    RealFileDialogCloser closer([&](QFileDialog& shown, QFileSystemModel&, const QModelIndex&) {
        // Ampersands marking shortcut letters are removed so labels compare as plain text.
        for (const QLabel* label : shown.findChildren<QLabel*>()) texts << label->text().remove(QLatin1Char('&'));
        for (const QAbstractButton* button : shown.findChildren<QAbstractButton*>())
            texts << button->text().remove(QLatin1Char('&'));
    });
    EXPECT_FALSE(dialog.Execute());
    ASSERT_TRUE(closer.Closed());
    EXPECT_TRUE(texts.contains(QStringLiteral("Имя файла:"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Отмена"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel")));

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    // Only the text before a tab is kept, dropping the shortcut shown after it.
    for (const QAction* action : menu->actions()) items << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(items.contains(QStringLiteral("Копировать"))) << items.join(QLatin1Char('|')).toStdString();
}

// A caption "-" makes a separator, whether given at creation or later, and shows no text.
TEST(MenuItem, CaptionDashIsASeparator) {
    ui::Form form;
    ui::PopupMenu popup{form};
    ui::MenuItem copy{popup, "Копировать"};
    ui::MenuItem dash{popup, "-"};
    ui::MenuItem later{popup, "Вставить"};
    // Setting "-" after creation turns an existing item into a separator.
    later.SetCaption("-");
    const QList<QAction*> actions = ui::detail::MenuOf(popup)->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_FALSE(actions[0]->isSeparator());
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Копировать"));
    for (int i : {1, 2}) {
        EXPECT_TRUE(actions[i]->isSeparator()) << i;
        EXPECT_TRUE(actions[i]->text().isEmpty()) << i;
    }
    EXPECT_EQ(dash.Caption(), "-");
    // Setting a text caption turns the separator back into a normal item.
    later.SetCaption("Вставить");
    EXPECT_FALSE(actions[2]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Вставить"));
}

// A message box is wide enough for its caption in a window manager's title bar.
TEST(MessageBox, IsWideEnoughForItsWholeCaption) {
    const std::string caption = "Тест авторизации пользователя домена - отказ";
    int width = 0;
    // MessageBox blocks until the box is closed, so a 10 ms timer finds the active modal box,
    // records its width and closes it.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->width();
            box->done(0);
        }
    });
    poll.start();
    ui::MessageBox(nullptr, "Нет", caption, ui::MB_OK | ui::MB_ICONERROR);
    // A bold application font stands for the title bar font; the box must be wider than the
    // caption's advance plus 60.
    QFont title = QApplication::font();
    title.setBold(true);
    EXPECT_GT(width, QFontMetrics(title).horizontalAdvance(ui::detail::Q(caption)) + 60);
}

}  // namespace
