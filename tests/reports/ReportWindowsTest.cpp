/*
 * Drives the two report windows end to end: the consumption report window Trarep, with its tabular
 * report and its chart, and the purchase plan window Tgetplan. Each test shows a window modally
 * through RunModal, acts in it with the UI test hooks, and lets the DialogRecorder answer save
 * dialogs from the queued dialogs.files while it records message boxes and file dialogs. Saved
 * pages are read back from the catalogue folder and compared with pages rebuilt from the fixture's
 * helpers. The count of a chosen period is made on a separate thread, so date changes wait until
 * Counting() clears, and TearDown checks that no page file remains in the temporary folder.
 */
#include "reports/rashreport.h"
#include "reports/gettingplan.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "access/AccessControl.h"
#include "catalogue/CatalogueWindows.h"
#include "catalogue/searchinfo.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestHooks.h"
#include "ReportFixture.h"
#include "settings/SettingsStore.h"
#include "support/Keys.h"

namespace {

using ui::test::BoxIcon;

// Member order matters: temps is built first, so TMPDIR already names its folder when the forms
// are made, and among these members it is destroyed last, after the windows.
class ReportWindows : public ReportFixture {
protected:
    // Pages are written into the temporary folder before the dialog; none may stay there.
    TemporaryFolder temps;
    // Holds the recorded message boxes and file dialogs and a queue of file names answering save
    // dialogs; with the queue empty the dialog counts as cancelled, which the cancellation test
    // relies on.
    ui::test::DialogRecorder dialogs;
    ui::Form mainForm;  // the first form: the application's main form
    Trarep report;
    Tgetplan plan;

    // Writes the default settings file, points the settings at the test catalogue's alias and sets
    // AuthECode before any window is shown; with an empty alias both windows hide their working
    // area, as a later test shows.
    void SetUp() override {
        ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(),
                                        SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1)));
        SettingsStore::SetBDName(catalogue.Alias());
        AuthECode = 1;
        ASSERT_FALSE(temps.path().empty());
    }
    // TearDown also runs after a failed test body, so a page left behind is reported even when the
    // test stopped early.
    void TearDown() override { EXPECT_EQ(temps.Files(), std::vector<std::string>()) << "a page left behind"; }

    // Shows the window modally and runs the action in it; true when the window closed itself.
    static bool RunModal(ui::Form& form, const std::function<void()>& action) {
        // The script gets the modal form being shown; the action runs once, on the first showing
        // of form itself, and a form still open with no modal result is then closed so ShowModal
        // returns.
        bool ran = false;
        bool closedItself = false;
        ui::test::ModalScript script([&](ui::Form& shown) {
            if (!ran && &shown == &form) {
                ran = true;
                action();
                // Read right after the action and before the script's own Close, so only a result
                // set by the window's code counts as closing itself.
                closedItself = shown.ModalResult() != ui::mrNone;
            }
            if (shown.ModalResult() == ui::mrNone) shown.Close();
        });
        form.ShowModal();
        return closedItself;
    }

    // Expects the file to be readable; otherwise the test fails and an empty string comes back.
    std::string Saved(const std::string& name) const {
        std::string content;
        EXPECT_TRUE(os::ReadFile(catalogue.Folder().file(name), content)) << name;
        return content;
    }

    // The confirmation must be the only box, with the information icon, the caption shown below
    // and the given window as owner.
    void ExpectDone(const std::string& text, const ui::Form& owner) {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, text);
        EXPECT_EQ(dialogs.boxes[0].caption, "Выполнено!");
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Information);
        EXPECT_EQ(dialogs.boxes[0].owner, &owner);
    }

    void ExpectErrorBox(const std::string& text) {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, text);
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
        // An error that comes before the save dialog: no file dialog was shown.
        EXPECT_TRUE(dialogs.fileDialogs.empty());
    }

    // The report's period: 1 March 2026 from the time of day of the showing (14:05:09) to today.
    void ChoosePeriod() { ChangeDate(report.DateTimePicker1, At(2026, 3, 1)); }
    // A date changed by the user; the count of the period, made on a thread of its own, has arrived.
    void ChangeDate(ui::DateTimePicker& picker, text::TDateTime date) {
        // The hook changes the date as a user would; waiting until Counting() turns false makes
        // Label6 hold the new count before the next step.
        ui::test::ChangeDate(picker, date);
        ASSERT_TRUE(ui::test::ProcessEventsUntil([&] { return !report.Counting(); }));
    }
};

// Showing sets both pickers to the fixed now and only puts a question mark in Label6; CheckBox2
// starts checked and disabled.
TEST_F(ReportWindows, ReportWindowShowsWithTodayAsBothBoundsAndTheDefaultChoices) {
    RunModal(report, [&] {
        EXPECT_TRUE(report.Panel1.Visible());
        EXPECT_EQ(report.DateTimePicker1.DateTime(), now);
        EXPECT_EQ(report.DateTimePicker2.DateTime(), now);
        EXPECT_EQ(report.Label6.Caption(), "?") << "showing runs no query";
        EXPECT_EQ(report.PageControl1.ActivePageIndex(), 0);
        EXPECT_TRUE(report.RadioButton1.Checked());
        EXPECT_TRUE(report.RadioButton4.Checked());
        EXPECT_TRUE(report.CheckBox2.Checked());
        EXPECT_FALSE(report.CheckBox2.Enabled());
        EXPECT_TRUE(report.CheckBox4.Checked());
        for (ui::CheckBox* box : {&report.CheckBox1, &report.CheckBox3, &report.CheckBox5, &report.CheckBox6, &report.CheckBox7})
            EXPECT_FALSE(box->Checked()) << box->Caption();
        EXPECT_EQ(report.Edit1.Text(), "0");
    });
    EXPECT_EQ(report.ClientWidth(), 528);
    EXPECT_EQ(report.ClientHeight(), 298);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ReportWindows, WithoutAnAliasBothWindowsHideTheirWorkingArea) {
    // An empty alias makes each window show the message once, owned by itself, and hide its
    // Panel1.
    SettingsStore::SetBDName("");
    RunModal(report, [] {});
    RunModal(plan, [] {});
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].owner, &report);
    EXPECT_EQ(dialogs.boxes[1].owner, &plan);
    for (const auto& box : dialogs.boxes) EXPECT_EQ(box.text, "Имя базы данных не задано или недостаточно прав.");
    EXPECT_FALSE(report.Panel1.Visible());
    EXPECT_FALSE(plan.Panel1.Visible());
}

