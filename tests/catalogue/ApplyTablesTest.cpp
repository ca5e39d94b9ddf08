/*
 * Tests catalogue::ApplyTables with a minimal form: a panel, a table and a query to point at the
 * database alias, and a connect callback that opens WARNCLASS. Before each test the settings file
 * is rewritten from defaults and AuthECode is set to 2. Tests then vary the alias and the access
 * level and check the one error box, the panel's visibility, the datasets' alias and the stored
 * alias. Box A appears when no alias is set at a level the window serves, and the datasets are
 * left untouched. Box B appears when connecting fails; it names the alias and clears it, so the
 * next showing gives box A.
 */
#include "catalogue/ApplyTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "access/AccessControl.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/TestHooks.h"
#include "settings/SettingsStore.h"
#include "support/CatalogueDb.h"

namespace {

// A data window as small as the connect step allows: a working area, a table it opens and a query
// it only gives the alias to.
class ConnectForm : public ui::Form {
public:
    ui::Panel Panel1{*this};
    db::Table Table1;
    db::Query Query1;
    int connected = 0;

    void ApplyTables() {
        // {2, 3} are the levels for which a missing alias gives box A. The callback is the connect
        // step, and an exception from it leads to box B.
        catalogue::ApplyTables(*this, {2, 3}, Panel1, {&Table1, &Query1}, [this] {
            Table1.SetTableName("WARNCLASS.DB");
            Table1.Open();
            // Counted only after Open succeeds, so a failed connect leaves the count unchanged.
            ++connected;
        });
    }
};

class ConnectStep : public testing::Test {
protected:
    CatalogueDb catalogue{CatalogueDb::DefaultDatabase};
    ui::test::DialogRecorder dialogs;
    ConnectForm form;

    void SetUp() override {
        // Every test starts from the default settings, with the default alias.
        ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(),
                                        SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1)));
        ASSERT_EQ(SettingsStore::GetBDName(), "VELMOR");
        AuthECode = 2;
    }

    // A second alias beside VELMOR: an empty catalogue.
    void AddEmptyAlias(const std::string& alias) {
        // The schema file has the catalogue's tables but no rows.
        std::filesystem::copy_file(std::string(VELMOR_BINARY_DIR) + "/velmor-schema.sqlite",
                                   catalogue.Folder().file("empty.sqlite"));
        // Replaces the alias file so that both aliases are listed.
        os::WriteFileAtomic(catalogue.Folder().file("velmor.aliases"), "VELMOR=catalogue.sqlite\n" + alias + "=empty.sqlite\n");
    }

    void ExpectBox(const std::string& text) {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        const ui::test::Box& box = dialogs.boxes[0];
        EXPECT_EQ(box.owner, &form);
        EXPECT_EQ(box.caption, "Ошибка подключения к базе данных");
        EXPECT_EQ(box.icon, ui::test::BoxIcon::Error);
        EXPECT_EQ(box.buttons, ui::test::BoxButtons::Ok);
        EXPECT_EQ(box.text, text);
    }
};

TEST_F(ConnectStep, NoAliasShowsBoxAAndHidesTheWorkingAreaUntilAnAliasIsSet) {
    for (uint8_t level : {2, 3}) {
        SCOPED_TRACE(level);
        AuthECode = level;
        SettingsStore::SetBDName("");
        dialogs.boxes.clear();
        form.ApplyTables();
        ExpectBox("Имя базы данных не задано или недостаточно прав.");
        EXPECT_FALSE(form.Panel1.Visible());
        // Box A returns before the datasets get an alias.
        EXPECT_EQ(form.Table1.DatabaseName(), "") << "the datasets are not touched";
        EXPECT_FALSE(form.Table1.Active());
        EXPECT_EQ(form.connected, 0);
    }

    SettingsStore::SetBDName("VELMOR");
    dialogs.boxes.clear();
    form.ApplyTables();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(form.Panel1.Visible());
    EXPECT_EQ(form.Query1.DatabaseName(), "VELMOR");
    EXPECT_TRUE(form.Table1.Active());
    // Only the table is opened, by the callback.
    EXPECT_FALSE(form.Query1.Active()) << "queries are opened by the window's lookups, not here";
}

TEST_F(ConnectStep, NoAliasAtALevelTheWindowDoesNotServeGoesOnAndFailsWithBoxB) {
    // Level 1 is not served, so an empty alias does not stop the connect. It fails, and box B
    // names the empty alias.
    AuthECode = 1;
    SettingsStore::SetBDName("");
    form.ApplyTables();
    ExpectBox("Не удалось корректно подключиться и получить данные из базы данных \"\". Имя базы данных сброшено.");
    EXPECT_FALSE(form.Panel1.Visible());
}

TEST_F(ConnectStep, FailedConnectShowsBoxBNamingTheAliasResetsItAndTheNextShowingSaysBoxA) {
    struct Case {
        const char* what;
        std::string alias;
        const char* sql;
    };
    for (const Case& c : {Case{"an alias that is not listed", "NOSUCH", nullptr},
                          Case{"a database without WARNCLASS", "VELMOR", "DROP TABLE WARNCLASS"}}) {
        SCOPED_TRACE(c.what);
        // Dropping WARNCLASS makes the callback's Open fail even though the alias is listed.
        if (c.sql) catalogue.Exec(c.sql);
        SettingsStore::SetBDName(c.alias);
        dialogs.boxes.clear();
        form.ApplyTables();
        ExpectBox("Не удалось корректно подключиться и получить данные из базы данных \"" + c.alias +
                  "\". Имя базы данных сброшено.");
        EXPECT_EQ(SettingsStore::GetBDName(), "");
        EXPECT_FALSE(form.Panel1.Visible());
        EXPECT_EQ(form.connected, 0);

        dialogs.boxes.clear();
        form.ApplyTables();
        ExpectBox("Имя базы данных не задано или недостаточно прав.");
    }
}

TEST_F(ConnectStep, SecondShowingWithOpenTablesRaisesNothingAndConnectsAgain) {
    // A second call with the table already open sets the alias again and reopens without raising.
    // 16 is the WARNCLASS row count of the default database.
    form.ApplyTables();
    form.ApplyTables();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(form.connected, 2);
    EXPECT_TRUE(form.Table1.Active());
    EXPECT_EQ(form.Table1.RecordCount(), 16);
    EXPECT_EQ(SettingsStore::GetBDName(), "VELMOR");
}

// Datasets opened under the first alias move to the second, whose WARNCLASS is empty.
TEST_F(ConnectStep, ChangedAliasTakesEffectOnDatasetsOpenedEarlier) {
    AddEmptyAlias("SPARE");
    form.ApplyTables();
    ASSERT_EQ(form.Table1.RecordCount(), 16);
    SettingsStore::SetBDName("SPARE");
    form.ApplyTables();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(form.Table1.DatabaseName(), "SPARE");
    EXPECT_EQ(form.Query1.DatabaseName(), "SPARE");
    ASSERT_TRUE(form.Table1.Active());
    EXPECT_EQ(form.Table1.RecordCount(), 0) << "the table of the new alias";
    EXPECT_EQ(SettingsStore::GetBDName(), "SPARE");
}

}  // namespace
