/*
 * Tests db::Table, a cursor that reaches a catalogue table through an alias and numbers its rows
 * 1..RecordCount in rowid order, by checking it against SQL run directly on the same database.
 * Both fixtures fill a table through CatalogueDb::Exec and then open the Table on it. Later
 * changes come through Exec on this thread, on another thread's connection, inside transactions,
 * or through the table itself, and each must show at the next move or record count. Walk and
 * InRowidOrder compare a walk by record number with a rowid-ordered query. ListReads, CachedBytes
 * and the connection's Prepared count show when the rowid list is read again, how much is kept,
 * and when statements are reused.
 */
#include "platform/db/Table.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "support/CatalogueDb.h"

namespace {

// Five STORAGE rows with codes 1..5 and names "Место n" are inserted before Open, so before any
// change record n is code n and its name ends in n.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int n = 1; n <= 5; ++n)
            db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (" + std::to_string(n) + ",'Место " + std::to_string(n) + "')");
        // The file name "STORAGE.DB" opens the SQL table STORAGE: rows inserted into STORAGE show
        // through it, and a missing "NOSUCH.DB" is reported as "no such table: NOSUCH".
        storage_.SetDatabaseName(db_.Alias());
        storage_.SetTableName("STORAGE.DB");
        storage_.Open();
    }
    // Reads S_name of the current record; most tests use it to tell which row the cursor stands
    // on.
    std::string CurrentName() const { return storage_.FieldByName("S_name").AsString(); }

    CatalogueDb db_;
    db::Table storage_;
};

// A freshly opened table stands on record 1.
TEST_F(TableTest, RecordPositionIsTheNumberAndAMissingNumberLeavesThePosition) {
    EXPECT_EQ(storage_.RecordCount(), 5);
    EXPECT_EQ(storage_.RecNo(), 1);
    storage_.SetRecNo(4);
    EXPECT_EQ(storage_.RecNo(), 4);
    EXPECT_EQ(CurrentName(), "Место 4");
    // A number outside 1..RecordCount is ignored, not thrown: 0, a negative number, 6 and 16 all
    // leave record 4 and its field values current.
    for (int missing : {0, -1, 6, 16}) {
        storage_.SetRecNo(missing);
        EXPECT_EQ(storage_.RecNo(), 4) << missing;
        EXPECT_EQ(CurrentName(), "Место 4") << missing;
    }
}

TEST_F(TableTest, RecordsAreNumberedInTheOrderTheyWereAdded) {
    // Deleting a row renumbers the rows after it; a new row goes last whatever its values.
    db_.Exec("DELETE FROM STORAGE WHERE S_code=2");
    // Code 0 sorts before every other code, yet this row becomes record 5, so numbering follows
    // insertion order rather than S_code.
    db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (0,'Новое')");
    EXPECT_EQ(storage_.RecordCount(), 5);
    std::vector<std::string> names;
    for (storage_.First(); !storage_.Eof(); storage_.Next()) names.push_back(CurrentName());
    EXPECT_EQ(names, (std::vector<std::string>{"Место 1", "Место 3", "Место 4", "Место 5", "Новое"}));
    // The loop's last Next sets Eof but leaves the position on the last record, 5.
    EXPECT_EQ(storage_.RecNo(), 5);
    storage_.SetRecNo(2);
    // Field names match whatever their case. Record 2 is code 3 here because code 2 was deleted.
    EXPECT_EQ(storage_.FieldByName("s_CODE").AsInteger(), 3);
}

TEST_F(TableTest, SeesOtherConnectionsFromTheNextRecordCountAndItsOwnChangesAtOnce) {
    storage_.SetRecNo(5);
    // A web request works on its own thread and so on its own connection.
    std::thread([&] {
        db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (6,'Место 6')");
        db_.Exec("UPDATE STORAGE SET S_name='Изменено' WHERE S_code=2");
    }).join();
    // The other connection's insert and update become visible through this RecordCount; only after
    // it are record 6 and the renamed record 2 read.
    EXPECT_EQ(storage_.RecordCount(), 6);
    storage_.SetRecNo(6);
    EXPECT_EQ(CurrentName(), "Место 6");
    storage_.SetRecNo(2);
    EXPECT_EQ(CurrentName(), "Изменено");
    // A change made on this thread shows at the next move, without a record count.
    db_.Exec("UPDATE STORAGE SET S_name='Своё' WHERE S_code=3");
    // No RecordCount comes between the update on this thread and the move.
    storage_.SetRecNo(3);
    EXPECT_EQ(CurrentName(), "Своё");
}