TEST_F(ReportWindows, ReportIsSavedConfirmedAndTheWindowCloses) {
    Item(7, "Спирт & <вода>", "", false);
    Move(1, 7, 12.5, "2026-03-01 09:00:00");  // before the time of day of the showing
    Move(2, 7, 3, "2026-03-02 10:00:00", "для \"опыта\"");
    dialogs.files.push_back(catalogue.Folder().file("march.htm"));
    const bool closed = RunModal(report, [&] {
        ChoosePeriod();
        // Only movement 2 counts: movement 1 lies earlier in the start day than the time of day
        // the pickers took from the fixed now.
        EXPECT_EQ(report.Label6.Caption(), "1");
        ui::test::Click(report.CheckBox6);
        ui::test::Click(report.CheckBox1);
        ui::test::Click(report.RadioButton2);
        ui::test::Click(report.Button1);
    });
    EXPECT_TRUE(closed);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.fileDialogs[0].save);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, "ROut_Report");
    EXPECT_EQ(dialogs.fileDialogs[0].defaultExt, "htm");
    EXPECT_EQ(dialogs.fileDialogs[0].filter, "HTML document (*.htm)|*.htm");
    EXPECT_EQ(Saved("march.htm"),
              Head("Отчет по расходу реактивов/оборудования", "Отчет по расходам реактивов/оборудования") +
                  PeriodLine("01.03.2026", "10.03.2026") + TableStart +
                  Cells({"Код операции", "Кол-во (гр или шт)", "Название", "Примечания", "Тип предмета"}) +
                  Cells({"2", "3", "Спирт &amp; &lt;вода&gt;", "для &quot;опыта&quot;", "реактив"}) +
                  "</tr></table><br>Отчет сформирован: 10.03.2026 14:05:09</body></html>");
    ExpectDone("Отчет успешно сохранен под именем `" + catalogue.Folder().file("march.htm") + "`.", report);

    // The next save offers the name chosen last and replaces an existing file without a question.
    os::WriteFileAtomic(catalogue.Folder().file("march.htm"), "older and longer content than the report");
    // A longer file now sits at the chosen path; the single box expected afterwards shows that no
    // overwrite question was asked.
    dialogs.boxes.clear();
    dialogs.files.push_back(catalogue.Folder().file("march.htm"));
    EXPECT_TRUE(RunModal(report, [&] {
        ChoosePeriod();
        ui::test::Click(report.Button1);
    }));
    // The second save dialog is offered the full path chosen the first time instead of the plain
    // default name.
    EXPECT_EQ(dialogs.fileDialogs.at(1).fileName, catalogue.Folder().file("march.htm"));
    EXPECT_EQ(Saved("march.htm").substr(0, 6), "<html>");
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST_F(ReportWindows, TheLabelCountsThePeriodAndNoPageKeepsAnyOfItOpen) {
    // Movements of two items over March, some incoming, and a gap in the rowids; the same report with
    // the catalogue's indexes and without them.
    Item(7, "Спирт", "", false);
    Item(8, "Колба", "", true);
    // Movement k belongs to item 8 when k is divisible by 3, otherwise to item 7, has quantity k,
    // falls on day 1 + k % 9 at hour 10 + k % 10 and is incoming when k is divisible by 4; k = 12
    // gives item 8, day 4, 12:00, incoming.
    for (int k = 1; k <= 120; ++k)
        Move(k, k % 3 == 0 ? 8 : 7, k, "2026-03-0" + std::to_string(1 + k % 9) +
                                           " 1" + std::to_string(k % 10) + ":00:00",
             "", k % 4 == 0);
    catalogue.Exec("DELETE FROM BALANSE WHERE BS_code IN (50,51)");
    // The expected count comes from SQL with the same rules: outgoing only, from the start's time
    // of day up to the given end, both bounds included.
    const auto count = [&](const std::string& to) {
        return catalogue.Scalar("SELECT count(*) FROM BALANSE WHERE BS_isinput=0 AND BS_date BETWEEN "
                                "'2026-03-01 14:05:09' AND '" + to + "'");
    };
    std::vector<std::string> pages;
    for (const bool indexes : {true, false}) {
        SCOPED_TRACE(indexes ? "with the indexes" : "without indexes");
        // The second pass drops the three indexes, so the same report has to come from unindexed
        // reads, and its page must equal the first.
        if (!indexes)
            for (const char* index : {"REACTIV_R_code", "BALANSE_BS_date", "BALANSE_R_code"})
                catalogue.Exec(std::string("DROP INDEX ") + index);
        const std::string file = catalogue.Folder().file(indexes ? "with.htm" : "without.htm");
        dialogs.files.push_back(file);
        EXPECT_TRUE(RunModal(report, [&] {
            ChoosePeriod();
            EXPECT_EQ(report.Label6.Caption(), count("2026-03-10 14:05:09"));
            EXPECT_FALSE(report.Query1.Active()) << "a count keeps no row";
            // Moving the end recounts; the end keeps the time of day of the showing, hence
            // 14:05:09 in the SQL bound.
            ChangeDate(report.DateTimePicker2, At(2026, 3, 5));
            EXPECT_EQ(report.Label6.Caption(), count("2026-03-05 14:05:09"));
            EXPECT_FALSE(report.Query1.Active());
            ui::test::Click(report.CheckBox3);
            ui::test::Click(report.Button1);
            EXPECT_EQ(report.Label6.Caption(), count("2026-03-05 14:05:09")) << "the walk counted the same";
        }));
        EXPECT_FALSE(report.Query1.Active()) << "the period is closed with the page made";
        EXPECT_FALSE(report.Query2.Active());
        pages.push_back(Saved(indexes ? "with.htm" : "without.htm"));
        size_t rows = 0;
        // Each </tr><tr> ends one row, the header's plus one per movement; the final </tr></table>
        // does not match, so rows - 1 is the number of movements.
        for (size_t at = pages.back().find("</tr><tr>"); at != std::string::npos; at = pages.back().find("</tr><tr>", at + 1))
            ++rows;
        EXPECT_EQ(std::to_string(rows - 1), count("2026-03-05 14:05:09")) << "one row per movement after the header";
    }
    EXPECT_EQ(pages[0], pages[1]);

    // A page that fails halfway and a window closed without a page keep nothing open either.
    EXPECT_FALSE(RunModal(report, [&] {
        ChoosePeriod();
        // TabSheet2 with RadioButton5 and a non-numeric code makes Button2 fail on conversion, so
        // the window stays open, and Query1 must already be closed again.
        report.PageControl1.SetActivePage(report.TabSheet2);
        ui::test::Click(report.RadioButton5);
        report.Edit1.SetText("abc");
        ui::test::Click(report.Button2);
        EXPECT_FALSE(report.Query1.Active());
        report.PageControl1.SetActivePage(report.TabSheet1);
    }));
    EXPECT_FALSE(report.Query1.Active());
    EXPECT_FALSE(report.Query2.Active());
}

