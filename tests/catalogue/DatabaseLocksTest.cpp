// The program's file dialogs list the catalogue's folder without opening its files, so the database
// engine's record locks hold: another program sees the catalogue in use and leaves its log alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/prihrash.h"
#include "catalogue/searchinfo.h"
#include "maintenance/fulleditor.h"
#include "reports/gettingplan.h"
#include "reports/rashreport.h"
#include "shell/ProgramFixture.h"
#include "support/CatalogueDb.h"
#include "support/RealFileDialog.h"

namespace {

// Record locks this process holds on the file, as the kernel lists them.
int LocksHeldOn(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    std::ostringstream inode;
    inode << ' ' << std::hex << std::setfill('0') << std::setw(2) << major(st.st_dev) << ':' << std::setw(2)
          << minor(st.st_dev) << ':' << std::dec << st.st_ino << ' ';
    std::ifstream locks("/proc/locks");
    const std::string pid = ' ' + std::to_string(::getpid()) + ' ';
    int count = 0;
    for (std::string line; std::getline(locks, line);)
        if (line.find(pid) != std::string::npos && line.find(inode.str()) != std::string::npos) ++count;
    return count;
}

// Runs the sqlite3 client as another process on the database; its output.
std::string OtherProcess(const std::string& database, const std::string& sql) {
    FILE* out = ::popen(("sqlite3 '" + database + "' \"" + sql + "\" 2>&1").c_str(), "r");
    if (!out) return "popen failed";
    std::string text;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
    const int status = ::pclose(out);
    return status == 0 ? text : "sqlite3 failed: " + text;
}

class DatabaseLocks : public ProgramFixture {
protected:
    CatalogueDb catalogue{CatalogueDb::Empty};
    std::string database = catalogue.Folder().file("catalogue.sqlite");
    std::filesystem::path startFolder = std::filesystem::current_path();

    void SetUp() override {
        ProgramFixture::SetUp();
        WriteTemplate();
        SettingsStore::SetBDName(catalogue.Alias());
        AuthECode = 2;
        catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant,is_equipment,R_class,S_code) VALUES "
                       "(34,'Хлорид натрия',100,0,1,0)");
        // Ten more items: a two-digit code is typed whole (wrap length 3).
        for (int code = 200; code < 210; ++code)
            catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,is_equipment) VALUES (" + std::to_string(code) + ",'Прочее',0)");
        Start();
        priras->Show();
        // The dialogs open where the program was started: in its folder, beside the catalogue.
        std::filesystem::current_path(catalogue.Folder().path());
        // Qt opens a dialog where the process's last one was; start, as a fresh program does, here.
        QFileDialog().setDirectory(QString::fromStdString(catalogue.Folder().path()));
        for (const char* name : {"shown.htm", "shown.doc", "shown.bmp"}) std::ofstream(name) << "x";
    }
    void TearDown() override {
        std::filesystem::current_path(startFolder);
        ProgramFixture::TearDown();
    }
};

TEST_F(DatabaseLocks, EveryFileDialogLeavesTheEnginesLocksAndTheOthersSeeTheProgramsNextMovement) {
    ASSERT_GT(LocksHeldOn(database), 0) << "the entry window's connection holds the catalogue";
    ASSERT_TRUE(std::filesystem::exists(database + "-wal"));

    struct Dialog {
        const char* what;
        ui::FileDialog& dialog;
    };
    const std::vector<Dialog> all = {
        {"information sheet", infoform->SaveDialog1}, {"consumption report", rarep->SaveDialog1},
        {"consumption chart", rarep->SaveDialog2},     {"purchase plan", getplan->SaveDialog1},
        {"warning class picture", fulledit->OpenPictureDialog1},
    };
    dialogs.realFileDialogs = true;
    for (const Dialog& d : all) {
        SCOPED_TRACE(d.what);
        QStringList listed;
        QString folder;
        RealFileDialogCloser closer([&](QFileDialog& dialog, QFileSystemModel& model, const QModelIndex& root) {
            folder = dialog.directory().absolutePath();
            for (int row = 0; row < model.rowCount(root); ++row) listed << model.index(row, 0, root).data().toString();
        });
        EXPECT_FALSE(d.dialog.Execute());
        ASSERT_TRUE(closer.Closed()) << "the dialog never listed its folder";
        EXPECT_EQ(folder.toStdString(), catalogue.Folder().path());
        EXPECT_FALSE(listed.isEmpty());
        EXPECT_GT(LocksHeldOn(database), 0) << "the dialog dropped the engine's locks";
    }
    dialogs.realFileDialogs = false;

    // Another program writes and leaves; with our locks in place it leaves the log to us.
    EXPECT_EQ(OtherProcess(database, "INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) "
                                     "VALUES (900,34,1,1,'2026-01-01 00:00:00','other')"),
              "");
    EXPECT_TRUE(std::filesystem::exists(database + "-wal")) << "the other program took the catalogue for unused";

    // The program's next movement, through the entry window's own connection.
    priras->ComboBox1.SetText("");
    ui::test::TypeText(priras->ComboBox1, "34");
    ui::test::TypeText(priras->Edit3, "5");
    ui::test::TypeText(priras->Edit2, "ours");
    ui::test::Click(priras->Button1);
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;

    // A third program sees both movements and the stock change.
    EXPECT_EQ(OtherProcess(database, "SELECT group_concat(BS_comment, ',') FROM (SELECT BS_comment FROM BALANSE "
                                     "ORDER BY rowid); SELECT R_current_quant FROM REACTIV WHERE R_code=34"),
              "other,ours\n95.0\n");
    EXPECT_GT(LocksHeldOn(database), 0);
}

}  // namespace