TEST_F(TableTest, WalksALargeTableAcrossItsBlocks) {
    db_.Exec("DELETE FROM STORAGE");
    // A recursive CTE makes all 70000 rows in one statement, with codes 1..70000 in rowid order.
    db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<70000) "
             "INSERT INTO STORAGE (S_code,S_name) SELECT i, 'Место '||i FROM n");
    // ASSERT stops the test here, so the per-row loop never runs against a wrong count.
    ASSERT_EQ(storage_.RecordCount(), 70000);
    int wrong = 0;
    // Mismatches are counted rather than each being checked, so a broken mapping yields one
    // failure instead of up to 70000.
    for (int n = 1; n <= 70000; ++n) {
        storage_.SetRecNo(n);
        wrong += storage_.FieldByName("S_code").AsInteger() != n;
    }
    EXPECT_EQ(wrong, 0);
    // From record 70000, 300 Prior calls must land on 69700; the jump to 257 then crosses back
    // over most of the table.
    for (int k = 0; k < 300; ++k) storage_.Prior();
    EXPECT_EQ(storage_.RecNo(), 69700);
    EXPECT_EQ(CurrentName(), "Место 69700");
    storage_.SetRecNo(257);
    EXPECT_EQ(CurrentName(), "Место 257");
}

// What a walk by record number shows must be the table in rowid order, after every kind of change.
std::vector<std::string> Walk(db::Table& table) {
    std::vector<std::string> rows;
    // The count is taken once, before the walk, and fixes how many records are visited.
    const int count = table.RecordCount();
    for (int n = 1; n <= count; ++n) {
        table.SetRecNo(n);
        rows.push_back(table.FieldByName("S_name").AsString());
        // RecordText(n, 1) reads column 1 of record n by number without moving; here it must equal
        // the S_name just read through SetRecNo.
        EXPECT_EQ(table.RecordText(n, 1), rows.back()) << n;
    }
    return rows;
}

// A separate Query on the same alias supplies the expected names in rowid order, independently of
// the Table being tested.
std::vector<std::string> InRowidOrder(const CatalogueDb& db) {
    db::Query q;
    q.SetDatabaseName(db.Alias());
    q.SQL.Add("SELECT S_name FROM STORAGE ORDER BY rowid");
    q.Open();
    std::vector<std::string> rows;
    // Fields(0) is the only column selected.
    for (; !q.Eof(); q.Next()) rows.push_back(q.Fields(0).AsString());
    return rows;
}