TEST_F(ReportWindows, NothingHappensForAnEmptyPeriodOrACancelledDialog) {
    Move(1, 7, 1, "2026-03-02 10:00:00", "", true);  // incoming only
    // With no outgoing movement in the period, neither Button1 nor Button2 brings up a file dialog
    // or a message box.
    EXPECT_FALSE(RunModal(report, [&] {
        ChoosePeriod();
        ui::test::Click(report.Button1);
        ui::test::Click(report.PageControl1);
        ui::test::Click(report.Button2);
        EXPECT_EQ(report.Label6.Caption(), "0");
    }));
    EXPECT_TRUE(dialogs.fileDialogs.empty());
    EXPECT_TRUE(dialogs.boxes.empty());

    Move(2, 7, 1, "2026-03-02 10:00:00");
    EXPECT_FALSE(RunModal(report, [&] {
        ChoosePeriod();
        ui::test::Click(report.Button1);  // no answer: the dialog is cancelled
    }));
    // The cancelled save dialog was shown once, and no .htm file reached the catalogue folder.
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.boxes.empty());
    for (const auto& entry : std::filesystem::directory_iterator(catalogue.Folder().path()))
        EXPECT_NE(entry.path().extension(), ".htm") << entry.path();
}

TEST_F(ReportWindows, FailuresReachTheErrorBoxAndLeaveTheWindowOpen) {
    Move(1, 7, 1, "2026-03-02 10:00:00");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string error;
        size_t dialogsShown;
    };
    // A path inside a subfolder that does not exist, so creating the destination file fails.
    const std::string unwritable = catalogue.Folder().file("missing/report.htm");
    // A temporary folder on another file system than the destination's, where one is at hand.
    std::optional<TemporaryFolder> elsewhere;
    const Case cases[] = {
        {"an unwritable file", [&] { dialogs.files.push_back(unwritable); },
         "Cannot create file \"" + unwritable + "\". Нет такого файла или каталога", 1},
        {"an unwritable file reached across file systems",
         [&] {
             // Sets TMPDIR to a new folder under /dev/shm for this case; reset() in the next case
             // restores the previous TMPDIR and removes the folder.
             elsewhere.emplace("/dev/shm");
             dialogs.files.push_back(unwritable);
         },
         "Cannot create file \"" + unwritable + "\". Нет такого файла или каталога", 1},
        {"a failing query",
         [&] {
             elsewhere.reset();
             // Dropping the movements table makes the period's count fail too, so the error may
             // also come from the date change, and no save dialog is reached.
             catalogue.Exec("DROP TABLE BALANSE");
         },
         "no such table: BALANSE", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.boxes.clear();
        dialogs.fileDialogs.clear();
        c.prepare();
        EXPECT_FALSE(RunModal(report, [&] {
            ChoosePeriod();
            ui::test::Click(report.Button1);
        }));
        EXPECT_EQ(dialogs.fileDialogs.size(), c.dialogsShown);
        // The page must not remain in the folder on the other file system after the failed save.
        if (elsewhere) {
            EXPECT_EQ(elsewhere->Files(), std::vector<std::string>());
        }
        // A failing query fails the picker's change too, so it may be shown more than once.
        ASSERT_FALSE(dialogs.boxes.empty());
        for (const auto& box : dialogs.boxes) {
            EXPECT_EQ(box.icon, BoxIcon::Error);
            EXPECT_NE(box.text.find(c.error), std::string::npos) << box.text;
        }
    }
    // The failed saves created neither the missing folder nor anything in it.
    EXPECT_FALSE(std::filesystem::exists(catalogue.Folder().file("missing")));
}

