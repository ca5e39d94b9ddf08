/*
 * Checks the SQL console that the table editor opens from its menu: statements with and without
 * result rows, failing statements, recall of the last good statement, and the memo's sample and
 * edit commands. The SqlConsole fixture fills STORAGE with twelve rows and clears LastSQL.
 * InConsole then shows the editor, switches it to STORAGE and opens the console modally, so the
 * console steps run inside that modal call through the fixture's onModal hook. Checks meant for
 * the editor after the console has closed go in a second callback. Checks that need both windows
 * closed follow the InConsole call.
 */
#include "maintenance/RawRunSQL.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>

#include "MaintenanceFixture.h"

namespace {

using testing::HasSubstr;

class SqlConsole : public MaintenanceFixture {
protected:
    void SetUp() override {
        MaintenanceFixture::SetUp();
        // LastSQL is cleared so that the recall button starts disabled in every test.
        LastSQL.clear();
        // Codes 1 to 12 mean the SELECT sample, which asks for codes above 11, yields exactly one
        // row: code 12.
        for (int code = 1; code <= 12; ++code)
            db.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (" + std::to_string(code) + ",'Место " +
                    std::to_string(code) + "')");
    }

    // The editor shows STORAGE; then the console is opened from its menu and runs the steps; back in
    // the editor, the checks after the console run.
    void InConsole(std::function<void()> steps, std::function<void()> afterConsole = {}) {
        inConsole = std::move(steps);
        // afterConsole is captured by reference. This holds only because InEditor shows the editor
        // modally and runs this script before InConsole returns.
        InEditor([&afterConsole] {
            ui::test::ClickMenu(fulledit->STORAGE1);
            ui::test::ClickMenu(fulledit->N7);
            // By this point the console click has returned, so the console has closed and the
            // editor shows its own table again.
            if (afterConsole) afterConsole();
        });
    }