TEST_F(TableTest, ThisThreadsChangesPastAGapCostNoNewListAndKeepTheRowsInOrder) {
    db_.Exec("DELETE FROM STORAGE WHERE S_code=2");  // a gap in the rowids
    ASSERT_EQ(Walk(storage_), InRowidOrder(db_));
    // Baseline for the count of rowid-list reads; no change in `followed` may raise it.
    const uint64_t reads = storage_.ListReads();
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Each change here is one the table must follow without reading its rowid list again. They run
    // in order, so each starts from the state the previous one left.
    const Case followed[] = {
        {"a row added last", [&] { db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (6,'Место 6')"); }},
        {"a row changed", [&] { db_.Exec("UPDATE STORAGE SET S_name='Изменено' WHERE S_code=4"); }},
        {"a row deleted inside", [&] { db_.Exec("DELETE FROM STORAGE WHERE S_code=4"); }},
        {"the first row deleted", [&] { db_.Exec("DELETE FROM STORAGE WHERE S_code=1"); }},
        {"a row put into a gap", [&] { db_.Exec("INSERT INTO STORAGE (rowid,S_code,S_name) VALUES (2,2,'В просвет')"); }},
        {"rows added and changed in one transaction",
         [&] {
             // The Database object opens and commits a transaction on the alias while Exec issues
             // the statements inside it.
             db::Database database(db_.Alias());
             database.StartTransaction();
             db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (7,'Место 7'),(8,'Место 8')");
             db_.Exec("UPDATE STORAGE SET S_name='Тоже' WHERE S_code=3");
             database.Commit();
         }},
        {"posted and deleted through the table",
         [&] {
             // Append and Post go through the table itself; the posted row becomes the last
             // record.
             storage_.Append();
             storage_.FieldByName("S_name").SetAsString("Своя");
             storage_.Post();
             // By this point the rowids are 2, 3, 5, 6, 7, 8 and the appended row, so record 2 is
             // the code-3 row renamed 'Тоже' by the transaction case.
             storage_.SetRecNo(2);
             storage_.Delete();
         }},
    };
    for (const Case& c : followed) {
        c.change();
        EXPECT_EQ(Walk(storage_), InRowidOrder(db_)) << c.what;
        EXPECT_EQ(storage_.ListReads(), reads) << c.what;
    }
    // Changes the engine undid, or made without telling, are never trusted: the list is read again.
    const Case undone[] = {
        {"a transaction rolled back",
         [&] {
             db::Database database(db_.Alias());
             database.StartTransaction();
             // The insert and the delete are both undone by the Rollback below, so the walk must
             // show neither.
             db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (9,'Отменено')");
             db_.Exec("DELETE FROM STORAGE WHERE S_code=3");
             database.Rollback();
         }},
        {"a statement refused halfway",
         [&] {
             // The second row's 'x' is refused for S_code, so the statement fails after its first
             // row and must throw EDatabaseError.
             EXPECT_THROW(db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (10,'Первая'),('x','Вторая')"),
                          EDatabaseError);
         }},
        {"a savepoint rolled back",
         [&] {
             db::Database database(db_.Alias());
             database.StartTransaction();
             // A savepoint inside the outer transaction: the delete is undone by ROLLBACK TO, but
             // the Commit still goes through.
             db_.Exec("SAVEPOINT s");
             db_.Exec("DELETE FROM STORAGE WHERE S_code=5");
             db_.Exec("ROLLBACK TO s");
             database.Commit();
         }},
        {"another connection's commit",
         [&] { std::thread([&] { db_.Exec("DELETE FROM STORAGE WHERE S_code=6"); }).join(); }},
    };
    // Each undone change must cost exactly one more list read, measured from the count just before
    // it.
    for (const Case& c : undone) {
        const uint64_t before = storage_.ListReads();
        c.change();
        EXPECT_EQ(Walk(storage_), InRowidOrder(db_)) << c.what;
        EXPECT_EQ(storage_.ListReads(), before + 1) << c.what;
    }
    // Giving a row another rowid moves it in record order. Here only the walk is checked, not the
    // read count.
    db_.Exec("UPDATE STORAGE SET rowid=100 WHERE S_code=3");
    EXPECT_EQ(Walk(storage_), InRowidOrder(db_)) << "a row given another rowid";
}

TEST_F(TableTest, TheCurrentRecordKeepsItsRowWhenRowsBeforeItGo) {
    // Record 4 is code 4 before the delete.
    storage_.SetRecNo(4);
    // Deleting codes 1 and 2 shifts code 4 from record 4 to record 2; the position follows the row
    // rather than the number.
    db_.Exec("DELETE FROM STORAGE WHERE S_code IN (1,2)");
    EXPECT_EQ(storage_.RecordCount(), 3);
    EXPECT_EQ(storage_.RecNo(), 2);
    EXPECT_EQ(CurrentName(), "Место 4");
    // Next from record 2 reaches record 3, code 5.
    storage_.Next();
    EXPECT_EQ(CurrentName(), "Место 5");
    db_.Exec("DELETE FROM STORAGE WHERE S_code=5");  // the current row itself: its number stays if it can
    EXPECT_EQ(storage_.RecordCount(), 2);
    // Only codes 3 and 4 remain, so there is no record 2 + 1 = 3 to keep, and the position is
    // record 2, the last.
    EXPECT_EQ(storage_.RecNo(), 2);
}

TEST_F(TableTest, JumpsAndStepsFindTheRightRowsAfterAnotherConnectionsChanges) {
    // Several blocks of rows: a jump reads a row alone, a step or a second visit its block.
    db_.Exec("WITH RECURSIVE n(i) AS (SELECT 6 UNION ALL SELECT i+1 FROM n WHERE i<300) "
             "INSERT INTO STORAGE (S_code,S_name) SELECT i, 'Место '||i FROM n");
    // The order mixes far jumps with neighbours (199 to 201, 64 and 65) and revisits of 3 and the
    // last record, so each state is read both ways.
    const auto visit = [&](const char* what) {
        const std::vector<std::string> expected = InRowidOrder(db_);
        ASSERT_EQ(storage_.RecordCount(), static_cast<int>(expected.size())) << what;
        const int last = static_cast<int>(expected.size());
        for (int n : {last, 3, 200, 201, 199, 3, 130, last, 64, 65, 1}) {
            storage_.SetRecNo(n);
            EXPECT_EQ(storage_.RecNo(), n) << what;
            EXPECT_EQ(CurrentName(), expected[static_cast<size_t>(n) - 1]) << what << " record " << n;
        }
    };
    visit("before");
    struct Case {
        const char* what;
        const char* sql;
        int current;     // the record made current before the change
        int currentNow;  // its number after it
    };
    // currentNow traced: deleting codes 2, 70 and 150, all before rowid 200, gives 200 − 3 = 197.
    // Rowid 70 put back gives 198. Deleting rowids below 10, of which rowid 2 is already gone,
    // removes 8 rows and gives 198 − 8 = 190.
    const Case cases[] = {
        {"rows added last", "INSERT INTO STORAGE (S_code,S_name) VALUES (301,'Новое 301'),(302,'Новое 302')", 200, 200},
        {"rows changed in several blocks", "UPDATE STORAGE SET S_name='Изменено '||S_code WHERE S_code % 50 = 3", 200, 200},
        {"rows deleted before the current one", "DELETE FROM STORAGE WHERE S_code IN (2, 70, 150)", 200, 197},
        {"a row put into a gap", "INSERT INTO STORAGE (rowid,S_code,S_name) VALUES (70,70,'В просвет')", 197, 198},
        {"the first rows deleted", "DELETE FROM STORAGE WHERE rowid < 10", 198, 190},
        {"every row changed", "UPDATE STORAGE SET S_name=S_name||'!'", 190, 190},
    };
    for (const Case& c : cases) {
        storage_.SetRecNo(c.current);
        const std::string name = CurrentName();
        // Each change runs on another thread and so on its own connection, and is committed before
        // the checks.
        std::thread([&] { db_.Exec(c.sql); }).join();
        EXPECT_EQ(storage_.RecordCount(), std::stoi(db_.Scalar("SELECT count(*) FROM STORAGE"))) << c.what;
        // Right after the count, the current row must already carry its new number.
        EXPECT_EQ(storage_.RecNo(), c.currentNow) << c.what;
        visit(c.what);
    }
}

TEST_F(TableTest, CountingAfterAnotherConnectionsCommitLeavesLaterReadsUnmapped) {
    // The count reads the file mapped; the connection's later reads must not be, or the file's pages
    // they touch would stay in the process's resident memory.
    for (const char* sql : {"INSERT INTO STORAGE (S_code,S_name) VALUES (6,'Ещё')", "DELETE FROM STORAGE WHERE S_code=2",
                            "UPDATE STORAGE SET S_name='Изменено'"}) {
        // Each of the three commits below is expected to cost exactly one list read.
        const uint64_t reads = storage_.ListReads();
        std::thread([&] { db_.Exec(sql); }).join();
        EXPECT_EQ(storage_.RecordCount(), std::stoi(db_.Scalar("SELECT count(*) FROM STORAGE"))) << sql;
        EXPECT_EQ(storage_.ListReads(), reads + 1) << sql;
        // Scalar on this thread must report mmap_size 0 once the count is done.
        EXPECT_EQ(db_.Scalar("PRAGMA mmap_size"), "0") << sql;
    }
}

TEST_F(TableTest, KeptBlocksStayWithinTheBudgetAndGiveTheSameRowsAgain) {
    // Rows of 64 KiB: a walk over them reads more than the budget.
    const int rows = static_cast<int>(db::Table::kCacheBudget / 65536) * 3 / 2;
    db_.Exec("DELETE FROM STORAGE");
    db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(rows) +
             ") INSERT INTO STORAGE (S_code,S_name,S_comment) SELECT i, 'Место '||i, hex(zeroblob(32768)) FROM n");
    ASSERT_EQ(storage_.RecordCount(), rows);
    size_t most = 0;
    for (int n = 1; n <= rows; ++n) {
        storage_.SetRecNo(n);
        // Tracks the largest amount kept at any point of the walk.
        most = std::max(most, storage_.CachedBytes());
    }
    EXPECT_LE(most, db::Table::kCacheBudget);
    EXPECT_GT(most, db::Table::kCacheBudget / 2) << "the budget is used, not a few blocks";
    // The first rows were given up on the way; they are read again as they were.
    for (int n : {1, 64, 65, rows / 2, rows}) {
        storage_.SetRecNo(n);
        EXPECT_EQ(storage_.FieldByName("S_code").AsInteger(), n);
        EXPECT_EQ(storage_.RecordText(n, 1), "Место " + std::to_string(n));
    }
    // Closing gives up every kept block, so CachedBytes drops to zero.
    storage_.Close();
    EXPECT_EQ(storage_.CachedBytes(), 0u);
}

TEST_F(TableTest, AliasAndFileNameCannotChangeWhileOpen) {
    storage_.SetDatabaseName(db_.Alias());  // the same values change nothing
    storage_.SetTableName("STORAGE.DB");
    EXPECT_THROW(storage_.SetDatabaseName("OTHER"), EDatabaseError);
    EXPECT_THROW(storage_.SetTableName("REACTIV.DB"), EDatabaseError);
    storage_.Open();  // opening an open table does nothing
    EXPECT_EQ(storage_.RecordCount(), 5);
    storage_.Close();
    // With the table closed, the file name can change; REACTIV is empty in this fixture.
    storage_.SetTableName("REACTIV.DB");
    storage_.Open();
    EXPECT_EQ(storage_.RecordCount(), 0);
    // An empty table reports record 0 and Eof at once.
    EXPECT_EQ(storage_.RecNo(), 0);
    EXPECT_TRUE(storage_.Eof());
    EXPECT_EQ(storage_.FieldByName("R_name").AsString(), "");  // no row: empty text, zero, false
    EXPECT_EQ(storage_.FieldByName("R_current_quant").AsCurrency(), 0);
    EXPECT_FALSE(storage_.FieldByName("is_equipment").AsBoolean());
}

TEST_F(TableTest, OpeningFailuresCarryTheEngineMessage) {
    db::Table t;
    t.SetDatabaseName(db_.Alias());
    t.SetTableName("NOSUCH.DB");
    try {
        t.Open();
        FAIL() << "a missing table opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "no such table: NOSUCH");
    }
    // A failed Open leaves the table inactive, so its alias and file name can still be changed.
    EXPECT_FALSE(t.Active());
    // An alias unknown to the alias file fails at Open, not when it is set.
    t.SetDatabaseName("NOALIAS");
    t.SetTableName("STORAGE.DB");
    EXPECT_THROW(t.Open(), EDatabaseError);
    // An alias whose file is missing: the program never creates a database.
    os::WriteFileAtomic(db_.Folder().file("velmor.aliases"), "TEST=catalogue.sqlite\nGONE=gone.sqlite\n");
    t.SetDatabaseName("GONE");
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_FALSE(os::FileExists(db_.Folder().file("gone.sqlite")));
    // Both RecordCount and FieldByName on a table that is not open throw EDatabaseError.
    EXPECT_THROW(t.RecordCount(), EDatabaseError);
    try {
        t.FieldByName("S_name");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'S_name' not found");
    }
}

TEST_F(TableTest, TypedWritesAreStoredInTheStorageForms) {
    db::Table items;
    items.SetDatabaseName(db_.Alias());
    items.SetTableName("REACTIV.DB");
    items.Open();
    items.Append();
    items.FieldByName("R_code").SetAsInteger(34);
    items.FieldByName("R_name").SetAsString("Хлорид натрия «ХЧ»");
    items.FieldByName("R_year_quant").SetAsString("1234,5678");  // typed in a grid: regional separator
    items.FieldByName("R_current_quant").SetAsCurrency(125000);
    items.FieldByName("is_equipment").SetAsBoolean(true);
    items.Post();
    EXPECT_EQ(items.RecNo(), 1);
    // The storage forms: SetAsCurrency(125000) is stored as the real 12.5 (125000 / 10000),
    // "1234,5678" as a real, and true as the integer 1. The name is compared byte for byte through
    // hex.
    EXPECT_EQ(db_.Scalar("SELECT typeof(R_code)||' '||typeof(R_year_quant)||' '||typeof(R_current_quant)||' '||"
                         "typeof(is_equipment)||' '||is_equipment||' '||R_current_quant||' '||hex(R_name) FROM REACTIV"),
              "integer real real integer 1 12.5 " "D0A5D0BBD0BED180D0B8D0B420D0BDD0B0D182D180D0B8D18F20C2ABD0A5D0A7C2BB");
    EXPECT_EQ(items.FieldByName("R_name").AsString(), "Хлорид натрия «ХЧ»");
    // 1234.5678 × 10000 = 12345678, and AsString gives back the comma form that was typed.
    EXPECT_EQ(items.FieldByName("R_year_quant").AsCurrency(), 12345678);
    EXPECT_EQ(items.FieldByName("R_year_quant").AsString(), "1234,5678");
    EXPECT_EQ(items.FieldByName("is_equipment").AsString(), "True");

    // Quantities come back rounded to four decimals; a stored 0.1 + 0.2 is 0.3.
    db_.Exec("UPDATE REACTIV SET R_current_quant = 0.1 + 0.2, R_year_quant = 1.03125");
    items.Refresh();
    // 0.1 + 0.2 read as currency gives 3000. 1.03125 × 10000 = 10312.5, which comes back as 10313.
    EXPECT_EQ(items.FieldByName("R_current_quant").AsCurrency(), 3000);
    EXPECT_EQ(items.FieldByName("R_year_quant").AsCurrency(), 10313);

    items.Edit();
    items.FieldByName("R_current_quant").SetAsCurrency(-50000);
    // Cancel drops the edited value and restores the stored 3000.
    items.Cancel();
    EXPECT_EQ(items.FieldByName("R_current_quant").AsCurrency(), 3000);
    items.Edit();
    items.FieldByName("R_current_quant").SetAsCurrency(-50000);
    items.SetRecNo(1);  // leaving the record writes it, as the grid relies on
    EXPECT_EQ(items.State(), db::DataSetState::Browse);
    // −50000 / 10000 = −5 is written by leaving the record, without any Post.
    EXPECT_EQ(db_.Scalar("SELECT R_current_quant FROM REACTIV"), "-5");
}

TEST_F(TableTest, DatesAreStoredAsIsoTextAndTruthValuesAsNumbers) {
    db::Table moves;
    moves.SetDatabaseName(db_.Alias());
    moves.SetTableName("balanse.db");
    moves.Open();
    // The time carries 750 ms, which the stored text drops.
    const text::TDateTime when = text::EncodeDateTime({2026, 12, 17, 14, 5, 9, 750});
    moves.Append();
    moves.FieldByName("BS_date").SetAsDateTime(when);
    moves.FieldByName("BS_isinput").SetAsString("false");
    moves.Post();
    // The date is stored as "YYYY-MM-DD HH:MM:SS" text without milliseconds, and the text "false"
    // as the integer 0.
    EXPECT_EQ(db_.Scalar("SELECT BS_date||' '||typeof(BS_isinput)||BS_isinput FROM BALANSE"), "2026-12-17 14:05:09 integer0");
    EXPECT_EQ(moves.FieldByName("BS_date").AsDateTime(), text::EncodeDateTime({2026, 12, 17, 14, 5, 9, 0}));
    EXPECT_EQ(moves.FieldByName("BS_date").AsString(), "17.12.2026 14:05:09");
    moves.Edit();
    // A date without a time is stored at midnight, and AsString then shows the date alone.
    moves.FieldByName("BS_date").SetAsString("01.03.2026");
    moves.Post();
    EXPECT_EQ(db_.Scalar("SELECT BS_date||'' FROM BALANSE"), "2026-03-01 00:00:00");
    EXPECT_EQ(moves.FieldByName("BS_date").AsString(), "01.03.2026");
    // A value that does not convert is refused and nothing is written.
    moves.Edit();
    // 31 February does not exist and "12.5.1" has two separators: both throw EConvertError. A date
    // put into a truth field throws EDatabaseError instead.
    EXPECT_THROW(moves.FieldByName("BS_date").SetAsString("31.02.2026"), EConvertError);
    EXPECT_THROW(moves.FieldByName("BS_ioquant").SetAsString("12.5.1"), EConvertError);
    EXPECT_THROW(moves.FieldByName("BS_isinput").SetAsDateTime(when), EDatabaseError);
    moves.Cancel();
    EXPECT_THROW(moves.FieldByName("BS_comment").SetAsString("x"), EDatabaseError);  // not in edit mode
}

TEST_F(TableTest, DeleteAndFailedPost) {
    storage_.SetRecNo(2);
    // Delete keeps the number 2, which now holds the next row, code 3.
    storage_.Delete();
    EXPECT_EQ(storage_.RecordCount(), 4);
    EXPECT_EQ(storage_.RecNo(), 2);
    EXPECT_EQ(CurrentName(), "Место 3");
    // The schema refuses a code that is no integer; the record stays in edit mode for correction.
    storage_.Edit();
    storage_.FieldByName("S_code").SetAsString("7");
    storage_.FieldByName("S_name").SetAsString("Исправлено");
    db_.Exec("DROP TRIGGER STORAGE_update");
    // The update trigger is replaced by one that aborts with its own message, so Post fails with
    // exactly that text.
    db_.Exec("CREATE TRIGGER STORAGE_update AFTER UPDATE ON STORAGE BEGIN SELECT RAISE(ABORT, 'Запрещено'); END");
    try {
        storage_.Post();
        FAIL() << "the refused update was posted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Запрещено");
    }
    // The failed Post leaves the record in Edit; Cancel then restores the stored values, and
    // nothing was written.
    EXPECT_EQ(storage_.State(), db::DataSetState::Edit);
    storage_.Cancel();
    EXPECT_EQ(CurrentName(), "Место 3");
    EXPECT_EQ(db_.Scalar("SELECT count(*) FROM STORAGE WHERE S_name='Исправлено'"), "0");
}