// A temporary folder that takes no file, or no more of the page: the default error box, in Russian,
// names the folder and the system's reason; no dialog for a page never made, and nothing is saved.
TEST_F(ReportWindows, ATemporaryFolderThatTakesNoPageGivesTheDefaultBoxInRussian) {
    // The application title becomes the caption of the default error box checked below.
    ui::Application::SetTitle("VELMOR 1.1");
    Item(7, "Спирт", "", false, 10, 4);
    // 3000 outgoing movements, enough to make the page larger than the 64 KiB size limit used in
    // the last case.
    catalogue.Exec("WITH RECURSIVE n(m) AS (SELECT 1 UNION ALL SELECT m+1 FROM n WHERE m<3000) "
                   "INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date) "
                   "SELECT m, 7, 0, 1, '2026-03-02 10:00:00' FROM n");
    const std::string missing = temps.path() + "/missing";
    const auto inFolder = [](const std::string& folder, const std::string& reason) {
        return "Не удалось подготовить отчет во временной папке \"" + folder + "\" (" + reason + ").";
    };
    // Files above 64 KiB refused, as by a full disk; the report's page is larger.
    const rlimit small{64 << 10, RLIM_INFINITY};
    rlimit normal{};
    // The current limit is saved to be restored after each click; SIGXFSZ is ignored next, so a
    // write past the limit fails with an error the program can report instead of ending the test
    // process.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &normal), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    const struct {
        const char* name;
        ui::Form& window;
        std::function<void()> click;
        bool sizeLimit;
        std::string error;
    } cases[] = {
        {"report, no folder", report, [&] { ChoosePeriod(); ui::test::Click(report.Button1); }, false,
         inFolder(missing, "Нет такого файла или каталога")},
        {"chart, no folder", report,
         [&] {
             ChoosePeriod();
             report.PageControl1.SetActivePage(report.TabSheet2);
             ui::test::Click(report.Button2);
             report.PageControl1.SetActivePage(report.TabSheet1);
         },
         false, inFolder(missing, "Нет такого файла или каталога")},
        {"plan, no folder", plan, [&] { ui::test::Click(plan.Button1); }, false,
         inFolder(missing, "Нет такого файла или каталога")},
        {"report, no room", report, [&] { ChoosePeriod(); ui::test::Click(report.Button1); }, true,
         inFolder(temps.path(), "Файл слишком велик")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.boxes.clear();
        dialogs.fileDialogs.clear();
        // Each case queues a destination; TMPDIR then names a missing folder for the first three
        // cases and the real folder for the last, which relies on the size limit instead.
        dialogs.files.push_back(catalogue.Folder().file("page.htm"));
        ::setenv("TMPDIR", c.sizeLimit ? temps.path().c_str() : missing.c_str(), 1);
        EXPECT_FALSE(RunModal(c.window, [&] {
            // The limit applies only around the click, inside the modal showing, so the writes of
            // the setup are not refused, and it is lifted before the window closes.
            if (c.sizeLimit) ::setrlimit(RLIMIT_FSIZE, &small);
            c.click();
            ::setrlimit(RLIMIT_FSIZE, &normal);
        }));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, c.error);
        EXPECT_EQ(dialogs.boxes[0].caption, "VELMOR 1.1");
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Error);
        // The queued destination was not written.
        EXPECT_FALSE(std::filesystem::exists(catalogue.Folder().file("page.htm")));
        dialogs.files.clear();
    }
    ::setenv("TMPDIR", temps.path().c_str(), 1);
}

// A report made by a program that is ended with SIGKILL while it writes its page, or while its save
// dialog is up, leaves nothing in the temporary folder (on tmpfs and on the disk) nor where pages go.
TEST_F(ReportWindows, AReportEndedByACrashLeavesNothingBehind) {
    Item(7, "Спирт", "", false);
    // A long period, 30000 outgoing movements a minute apart, gives the child a large page to
    // write.
    catalogue.Exec("WITH RECURSIVE n(m) AS (SELECT 1 UNION ALL SELECT m+1 FROM n WHERE m<30000) "
                   "INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date) "
                   "SELECT m, 7, 0, 1.25, datetime('2026-03-02 00:00:00','+'||m||' minutes') FROM n");
    // Lists file names in a folder, sorted, leaving out names starting with catalogue.sqlite; the
    // folder is compared with it before and after the kill.
    const auto names = [](const std::string& folder) {
        std::vector<std::string> found;
        // The database engine's own files (its log, which the killed program leaves) aside.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("catalogue.sqlite", 0) != 0) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    };
    // Snapshot of the catalogue folder taken before any child runs.
    const std::vector<std::string> programFolder = names(catalogue.Folder().path());
    // The windowing library's own runtime folder, which it would otherwise make in the temporary folder.
    const TemporaryFolder runtime;
    // Constructing runtime has also set this process's TMPDIR to its folder; env copies the
    // environment without XDG_RUNTIME_DIR and then points that variable at runtime.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) env.emplace_back(*e);
    env.push_back("XDG_RUNTIME_DIR=" + runtime.path());
    // Four runs: the child is killed while writing its page or while its save dialog is up, with
    // its temporary folder under /dev/shm or in the build's binary folder.
    for (const bool inDialog : {false, true})
        for (const char* parent : {"/dev/shm", VELMOR_BINARY_DIR}) {
            SCOPED_TRACE(std::string(inDialog ? "save dialog up" : "page half written") + ", temporary folder in " + parent);
            const TemporaryFolder tmp(parent);
            int said[2];
            // O_CLOEXEC keeps both pipe ends from the child, except the write end duplicated onto
            // descriptor 3, since dup2 clears that flag on the copy.
            ASSERT_EQ(::pipe2(said, O_CLOEXEC), 0);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, said[1], 3);
            std::string program = REPORT_CRASH_CHILD;
            std::string folder = catalogue.Folder().path();
            std::string half = "half";
            // In dialog mode the null entry ends argv after the folder, so the child gets no third
            // argument.
            char* argv[] = {program.data(), folder.data(), inDialog ? nullptr : half.data(), nullptr};
            std::vector<std::string> childEnv = env;
            childEnv.push_back("TMPDIR=" + tmp.path());
            std::vector<char*> envp;
            // Drops every inherited TMPDIR entry and keeps only the one appended last, the child's
            // own folder.
            for (std::string& e : childEnv)
                if (e.rfind("TMPDIR=", 0) != 0 || &e == &childEnv.back()) envp.push_back(e.data());
            envp.push_back(nullptr);
            pid_t child = 0;
            ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
            posix_spawn_file_actions_destroy(&actions);
            ::close(said[1]);
            // The child's word, within 60 s.
            char word = 0;
            pollfd p{said[0], POLLIN, 0};
            // Reads one byte sent on descriptor 3: 'd' in dialog mode, 'w' while the page is
            // written; a timeout or a closed pipe leaves spoke false.
            const bool spoke = ::poll(&p, 1, 60000) == 1 && ::read(said[0], &word, 1) == 1;
            if (inDialog) {
                EXPECT_TRUE(spoke && word == 'd') << "the save dialog never came up";
            } else {
                EXPECT_TRUE(spoke && word == 'w') << "the page was never seen being written";
                // The page's file: a descriptor of the child's into the temporary folder, with part of the page.
                bool writing = false;
                std::error_code ec;
                // Each /proc/<pid>/fd entry links to an open file; one resolving inside tmp whose
                // target has a nonzero size shows the page under way, and ec lets an entry that
                // vanished be skipped without throwing.
                for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
                    struct stat st {};
                    const std::string to = std::filesystem::read_symlink(fd.path(), ec).string();
                    if (!ec && to.rfind(tmp.path() + "/", 0) == 0 && ::stat(fd.path().c_str(), &st) == 0 && st.st_size > 0)
                        writing = true;
                }
                EXPECT_TRUE(writing) << "the child stopped with no part of the page in the temporary folder";
            }
            ::kill(child, SIGKILL);
            // The SIGKILL just sent runs no handler in the child, so what the checks below find is
            // exactly what the killed process left.
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ::close(said[0]);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            EXPECT_EQ(tmp.Files(), std::vector<std::string>());
            EXPECT_EQ(names(catalogue.Folder().path()), programFolder);
        }
}