    // Puts the statement in the memo, sets whether result rows are expected, and runs it with the
    // console's execute button.
    void Run(const std::string& statement, bool withResult) {
        RunSQL->Memo1.SetText(statement);
        RunSQL->CheckBox1.SetChecked(withResult);
        ui::test::Click(RunSQL->Button2);
    }
};

TEST_F(SqlConsole, StatementWithResultRowsFillsTheEditorsGridUntilTheConsoleCloses) {
    InConsole([this] {
        // The SELECT sample fills the memo; its exact text is checked through LastSQL once the run
        // has succeeded.
        ui::test::ClickMenu(RunSQL->SELECT1);
        RunSQL->CheckBox1.SetChecked(true);
        ui::test::Click(RunSQL->Button2);
        EXPECT_EQ(fulledit->DataSource1.GetDataSet(), &fulledit->Query1);
        ASSERT_EQ(Grid()->columnCount(), 2);
        EXPECT_EQ(Header(1), "S_name");
        ASSERT_EQ(Grid()->rowCount(), 1) << "places above 11 only";
        EXPECT_EQ(Cell(0, 1), "Место 12");
        // A successful run empties the memo and enables recall.
        EXPECT_EQ(RunSQL->Memo1.Text(), "");
        EXPECT_TRUE(RunSQL->Button1.Enabled());
    }, [this] {
        // LastSQL keeps the sample with its CR LF line ends, exactly as the memo held it.
        EXPECT_EQ(LastSQL, "SELECT S_code,S_name FROM STORAGE\r\nWHERE S_code>'11'\r\n");
        EXPECT_EQ(fulledit->DataSource1.GetDataSet(), &fulledit->Table1) << "closing restores the editor's table";
        EXPECT_EQ(Grid()->columnCount(), 4);
        EXPECT_EQ(Grid()->rowCount(), 12);
        EXPECT_TRUE(fulledit->Query1.Active()) << "the query stays open until its next statement";
        EXPECT_EQ(fulledit->Label2.Caption(), "STORAGE.DB");
    });
    // After InConsole returns, the editor has closed as well.
    EXPECT_FALSE(fulledit->Query1.Active()) << "or until the editor closes";
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(SqlConsole, StatementWithoutResultChangesTheDataAndLeavesTheGridEmpty) {
    InConsole([this] {
        ui::test::ClickMenu(RunSQL->INSERT1);
        ui::test::Click(RunSQL->Button2);
        EXPECT_EQ(Grid()->rowCount(), 0);
        EXPECT_EQ(Grid()->columnCount(), 0);
        // The UPDATE sample changes the row that the INSERT sample added, code 13, so the two must
        // run in this order.
        ui::test::ClickMenu(RunSQL->UPDATE1);
        ui::test::Click(RunSQL->Button2);
    });
    EXPECT_EQ(db.Scalar("SELECT S_name || '/' || S_place || '/' || S_comment FROM STORAGE WHERE S_code=13"),
              "newtestname/testplace/testcomment");
    // Only the last good statement is kept; the INSERT before it is gone.
    EXPECT_EQ(LastSQL, "UPDATE STORAGE SET S_name = 'newtestname' WHERE S_code=13\r\n");
    EXPECT_TRUE(dialogs.boxes.empty());

    // The window's close box restores the editor's grid as the button does.
    RunSQL->Show();
    // The console is shown here without the editor's modal loop. A statement with result rows
    // still rebinds the editor's data source, and the user's close box undoes that.
    Run("SELECT * FROM STORAGE", true);
    EXPECT_EQ(fulledit->DataSource1.GetDataSet(), &fulledit->Query1);
    ui::test::CloseByUser(*RunSQL);
    EXPECT_FALSE(RunSQL->Visible());
    EXPECT_EQ(fulledit->DataSource1.GetDataSet(), &fulledit->Table1);
}

TEST_F(SqlConsole, FailingStatementKeepsItsTextAndTheLastGoodStatement) {
    struct Case {
        std::string statement;
        bool withResult;
        std::string message;  // part of the engine's message
    };
    // Each case fails at a different stage: parsing, an unknown table, a result set asked of a
    // statement that has none, and more than one statement at once.
    const std::vector<Case> cases = {
        {"SELEC * FROM STORAGE", false, "syntax error"},
        {"SELECT * FROM NOWHERE", true, "no such table: NOWHERE"},
        {"DELETE FROM STORAGE WHERE S_code=1", true, "no result set"},
        {"DELETE FROM STORAGE WHERE S_code=1; DELETE FROM STORAGE", false, "one statement"},
    };
    InConsole([&] {
        // One good statement runs first, so LastSQL and recall hold a value that every failure
        // must leave alone. It is set without a trailing line end, which is why the comparison
        // below has none.
        Run("UPDATE STORAGE SET S_place='склад' WHERE S_code=2", false);
        for (const Case& c : cases) {
            // The boxes are cleared per case, so each failure is shown to raise exactly one error
            // box.
            dialogs.boxes.clear();
            Run(c.statement, c.withResult);
            ASSERT_EQ(dialogs.boxes.size(), 1u) << c.statement;
            EXPECT_THAT(dialogs.boxes[0].text, HasSubstr(c.message));
            EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Error);
            EXPECT_EQ(RunSQL->Memo1.Text(), c.statement) << "kept for correction";
            EXPECT_TRUE(RunSQL->Button1.Enabled());
            EXPECT_EQ(LastSQL, "UPDATE STORAGE SET S_place='склад' WHERE S_code=2");
            // After a failure the editor's grid stays bound to the query, and the query is left
            // closed.
            EXPECT_EQ(fulledit->DataSource1.GetDataSet(), &fulledit->Query1);
            EXPECT_FALSE(fulledit->Query1.Active());
        }
    });
    // All twelve rows remain: neither the DELETE that asked for result rows nor the two-statement
    // DELETE touched the data.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM STORAGE"), "12") << "nothing of the failing statements ran";
}

TEST_F(SqlConsole, RecallBringsTheLastGoodStatementBackOnce) {
    InConsole([this] {
        // Nothing has succeeded yet in this test, so recall starts disabled.
        EXPECT_FALSE(RunSQL->Button1.Enabled());
        Run("DELETE FROM STORAGE WHERE S_code=12", false);
        RunSQL->Memo1.SetText("something typed");
        // Recall replaces the typed text instead of adding to it, and disables itself until
        // another statement succeeds.
        ui::test::Click(RunSQL->Button1);
        EXPECT_EQ(RunSQL->Memo1.Text(), "DELETE FROM STORAGE WHERE S_code=12");
        EXPECT_FALSE(RunSQL->Button1.Enabled());
    });
    // Between showings the console keeps its text, its check box and its recall state.
    RunSQL->CheckBox1.SetChecked(true);
    // The second showing checks that the console object and its state outlive one modal run.
    InConsole([this] {
        EXPECT_EQ(RunSQL->Memo1.Text(), "DELETE FROM STORAGE WHERE S_code=12");
        EXPECT_TRUE(RunSQL->CheckBox1.Checked());
        EXPECT_FALSE(RunSQL->Button1.Enabled());
    });
}

TEST_F(SqlConsole, SamplesAreAppendedAndTheMemoCommandsWork) {
    InConsole([this] {
        // The memo is cleared first, so the line counts below count only the samples.
        RunSQL->Memo1.Clear();
        ui::test::ClickMenu(RunSQL->SELECT1);
        ui::test::ClickMenu(RunSQL->SELECT1);
        // Each SELECT sample adds two lines, so two samples give four; the DELETE sample then
        // starts at index 4.
        EXPECT_EQ(RunSQL->Memo1.Lines().Count(), 4);
        ui::test::ClickMenu(RunSQL->DELETE1);
        EXPECT_EQ(RunSQL->Memo1.Lines().Get(4), "DELETE FROM STORAGE WHERE S_code=13");

        // The whole text is kept so the checks below can tell that the menu commands remove it and
        // bring it back unchanged.
        const std::string all = RunSQL->Memo1.Text();
        ui::test::ClickMenu(RunSQL->N6);
        ui::test::ClickMenu(RunSQL->N1);
        EXPECT_EQ(RunSQL->Memo1.Text(), "");
        ui::test::ClickMenu(RunSQL->N3);
        EXPECT_EQ(RunSQL->Memo1.Text(), all);
        ui::test::ClickMenu(RunSQL->N6);
        ui::test::ClickMenu(RunSQL->N4);
        EXPECT_EQ(RunSQL->Memo1.Text(), "");
        ui::test::ClickMenu(RunSQL->N7);
        EXPECT_EQ(RunSQL->Memo1.Text(), all);
    });
}

}  // namespace