TEST_F(TableTest, BlobFieldLoadsAFileUnchanged) {
    db::Table classes;
    classes.SetDatabaseName(db_.Alias());
    classes.SetTableName("WARNCLASS.DB");
    classes.Open();
    // The explicit length of 13 keeps the embedded NUL and 0xFF bytes that a C-string constructor
    // would cut off.
    const std::string bytes("BM\0\x01\xFF picture", 13);
    os::WriteFileAtomic(db_.Folder().file("icon.bmp"), bytes);
    classes.Append();
    // "w_ico" is found whatever its case, and it is a BlobField, which LoadFromFile needs.
    auto& ico = dynamic_cast<db::BlobField&>(classes.FieldByName("w_ico"));
    ico.LoadFromFile(db_.Folder().file("icon.bmp"));
    classes.Post();
    EXPECT_EQ(classes.FieldByName("W_ico").AsBytes(), bytes);
    EXPECT_EQ(db_.Scalar("SELECT typeof(W_ico)||length(W_ico) FROM WARNCLASS"), "blob13");
    classes.Edit();
    // A missing file throws Exception and leaves the record in Edit.
    EXPECT_THROW(ico.LoadFromFile(db_.Folder().file("missing.bmp")), Exception);
    EXPECT_EQ(classes.State(), db::DataSetState::Edit);
}

}  // namespace