TEST_F(ReportWindows, ALongReportIsWrittenAsItIsMadeAndSavedByteForByte) {
    // Items 1..40, every fifth with markup in its name and every third equipment; 6,000 movements of the
    // codes 1..45 (41..45 have no item), a minute apart from 2 March, every seventh incoming.
    catalogue.Exec("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k+1 FROM n WHERE k<40) "
                   "INSERT INTO REACTIV (R_code,R_name,R_comment,is_equipment) SELECT k, 'Вещество '||k||"
                   "CASE WHEN k%5=0 THEN ' <&>' ELSE '' END, 'Партия \"'||k||'\"', k%3=0 FROM n");
    // Movement m belongs to code 1 + m % 45, is incoming when m % 7 == 0, has quantity (m % 40) /
    // 4 and lies m minutes after the base time.
    catalogue.Exec("WITH RECURSIVE n(m) AS (SELECT 1 UNION ALL SELECT m+1 FROM n WHERE m<6000) "
                   "INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) SELECT m, 1+m%45, "
                   "m%7=0, (m%40)/4.0, datetime('2026-03-02 00:00:00','+'||m||' minutes'), 'Опыт '||m FROM n");
    std::string rows;
    for (int m = 1; m <= 6000; ++m) {
        // Incoming movements are not in the report.
        if (m % 7 == 0) continue;
        const int code = 1 + m % 45;
        const bool known = code <= 40;
        // An equipment movement stays as an empty row rather than disappearing.
        if (known && code % 3 == 0) {  // equipment, left out by "только реактивы"
            rows += "</tr><tr>";
            continue;
        }
        const int quarters = m % 40;
        // Quarters become decimal-comma text: 13 quarters give 3,25, 6 give 1,5, 8 give 2.
        const std::string quantity =
            std::to_string(quarters / 4) + (quarters % 4 == 0 ? "" : quarters % 4 == 2 ? ",5" : "," + std::to_string(quarters % 4 * 25));
        const std::string name = known ? "Вещество " + std::to_string(code) + (code % 5 == 0 ? " &lt;&amp;&gt;" : "") : "";
        const std::string comment = known ? "Партия &quot;" + std::to_string(code) + "&quot;" : "";
        // Codes 41 to 45 have no item, so name and comment are empty while the type still reads
        // реактив; the day is 2 + m / 1440, at 1440 minutes a day.
        rows += Cells({std::to_string(m), quantity, name, comment, "0" + std::to_string(2 + m / 1440) + ".03.2026",
                       "Опыт " + std::to_string(m), "реактив"});
    }
    const std::string expected =
        Head("Отчет по расходу реактивов/оборудования", "Отчет по расходам реактивов/оборудования") +
        PeriodLine("01.03.2026", "10.03.2026") + TableStart +
        Cells({"Код операции", "Кол-во (гр или шт)", "Название", "Комментарий", "Дата", "Примечания", "Тип предмета"}) +
        rows + "</tr></table><br>Отчет сформирован: 10.03.2026 14:05:09</body></html>";

    // Once with the temporary folder beside the destination, once on another file system.
    for (const char* folder : {"/tmp", "/dev/shm"}) {
        SCOPED_TRACE(folder);
        // pages replaces TMPDIR for one pass and restores the fixture's folder when the pass ends.
        const TemporaryFolder pages(folder);
        const std::string file = catalogue.Folder().file("long.htm");
        dialogs.boxes.clear();
        dialogs.files.push_back(file);
        EXPECT_TRUE(RunModal(report, [&] {
            ChoosePeriod();
            for (ui::CheckBox* box : {&report.CheckBox6, &report.CheckBox7, &report.CheckBox3, &report.CheckBox1})
                box->SetChecked(true);
            // SetChecked sets the four boxes and RadioButton2 whatever their state before, where a
            // click would toggle them.
            report.RadioButton2.SetChecked(true);
            ui::test::Click(report.Button1);
        }));
        EXPECT_EQ(Saved("long.htm"), expected);
        ExpectDone("Отчет успешно сохранен под именем `" + file + "`.", report);
        EXPECT_EQ(pages.Files(), std::vector<std::string>());
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // umask can only be read by setting it, so it is set to 0 and put straight back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask) << "a report is as readable as any new file";
        std::filesystem::remove(file);
    }
}