namespace {

// A table of more than 65,536 rows with gaps in its rowids, made in the engine in one statement.
class LargeTableTest : public ::testing::Test {
protected:
    static constexpr int kRows = 70000;
    void SetUp() override {
        // R_code is i % 1000, so each code occurs 70 times across the table. is_equipment
        // alternates 1 and 0.
        db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<70000) "
                 "INSERT INTO REACTIV (R_code,R_name,is_equipment) SELECT i%1000, 'Предмет '||i, i%2 FROM n");
        items_.SetDatabaseName(db_.Alias());
        items_.SetTableName("REACTIV.DB");
        items_.Open();
    }
    // What a walk over every record by number finds: the last record whose code and kind match.
    int WalkFor(int code, bool equipment) {
        int found = 0;
        const int count = items_.RecordCount();
        for (int n = 1; n <= count; ++n) {
            items_.SetRecNo(n);
            if (items_.FieldByName("R_code").AsInteger() == code &&
                items_.FieldByName("is_equipment").AsBoolean() == equipment)
                found = n;
        }
        return found;
    }
    // A code of 0 also matches NULL, and a NULL kind counts as false, so the SQL matches the rows
    // WalkFor counts, where a NULL code reads as 0 and a NULL kind as false.
    static std::string Condition(int code, bool equipment) {
        return (code == 0 ? std::string("(R_code=0 OR R_code IS NULL)") : "R_code=" + std::to_string(code)) +
               " AND IFNULL(is_equipment,0)=" + (equipment ? "True" : "False");
    }
    std::string Name() const { return items_.FieldByName("R_name").AsString(); }

    CatalogueDb db_;
    db::Table items_;
};

TEST_F(LargeTableTest, RecordNumbersPastTheFirst65536RowsWithAndWithoutGaps) {
    // Without gaps a number is an offset, with gaps the rowid list is read; both give the walk's rows.
    for (const char* change : {"", "DELETE FROM REACTIV WHERE rowid % 1000 = 7", "DELETE FROM REACTIV WHERE rowid < 100"}) {
        if (*change) db_.Exec(change);
        const int count = std::stoi(db_.Scalar("SELECT count(*) FROM REACTIV"));
        ASSERT_EQ(items_.RecordCount(), count) << change;
        // The numbers straddle 65536 and reach the last two records, under each of the three
        // states.
        for (int recNo : {1, 2, 65536, 65537, 66000, count - 1, count}) {
            const std::string expected =
                db_.Scalar("SELECT R_name FROM REACTIV ORDER BY rowid LIMIT 1 OFFSET " + std::to_string(recNo - 1));
            items_.SetRecNo(recNo);
            EXPECT_EQ(items_.RecNo(), recNo) << change;
            EXPECT_EQ(Name(), expected) << change << " record " << recNo;
            EXPECT_EQ(items_.RecordText(recNo, 1), expected) << change << " record " << recNo;
        }
        items_.SetRecNo(count + 1);  // no such record: the position stays
        EXPECT_EQ(items_.RecNo(), count) << change;
    }
}