TEST_F(ReportWindows, ChartOfOneItemIsSavedWithItsTable) {
    Move(1, 7, 10, "2026-03-02 15:00:00");
    Move(2, 12, 4, "2026-03-02 16:00:00");
    dialogs.files.push_back(catalogue.Folder().file("graph.htm"));
    EXPECT_TRUE(RunModal(report, [&] {
        ChoosePeriod();
        // The hook is called directly, without the fixture's wait for the count, before the chart
        // is made.
        ui::test::ChangeDate(report.DateTimePicker2, At(2026, 3, 4));
        report.PageControl1.SetActivePage(report.TabSheet2);
        ui::test::Click(report.RadioButton5);
        report.Edit1.SetText("");
        ui::test::TypeText(report.Edit1, "12");
        ui::test::Click(report.CheckBox5);
        ui::test::Click(report.Button2);
    }));
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, "ROut_Graph");
    EXPECT_EQ(dialogs.fileDialogs[0].defaultExt, "htm");
    const std::string page = Saved("graph.htm");
    // Three bars, one per day from the start day to the day before the end; days without a
    // movement of item 12 show a sum of 0 and a 1px bar, the table lists only the day with a
    // movement, and item 7's movement is not in this chart.
    EXPECT_EQ(page.substr(page.find("<hr")),
              "<hr noshade color=\"gray\">"
              "<input alt=\"Дата: 01.03.2026. Расходованы объекты в общем количестве 0 единиц.\" type=\"text\" "
              "value=\"\" readonly onmouseover=\"window.status=this.alt\" onclick=\"alert(this.alt)\" "
              "style=\"border: 0px; background-color: #000080; height:1px; width:266px\">"
              "<input alt=\"Дата: 02.03.2026. Расходованы объекты 12 в общем количестве 4 единиц.\" type=\"text\" "
              "value=\"\" readonly onmouseover=\"window.status=this.alt\" onclick=\"alert(this.alt)\" "
              "style=\"border: 0px; background-color: #000080; height:201px; width:266px\">"
              "<input alt=\"Дата: 03.03.2026. Расходованы объекты в общем количестве 0 единиц.\" type=\"text\" "
              "value=\"\" readonly onmouseover=\"window.status=this.alt\" onclick=\"alert(this.alt)\" "
              "style=\"border: 0px; background-color: #000080; height:1px; width:266px\">"
              "<br>&#8593; Количество / Дата &#8594;<br><hr noshade color=\"gray\"><br><br>" +
                  std::string(TableStart) + Cells({"Дата", "Кол-во ед.изм."}) + Cells({"02.03.2026", "4"}) +
                  "</tr></table><br>График построен: 10.03.2026 14:05:09</body></html>");
    ExpectDone("График успешно сохранен под именем `" + catalogue.Folder().file("graph.htm") + "`.", report);
}

TEST_F(ReportWindows, AChartOfTwoDaysHasTwoBarsHoldingEveryMovementOfThePeriod) {
    // From 8 March at the time of day of the showing (14:05:09) to today at that time: day 0 from
    // 8 March 14:05:09, day 1 from 9 March 14:05:09 to the end's own moment; no bar after it.
    Move(1, 7, 3.5, "2026-03-08 15:00:00");
    Move(2, 8, 50, "2026-03-08 23:58:00");
    Move(3, 7, 10, "2026-03-09 16:00:00");
    Move(4, 9, 5, "2026-03-10 12:00:00");
    Move(5, 7, 99, "2026-03-08 16:00:00", "", true);  // incoming: not counted
    // Builds one bar's markup; codes carries the day's item codes, each followed by a space.
    const auto bar = [](const std::string& date, const std::string& codes, int sum, int height) {
        return "<input alt=\"Дата: " + date + ". Расходованы объекты " + codes + "в общем количестве " +
               std::to_string(sum) +
               " единиц.\" type=\"text\" value=\"\" readonly onmouseover=\"window.status=this.alt\" "
               "onclick=\"alert(this.alt)\" style=\"border: 0px; background-color: #000080; height:" +
               std::to_string(height) + "px; width:400px\">";
    };
    dialogs.files.push_back(catalogue.Folder().file("graph.htm"));
    EXPECT_TRUE(RunModal(report, [&] {
        ChangeDate(report.DateTimePicker1, At(2026, 3, 8));
        // Label6 counts the four outgoing movements.
        EXPECT_EQ(report.Label6.Caption(), "4");
        report.PageControl1.SetActivePage(report.TabSheet2);
        ui::test::Click(report.CheckBox5);
        ui::test::Click(report.Button2);
    }));
    // The four counted movements, 4 + 50 + 10 + 5 units, all in the bars and the table.
    const std::string page = Saved("graph.htm");
    // 3.5 appears as 4, so day 0 sums to 54 with 50; day 1 sums to 10 + 5 = 15 and is dated with
    // the end's day in both its bar and its table row.
    EXPECT_EQ(page.substr(page.find("<hr")),
              "<hr noshade color=\"gray\">" + bar("08.03.2026", "7 8 ", 54, 217) + bar("10.03.2026", "7 9 ", 15, 61) +
                  "<br>&#8593; Количество / Дата &#8594;<br><hr noshade color=\"gray\"><br><br>" + TableStart +
                  Cells({"Дата", "Кол-во ед.изм."}) + Cells({"08.03.2026", "54"}) + Cells({"10.03.2026", "15"}) +
                  "</tr></table><br>График построен: 10.03.2026 14:05:09</body></html>");
}