TEST_F(LargeTableTest, FindLastRecNoFindsWhatAWalkFinds) {
    // One row with no code and no kind, and one with a code that no other row has.
    db_.Exec("INSERT INTO REACTIV (R_code,R_name,is_equipment) VALUES (NULL,'Без кода',NULL),(123456,'Один',1)");
    // Two gaps near the end, past 65536.
    db_.Exec("DELETE FROM REACTIV WHERE rowid IN (69001, 69500)");
    struct Case {
        int code;
        bool equipment;
    };
    // The last rows of a code on both sides of 65,536, a row without code or kind (code 0, a reagent),
    // the code's other kind, a single row, and no row at all.
    const Case cases[] = {{1, true}, {500, false}, {999, true}, {0, false}, {0, true}, {123456, true},
                          {123456, false}, {4242, false}};
    for (const Case& c : cases) {
        const int walked = WalkFor(c.code, c.equipment);
        EXPECT_EQ(items_.FindLastRecNo(Condition(c.code, c.equipment)), walked) << c.code << " " << c.equipment;
    }
    // Code 500 with kind false means an even i ending in 500. Rowid 69500 was deleted, so the last
    // match is rowid 68500, which comes before both gaps and is therefore record 68500.
    EXPECT_GT(WalkFor(500, false), 65536);
    // A row added by another connection counts from the next search on, as from the next record count.
    std::thread([&] { db_.Exec("INSERT INTO REACTIV (R_code,R_name,is_equipment) VALUES (4242,'Новый',0)"); }).join();
    const int found = items_.FindLastRecNo(Condition(4242, false));
    EXPECT_EQ(found, items_.RecordCount());
    items_.SetRecNo(found);
    EXPECT_EQ(Name(), "Новый");
}