TEST_F(ReportWindows, AReopenedWindowShowsNoCountUntilItsPeriodIsCounted) {
    Move(1, 7, 1, "2026-03-02 10:00:00");
    Move(2, 7, 1, "2026-03-03 10:00:00");
    EXPECT_FALSE(RunModal(report, [&] {
        ChoosePeriod();
        EXPECT_EQ(report.Label6.Caption(), "2");
    }));
    EXPECT_FALSE(RunModal(report, [&] {
        // The pickers go back to the fixed now and Label6 to the question mark, though the
        // previous showing counted 2.
        EXPECT_EQ(report.DateTimePicker1.DateTime(), now);
        EXPECT_EQ(report.DateTimePicker2.DateTime(), now);
        EXPECT_EQ(report.Label6.Caption(), "?") << "the count of the period chosen before";
        ChoosePeriod();
        EXPECT_EQ(report.Label6.Caption(), "2");
    }));
}

// The start picker has the keyboard when the window shows, with its day chosen at every showing, also
// where the year was typed last.
TEST_F(ReportWindows, AStartTypedAtOnceIsTheDateTypedAtEveryShowing) {
    // Opened from the main window, which has the keyboard back between the showings.
    mainForm.Show();
    // The main form takes the keyboard before the showings, as it would between two openings from
    // it.
    ui::test::Activate(mainForm);
    for (const char* typed : {"01012026", "15022026"}) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(RunModal(report, [&] {
            ui::test::Activate(report);
            // The start picker must have the focus at each showing, without any click.
            ASSERT_TRUE(report.DateTimePicker1.Focused());
            keys::Type(typed);
            ASSERT_TRUE(ui::test::ProcessEventsUntil([&] { return !report.Counting(); }));
            // The expected text splits the eight typed digits two, two and four and joins them
            // with dots.
            const std::string date = std::string(typed, 2) + "." + std::string(typed + 2, 2) + "." + (typed + 4);
            EXPECT_EQ(text::DateToStr(report.DateTimePicker1.DateTime()), date);
        }));
    }
}

TEST_F(ReportWindows, StoredCodesBeyond32BitsReachTheReportTheChartAndThePlan) {
    // 2^31 is one past the 32-bit maximum, while 2^62 and INT64_MIN need the full 64 bits; each
    // pass starts from emptied tables.
    for (const int64_t code : {int64_t{1} << 31, int64_t{1} << 62, INT64_MIN}) {
        const std::string text = std::to_string(code);
        SCOPED_TRACE(text);
        catalogue.Exec("DELETE FROM REACTIV");
        catalogue.Exec("DELETE FROM BALANSE");
        Item(code, "Большой", "", true, 4, 1);
        Move(1, code, 2, "2026-03-03 10:00:00");
        dialogs.boxes.clear();
        // Three queued names answer the three save dialogs in order: report, chart, plan.
        dialogs.files = {catalogue.Folder().file("report.htm"), catalogue.Folder().file("graph.htm"),
                         catalogue.Folder().file("plan.htm")};
        EXPECT_TRUE(RunModal(report, [&] {
            ChoosePeriod();
            report.PageControl1.SetActivePage(report.TabSheet1);
            report.CheckBox6.SetChecked(true);
            ui::test::Click(report.Button1);
        }));
        // The report's row shows the movement number 1 and the quantity 2, not the item code.
        EXPECT_NE(Saved("report.htm").find(Cells({"1", "2", "Большой", "оборудование"})), std::string::npos);
        EXPECT_TRUE(RunModal(report, [&] {
            ChoosePeriod();
            report.PageControl1.SetActivePage(report.TabSheet2);
            report.RadioButton4.SetChecked(true);
            ui::test::Click(report.Button2);
        }));
        EXPECT_NE(Saved("graph.htm").find("Расходованы объекты " + text + " в общем количестве 2 единиц."),
                  std::string::npos);
        EXPECT_TRUE(RunModal(plan, [&] { ui::test::Click(plan.Button1); }));
        // The plan needs 4 - 1 = 3 of the item.
        EXPECT_NE(Saved("plan.htm").find(Cells({text, "Большой", "3", "1", "оборудование"})), std::string::npos);
        EXPECT_EQ(dialogs.boxes.size(), 3u) << "three confirmations, no error";

        // A code typed for the chart of one item is still converted as a 32-bit integer.
        dialogs.boxes.clear();
        dialogs.fileDialogs.clear();
        EXPECT_FALSE(RunModal(report, [&] {
            ChoosePeriod();
            report.PageControl1.SetActivePage(report.TabSheet2);
            ui::test::Click(report.RadioButton5);
            // The same code typed into Edit1 goes through a 32-bit conversion, so even 2^31 is
            // refused.
            report.Edit1.SetText(text);
            ui::test::Click(report.Button2);
        }));
        ExpectErrorBox("'" + text + "' is not a valid integer value");
    }
}