TEST_F(TableTest, FindLastRecNoAnswersAsTheEngineDoesAndPreparesOneStatementPerShape) {
    // Values of several storage classes under the columns' affinities.
    db_.Exec("INSERT INTO REACTIV (R_code,R_name,R_comment,R_year_quant,is_equipment,S_code) VALUES "
             "(1,'12','R_code=5',2.0,0,NULL),(2,'3',NULL,2.5,1,1),(3,'x','',NULL,NULL,2),(4,12,'4',2,1,NULL),"
             "(5,'-1','5',-1,0,3),(6,'12.0',NULL,12,1,NULL),(7,NULL,'7',7.5,0,NULL),(11,'11','',0,1,4),(3,'3b',NULL,3,0,NULL)");
    db::Table items;
    items.SetDatabaseName(db_.Alias());
    items.SetTableName("REACTIV.DB");
    items.Open();
    const char* const conditions[] = {
        "R_code=3", "R_code=3 AND IFNULL(is_equipment,0)=False", "R_code=3 AND IFNULL(is_equipment,0)=True",
        "R_name=12", "R_name<5", "R_name=-1", "R_year_quant=2", "R_year_quant=12", "R_code/2=3", "R_code%4=3",
        "R_code IN (2,4,40)", "R_code BETWEEN 9 AND 11", "-R_code=-11", "R_code+0.5>6", "R_code=1e1+1",
        "R_code=0x0B", "CAST(R_code AS VARCHAR(2))='1'", "R_code=(SELECT max(R_code) FROM REACTIV ORDER BY 1)",
        "R_comment='R_code=5' OR R_code=4", "\"R_code\"=6 -- OR R_code=7", "R_code=99999999999999999999",
        "typeof(7)='integer' AND R_code<=2", "S_code IS NULL AND R_code>4", "R_comment=R_code", "R_code=8",
    };
    // The nine rows have rowids 1..9 with no gaps, so max(rowid) is also the record number
    // FindLastRecNo must give, or 0 when nothing matches.
    for (const char* condition : conditions)
        EXPECT_EQ(items.FindLastRecNo(condition),
                  std::stoi(db_.Scalar(std::string("SELECT ifnull(max(rowid),0) FROM REACTIV WHERE ") + condition)))
            << condition;
    // A lookup at every key press: the code changes, the statement does not.
    const std::shared_ptr<db::Connection> connection = db::Connection::ForAlias(db_.Alias());
    items.FindLastRecNo("R_code=1 AND IFNULL(is_equipment,0)=False");
    // Prepared counts the statements this connection has prepared; the searches below must add
    // none.
    const uint64_t prepared = connection->Prepared();
    // Code 3 with kind false matches rowid 3 (NULL kind) and rowid 9 ('3b', kind 0), so the last
    // is 9. The other codes have no such row.
    for (int code : {2, 3, 11, 12, 345})
        EXPECT_EQ(items.FindLastRecNo("R_code=" + std::to_string(code) + " AND IFNULL(is_equipment,0)=False"),
                  code == 3 ? 9 : 0)
            << code;
    EXPECT_EQ(connection->Prepared(), prepared);
}

TEST_F(LargeTableTest, WorksTheSameWithoutTheCataloguesIndexes) {
    // A user's own database may lack the indexes the shipped catalogue carries.
    const int before = items_.FindLastRecNo(Condition(321, true));
    items_.Close();
    // The index is dropped while the table is closed; the table is then reopened without it.
    db_.Exec("DROP INDEX REACTIV_R_code");
    items_.Open();
    EXPECT_EQ(items_.FindLastRecNo(Condition(321, true)), before);
    // The search must also agree with a full walk, not only with its own earlier answer.
    EXPECT_EQ(before, WalkFor(321, true));
}

}  // namespace