TEST_F(ReportWindows, ChartOfOneItemWithoutANumberShowsTheConversionError) {
    Move(1, 7, 10, "2026-03-02 15:00:00");
    EXPECT_FALSE(RunModal(report, [&] {
        ChoosePeriod();
        report.PageControl1.SetActivePage(report.TabSheet2);
        ui::test::Click(report.RadioButton5);
        report.Edit1.SetText("abc");
        ui::test::Click(report.Button2);
    }));
    // The conversion message reaches the error box unchanged, before any save dialog.
    ExpectErrorBox("'abc' is not a valid integer value");
}

TEST_F(ReportWindows, PlanIsSavedConfirmedAndTheWindowCloses) {
    // Yearly 10 and current 4 give a need of 6 and a percentage of 4 / 10 * 100 = 40.
    Item(7, "Колба <малая>", "хрупкая", true, 10, 4);
    dialogs.files.push_back(catalogue.Folder().file("plan.htm"));
    EXPECT_TRUE(RunModal(plan, [&] {
        EXPECT_TRUE(plan.Panel1.Visible());
        // CheckBox1 and CheckBox2 add the notes and percentage columns seen in the expected
        // header.
        ui::test::Click(plan.CheckBox1);
        ui::test::Click(plan.CheckBox2);
        ui::test::Click(plan.Button1);
    }));
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, "RIn_Plan");
    EXPECT_EQ(dialogs.fileDialogs[0].defaultExt, "htm");
    EXPECT_EQ(dialogs.fileDialogs[0].filter, "HTML document (*.htm)|*.htm");
    EXPECT_EQ(Saved("plan.htm"),
              Head("План по закупкам реактивов/оборудования", "План по закупкам реактивов/оборудования") + TableStart +
                  Cells({"Код предмета", "Название предмета", "Нужно докупить", "Остаток предмета, ед.",
                         "Остаток, процент", "Примечания", "Тип предмета"}) +
                  Cells({"7", "Колба &lt;малая&gt;", "6", "4", "40", "хрупкая", "оборудование"}) +
                  "</tr></table><br>План сформирован: 10.03.2026 14:05:09</body></html>");
    ExpectDone("План успешно сохранен под именем `" + catalogue.Folder().file("plan.htm") + "`.", plan);
    EXPECT_EQ(plan.ClientWidth(), 466) << "wide enough for the caption in a title bar";
    EXPECT_EQ(plan.ClientHeight(), 157);
}

TEST_F(ReportWindows, PlanOfAnEmptyCatalogueOrWithAZeroYearlyQuantityWritesNothing) {
    // An empty catalogue gives no page, so no dialog opens and the window stays up.
    EXPECT_FALSE(RunModal(plan, [&] { ui::test::Click(plan.Button1); }));
    EXPECT_TRUE(dialogs.fileDialogs.empty());
    EXPECT_TRUE(dialogs.boxes.empty());

    Item(5, "Весы", "", true, 0, 2);
    EXPECT_FALSE(RunModal(plan, [&] {
        // CheckBox2 turns on the percentage, which divides by the zero yearly quantity; the error
        // box comes before any save dialog.
        ui::test::Click(plan.CheckBox2);
        ui::test::Click(plan.Button1);
    }));
    ExpectErrorBox("Floating point division by zero");
}

// The chart's code picker needs the program's information window.
class ReportPicker : public CatalogueWindows {};

TEST_F(ReportPicker, TheChartPagesPickerButtonIsATabStopThatSpaceAndEnterPress) {
    int picks = 0;
    // Showings of infoform are only counted here; the keys are pressed while rarep is shown.
    onModal = [&](ui::Form& form) {
        if (&form == infoform) {
            ++picks;
            return;
        }
        if (&form != rarep) return;
        rarep->PageControl1.SetActivePage(rarep->TabSheet2);
        // Each key is tried after a fresh activation and a tab from Edit1 to SpeedButton1, so
        // Space and Return each open the picker once and picks ends at 2.
        for (const int key : {Qt::Key_Space, Qt::Key_Return}) {
            ui::test::Activate(*rarep);
            rarep->Edit1.SetFocus();
            ASSERT_TRUE(keys::TabTo(rarep->SpeedButton1));
            keys::Stroke(key);
        }
    };
    rarep->ShowModal();
    EXPECT_EQ(picks, 2);
}

TEST_F(ReportPicker, InformationWindowOpensAsPickerAndHandsItsCodeBack) {
    Add(5, "Ацетон");
    Add(12, "Колба", true);
    bool picked = false;
    onModal = [&](ui::Form& form) {
        if (&form == rarep) {
            rarep->PageControl1.SetActivePage(rarep->TabSheet2);
            // Edit1 holds 5 when the picker opens; the picker's Edit1 starts with it, and 12 is
            // handed back.
            rarep->Edit1.SetText("5");
            ui::test::Click(rarep->SpeedButton1);
            EXPECT_EQ(rarep->Edit1.Text(), "12");
            EXPECT_TRUE(rarep->RadioButton4.Checked()) << "the pick leaves the radio buttons alone";
            EXPECT_FALSE(rarep->RadioButton5.Checked());
        } else if (&form == infoform) {
            picked = true;
            // In pick mode the information window hides Label4 and DBGrid2 and shows Button2;
            // PickMode and the grid are back to normal once it closes.
            EXPECT_EQ(PickMode, 1);
            EXPECT_EQ(infoform->Edit1.Text(), "5");
            EXPECT_FALSE(infoform->Label4.Visible());
            EXPECT_FALSE(infoform->DBGrid2.Visible());
            EXPECT_TRUE(infoform->Button2.Visible());
            infoform->Edit1.SetText("12");
            ui::test::Click(infoform->Button2);
        }
    };
    rarep->ShowModal();
    EXPECT_TRUE(picked);
    EXPECT_EQ(PickMode, 0);
    EXPECT_TRUE(infoform->DBGrid2.Visible());
}

}  // namespace
