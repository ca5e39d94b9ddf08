/*
 * Tests the query dataset over a catalogue database. It covers opening a result set and moving
 * through it by record number, how columns and parameters are typed, how values written as text in
 * statements are stored, and exact handling of large fixed-point quantities. It also covers
 * parameter parsing and statement errors, reuse of prepared statements on a thread's connection,
 * stopping a running statement from another thread, forward-only reading, and read snapshots. The
 * fixture points q_ at the temporary database. Column walks q_ from First to Eof collecting one
 * field's text, so it leaves the query at its end.
 */
#include "platform/db/Query.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "support/CatalogueDb.h"

namespace {

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override { q_.SetDatabaseName(db_.Alias()); }
    std::vector<std::string> Column(const std::string& field) {
        std::vector<std::string> values;
        for (q_.First(); !q_.Eof(); q_.Next()) values.push_back(q_.FieldByName(field).AsString());
        return values;
    }

    CatalogueDb db_;
    db::Query q_;
};

TEST_F(QueryTest, RowsFieldsAndRecordNumbers) {
    db_.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant,is_equipment) VALUES (1,'Ацетон',12.5,0),(2,'Колба',3,1),(3,NULL,NULL,NULL)");
    q_.SQL.Add("SELECT R_code, R_name AS Name, R_current_quant, is_equipment,");
    q_.SQL.Add("  count(*) OVER () AS Total FROM REACTIV ORDER BY R_code");
    q_.Open();
    ASSERT_EQ(q_.FieldCount(), 5);
    EXPECT_EQ(q_.Fields(1).FieldName(), "Name");
    // Field 2 is R_current_quant, read as Currency; is_equipment is read as Boolean and the window
    // count as Integer.
    EXPECT_EQ(q_.Fields(2).DataType(), db::FieldType::Currency);
    EXPECT_EQ(q_.Fields(3).DataType(), db::FieldType::Boolean);
    EXPECT_EQ(q_.Fields(4).DataType(), db::FieldType::Integer);
    EXPECT_EQ(q_.RecordCount(), 3);
    // The alias Name is found as name, so field names match without regard to case.
    EXPECT_EQ(Column("name"), (std::vector<std::string>{"Ацетон", "Колба", ""}));
    q_.SetRecNo(2);
    EXPECT_EQ(q_.RecNo(), 2);
    // Row 2 holds quantity 3, and AsCurrency returns it scaled by 10000, giving 30000.
    EXPECT_EQ(q_.FieldByName("R_CURRENT_QUANT").AsCurrency(), 30000);
    EXPECT_TRUE(q_.FieldByName("is_equipment").AsBoolean());
    // Only three records exist, so asking for record 9 leaves the position at 2.
    q_.SetRecNo(9);
    EXPECT_EQ(q_.RecNo(), 2);
    q_.Last();
    EXPECT_TRUE(q_.FieldByName("Name").IsNull());
    // On the all-NULL row a quantity reads as 0 and a flag as false.
    EXPECT_EQ(q_.FieldByName("R_current_quant").AsCurrency(), 0);
    EXPECT_FALSE(q_.FieldByName("is_equipment").AsBoolean());
    EXPECT_THROW(q_.Edit(), EDatabaseError);  // a query's rows are read-only
    q_.Close();
    try {
        q_.RecordCount();
        FAIL();
    } catch (const EDatabaseError& e) {
        // Once closed, even RecordCount throws, with this exact message.
        EXPECT_EQ(e.Message(), "Cannot perform this operation on a closed dataset");
    }
}

TEST_F(QueryTest, KeepsLargeResultsWhole) {
    db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<70000) "
             "INSERT INTO BALANSE (BS_code,BS_comment) SELECT i, 'Расход на практикум №'||i FROM n");
    q_.SQL.Add("SELECT BS_code, BS_comment FROM BALANSE ORDER BY BS_code");
    q_.Open();
    ASSERT_EQ(q_.RecordCount(), 70000);
    int wrong = 0;
    // Stepping back from the end by 7 jumps across the whole result. Each visit checks code and
    // comment together, and wrong counts the records where either differs.
    for (int n = 70000; n >= 1; n -= 7) {
        q_.SetRecNo(n);
        wrong += q_.Fields(0).AsInteger() != n || q_.Fields(1).AsString() != "Расход на практикум №" + std::to_string(n);
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(QueryTest, DateParametersCompareWithStoredDates) {
    // Stored as the desktop (date and time), the web (date alone) and statement text (short date) write them.
    db_.Exec("INSERT INTO BALANSE (BS_code,BS_isinput,BS_date) VALUES (1,0,'2026-03-01 09:00:00'),(2,0,'2026-03-01'),"
             "(3,'False','01.03.2026'),(4,0,'2026-03-01 14:00:00'),(5,'True','2026-03-02 10:00:00'),"
             "(6,'False','2.3.2026'),(7,0,'2026-03-10 14:00:01'),(8,0,'2026-03-10 13:59:59')");
    q_.SQL.Add("SELECT * FROM BALANSE");
    q_.SQL.Add("WHERE (BS_date between :Data_start and :Data_end) AND (BS_isinput=False)");
    q_.SQL.Add("ORDER BY BS_date");
    ASSERT_EQ(q_.ParamCount(), 2);
    // Parameter names match without regard to case; the type is set before the value.
    q_.ParamByName("data_start").SetDataType(db::FieldType::DateTime);
    q_.ParamByName("Data_start").SetAsDateTime(text::EncodeDateTime({2026, 3, 1, 0, 0, 0, 0}));
    q_.ParamByName("Data_end").SetAsDateTime(text::EncodeDateTime({2026, 3, 10, 14, 0, 0, 0}));
    q_.Open();
    // Row 5 fails BS_isinput=False and row 7 is one second past the end. Rows 3 and 6, written as
    // short dates, sort as midnight of 1 and 2 March among the others, which shows they were
    // stored in the same form.
    EXPECT_EQ(Column("BS_code"), (std::vector<std::string>{"2", "3", "1", "4", "6", "8"}));
    // The window's bounds carry the time of day it was shown: 14:00 leaves out the morning and midnight.
    q_.Close();
    q_.ParamByName("Data_start").SetAsDateTime(text::EncodeDateTime({2026, 3, 1, 14, 0, 0, 0}));
    q_.Open();
    // Starting at 14:00 on 1 March drops rows 2, 3 and 1. Row 4, at exactly 14:00, stays because
    // BETWEEN includes its bounds.
    EXPECT_EQ(Column("BS_code"), (std::vector<std::string>{"4", "6", "8"}));
    // A date given as regional text to a date parameter is bound in the stored form too.
    q_.Close();
    q_.ParamByName("Data_start").SetAsString("02.03.2026");
    q_.Open();
    // '02.03.2026' binds as 2 March at midnight, leaving row 6, stored at that moment, and row 8.
    EXPECT_EQ(Column("BS_code"), (std::vector<std::string>{"6", "8"}));
}

TEST_F(QueryTest, ValueFormsInStatementTextAreStoredTyped) {
    db_.Exec("INSERT INTO BALANSE (R_code,BS_isinput,BS_ioquant,BS_date,BS_comment,BS_code) "
             "VALUES ('12','True','12.5','17.12.2026','Приход','3')");
    db_.Exec("INSERT INTO REACTIV (R_code,R_current_quant,is_equipment) VALUES ('7','0','False')");
    db_.Exec("UPDATE REACTIV SET R_current_quant='-0.0001', is_equipment='TRUE' WHERE R_code=7");
    // Each quoted value comes back with its column's type: '12' as integer 12, 'True' as 1, '12.5'
    // as a real, and the short date as a full ISO date and time.
    EXPECT_EQ(db_.Scalar("SELECT typeof(R_code)||R_code||typeof(BS_isinput)||BS_isinput||typeof(BS_ioquant)||BS_ioquant||"
                         "typeof(BS_code)||BS_code||' '||BS_date FROM BALANSE"),
              "integer12integer1real12.5integer3 2026-12-17 00:00:00");
    EXPECT_EQ(db_.Scalar("SELECT typeof(R_current_quant)||R_current_quant||typeof(is_equipment)||is_equipment FROM REACTIV"),
              "real-0.0001integer1");
    // Forms that do not convert are refused with the reason, and nothing is stored.
    for (const char* bad : {"(BS_ioquant) VALUES ('12,5')", "(BS_isinput) VALUES ('Yes')", "(BS_code) VALUES ('1.5')",
                            "(BS_date) VALUES ('31.02.2026')", "(BS_date) VALUES ('2026-13-01')", "(R_code) VALUES ('x')"}) {
        EXPECT_THROW(db_.Exec(std::string("INSERT INTO BALANSE ") + bad), EDatabaseError) << bad;
    }
    // Only the first insert remains, so each refused statement stored nothing.
    EXPECT_EQ(db_.Scalar("SELECT count(*) FROM BALANSE"), "1");
    try {
        db_.Exec("UPDATE BALANSE SET BS_date='завтра'");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Invalid value for field BS_date: a date is expected");
    }
    // The refused UPDATE left the stored date as it was.
    EXPECT_EQ(db_.Scalar("SELECT BS_date||'' FROM BALANSE"), "2026-12-17 00:00:00");
}

TEST_F(QueryTest, LargeQuantitiesReadAndWriteExactly) {
    db_.Exec("INSERT INTO REACTIV (R_code,R_year_quant,R_current_quant) VALUES (1,99999999999999,-99999999999155)");
    q_.SQL.Add("SELECT R_year_quant, R_current_quant, R_year_quant + 0 AS Sum, CAST(R_year_quant AS INTEGER) AS W FROM REACTIV");
    q_.Open();
    // AsCurrency scales by 10000, so 99999999999999 becomes 999999999999990000, still inside
    // int64; AsString shows every digit without rounding.
    EXPECT_EQ(q_.FieldByName("R_year_quant").AsCurrency(), 999999999999990000);
    EXPECT_EQ(q_.FieldByName("R_year_quant").AsString(), "99999999999999");
    EXPECT_EQ(q_.FieldByName("R_current_quant").AsString(), "-99999999999155");
    EXPECT_EQ(q_.FieldByName("W").AsLargeInt(), 99999999999999);
    q_.Close();

    // Parameters store the quantity's own decimal value.
    db::Query write;
    write.SetDatabaseName(db_.Alias());
    write.SQL.Add("UPDATE REACTIV SET R_current_quant=:stock, R_year_quant=:year");
    // -999999999991550000 in currency units is -99999999999155 as a quantity, and 123456789012345
    // is 12345678901.2345; the check compares the stored values with exactly those decimals.
    write.ParamByName("stock").SetAsCurrency(-999999999991550000);
    write.ParamByName("year").SetAsCurrency(123456789012345);
    write.ExecSQL();
    EXPECT_EQ(db_.Scalar("SELECT R_current_quant = -99999999999155 AND R_year_quant = 12345678901.2345 FROM REACTIV"), "1");
}

TEST_F(QueryTest, StoredNumbersOutsideTheFixedPointRangeAreConversionErrors) {
    // INT64_MAX / 10000 is 922337203685477.5807, so 922337203685478 is the first whole number
    // whose scaled value overflows; 1e300 and -1e19 are far beyond it.
    db_.Exec("INSERT INTO REACTIV (R_code,R_year_quant,R_current_quant) VALUES (1,1e300,-1e19)");
    q_.SQL.Add("SELECT R_year_quant, R_current_quant, CAST(922337203685478 AS INTEGER) AS Whole FROM REACTIV");
    q_.Open();
    EXPECT_THROW(q_.FieldByName("R_year_quant").AsCurrency(), EConvertError);
    EXPECT_THROW(q_.FieldByName("R_current_quant").AsCurrency(), EConvertError);
    // Shown as stored, never as a wrapped or invented quantity.
    EXPECT_EQ(q_.FieldByName("R_year_quant").AsString(), "1e+300");
    EXPECT_EQ(q_.FieldByName("R_current_quant").AsString(), "-1e+19");
    // -1e19 is below INT64_MIN, so it cannot be read as a whole number either.
    EXPECT_THROW(q_.FieldByName("R_current_quant").AsLargeInt(), EConvertError);
    try {
        q_.FieldByName("R_year_quant").AsCurrency();
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1e+300' is not a valid currency value");
    }
    q_.Close();
    q_.SQL.Clear();
    q_.SQL.Add("SELECT CAST(R_code AS REAL) * 922337203685478 AS Q, 922337203685478 AS W, 1e300 AS D FROM REACTIV");
    q_.Open();
    EXPECT_THROW(q_.FieldByName("Q").AsCurrency(), EConvertError);
    // W is a whole number, but scaled by 10000 it overflows, so it too fails as currency.
    EXPECT_THROW(q_.FieldByName("W").AsCurrency(), EConvertError);
    // 1e300 cannot be a date, so reading it as one is a conversion error.
    EXPECT_THROW(q_.FieldByName("D").AsDateTime(), EConvertError);
}

TEST_F(QueryTest, LowerFoldsCyrillicForTheNameSearch) {
    db_.Exec("INSERT INTO REACTIV (R_code,R_name) VALUES (1,'Хлороформ'),(2,'Кислота СОЛЯНАЯ'),(3,'NaCl Ёмкость'),"
             "(4,'Сода «пищевая» 100%'),(5,NULL),(6,'Д''Арсонваль')");
    // LOWER folds Cyrillic letters, including Ё and Ґ, along with ASCII, so the name search can
    // compare lowercase patterns.
    EXPECT_EQ(db_.Scalar("SELECT LOWER('ХЛОРОФОРМ Ёж ABC Ґ')"), "хлороформ ёж abc ґ");
    q_.SQL.Add("SELECT R_code FROM REACTIV WHERE LOWER(R_name) LIKE :Pattern");
    auto find = [&](const std::string& pattern) {
        q_.Close();
        q_.ParamByName("Pattern").SetAsString(pattern);
        q_.Open();
        return Column("R_code");
    };
    EXPECT_EQ(find("%соляная%"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(find("%ёмк%"), (std::vector<std::string>{"3"}));
    // In LIKE, % and _ are wildcards, so %0%% matches any name containing a 0, and only row 4 has
    // one.
    EXPECT_EQ(find("%0%%"), (std::vector<std::string>{"4"}));
    EXPECT_EQ(find("%х_ор%"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(find("%д'а%"), (std::vector<std::string>{"6"}));
    // %% matches any non-NULL name. For row 5 LOWER(NULL) is NULL and LIKE on it is not true, so
    // that row is left out.
    EXPECT_EQ(find("%%").size(), 5u);  // a row without a name is not listed
}

TEST_F(QueryTest, StatementErrors) {
    q_.SQL.Add("SELECT * FROM REACTIV WHERE R_code=:code");
    try {
        q_.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        // Opening with a parameter that was never given a value fails and names the parameter.
        EXPECT_EQ(e.Message(), "No value for parameter 'code'");
    }
    // ParamByName throws for a name that is not in the statement instead of creating one.
    EXPECT_THROW(q_.ParamByName("name"), EDatabaseError);
    // Parameter markers inside quotes and comments are text.
    q_.SQL.Clear();
    q_.SQL.Add("SELECT ':a' AS t, \":b\" FROM STORAGE -- :c");
    EXPECT_EQ(q_.ParamCount(), 0);
    q_.SQL.SetText("DELETE FROM STORAGE");
    EXPECT_THROW(q_.Open(), EDatabaseError);  // no result set to open
    q_.SQL.SetText("SELECT * FROM NOSUCH");
    try {
        q_.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "no such table: NOSUCH");
    }
    q_.SQL.SetText("INSERT INTO STORAGE (S_code) VALUES (1); DELETE FROM STORAGE");
    // Two statements in one text are refused by ExecSQL, and the count below shows the INSERT
    // before the semicolon did not run.
    EXPECT_THROW(q_.ExecSQL(), EDatabaseError);
    EXPECT_EQ(db_.Scalar("SELECT count(*) FROM STORAGE"), "0");
    q_.SQL.SetText("INSERT INTO STORAGE (S_code,S_name) VALUES ('13','testname');");
    q_.ExecSQL();
    // A single trailing semicolon is accepted; ExecSQL reports the rows it changed and leaves the
    // query inactive.
    EXPECT_EQ(q_.RowsAffected(), 1);
    EXPECT_FALSE(q_.Active());
    // The console's sample: a quoted number compared with an integer column.
    q_.SQL.SetText("SELECT S_code,S_name FROM STORAGE\r\nWHERE S_code>'11'");
    q_.Open();
    // An integer column compared with text would not match unless the quoted '11' is compared as a
    // number, so finding code 13 shows it is.
    EXPECT_EQ(q_.RecordCount(), 1);
    // Changing the statement closes the query; a parameter that keeps its name keeps its value.
    q_.SQL.SetText("SELECT S_name FROM STORAGE WHERE S_code=:Code");
    EXPECT_FALSE(q_.Active());
    // :Code is set through the name code. The line added next adds :Low, and the value of :Code
    // survives that change of text.
    q_.ParamByName("code").SetAsInteger(13);
    q_.SQL.Add("AND S_code > :Low");
    q_.ParamByName("low").SetAsInteger(0);
    q_.Open();
    EXPECT_EQ(q_.Fields(0).AsString(), "testname");
}

TEST_F(QueryTest, AStatementReopenedWithTheSameTextIsNotPreparedAgain) {
    db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (1,'Шкаф'),(2,'Сейф'),(3,'Полка')");
    db::Query hold;  // keeps the thread's connection open between the opens
    hold.SetDatabaseName(db_.Alias());
    hold.SQL.Add("SELECT 1");
    hold.Open();
    // This is the connection the thread's queries share; its Prepared counter shows whether an
    // open prepared a new statement.
    const std::shared_ptr<db::Connection> connection = db::Connection::ForAlias(db_.Alias());
    q_.SQL.Add("SELECT S_name FROM STORAGE WHERE S_code=:code");
    auto name = [&](int code) {
        q_.Close();
        q_.ParamByName("code").SetAsInteger(code);
        q_.Open();
        return q_.Fields(0).AsString();
    };
    EXPECT_EQ(name(1), "Шкаф");
    const uint64_t prepared = connection->Prepared();
    EXPECT_EQ(name(2), "Сейф");
    EXPECT_EQ(name(3), "Полка");
    db::Query other;  // another query of the thread with the same text shares the statement
    other.SetDatabaseName(db_.Alias());
    other.SQL.Add("SELECT S_name FROM STORAGE WHERE S_code=:code");
    other.ParamByName("code").SetAsInteger(1);
    other.Open();
    EXPECT_EQ(other.Fields(0).AsString(), "Шкаф");
    // Reopening with new values, and opening another query with the same text, added no
    // preparation.
    EXPECT_EQ(connection->Prepared(), prepared);
    // Another text is prepared; a value left unbound is not taken from the statement's last use.
    q_.SQL.SetText("SELECT S_name FROM STORAGE WHERE S_code=:place ORDER BY 1");
    // :place has no value yet, so Open fails instead of reusing the 3 bound during the statement's
    // last use.
    EXPECT_THROW(q_.Open(), EDatabaseError);
    q_.ParamByName("place").SetAsInteger(2);
    q_.Open();
    EXPECT_EQ(q_.Fields(0).AsString(), "Сейф");
    // Exactly one new preparation, for the new text.
    EXPECT_EQ(connection->Prepared(), prepared + 1);
    // A table changed under a kept statement is read as it is now.
    db_.Exec("ALTER TABLE STORAGE RENAME COLUMN S_name TO S_title");
    other.Close();
    // After the rename the kept statement's column no longer exists; reopening must fail instead
    // of reading through the old statement.
    EXPECT_THROW(other.Open(), EDatabaseError);
}

TEST_F(QueryTest, AStopFlagSetFromAnotherThreadEndsALongStatement) {
    // A count over a billion generated rows would take minutes; the flag ends it at once.
    q_.SQL.Add("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000000000) SELECT count(*) FROM n");
    std::atomic<bool> stop{false};
    q_.SetStopFlag(&stop);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    // The flag set after 50 ms makes Open throw, and the query is left inactive.
    EXPECT_THROW(q_.Open(), EDatabaseError);
    setter.join();
    EXPECT_FALSE(q_.Active());
    // Without the flag set the same query runs to its end, and a stopped connection serves on.
    stop = false;
    q_.SQL.Clear();
    q_.SQL.Add("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000) SELECT count(*) FROM n");
    q_.Open();
    EXPECT_EQ(q_.Fields(0).AsInteger(), 1000);
}

TEST_F(QueryTest, UniDirectionalQueryReadsRowByRowForwardOnly) {
    db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<70000) "
             "INSERT INTO BALANSE (BS_code,BS_comment) SELECT i, 'Расход №'||i FROM n");
    q_.SetUniDirectional(true);
    q_.SQL.Add("SELECT BS_code, BS_comment FROM BALANSE WHERE BS_code > :from ORDER BY BS_code");
    q_.ParamByName("from").SetAsInteger(0);
    q_.Open();
    EXPECT_THROW(q_.SetUniDirectional(false), EDatabaseError);
    // Forward-only mode holds only the current row and one read ahead, so RecordCount reports 2
    // however large the result.
    EXPECT_EQ(q_.RecordCount(), 2);  // the current row and the one read ahead
    int rows = 0, wrong = 0;
    for (; !q_.Eof(); q_.Next()) {
        ++rows;
        wrong += q_.Fields(0).AsInteger() != rows || q_.Fields(1).AsString() != "Расход №" + std::to_string(rows);
    }
    EXPECT_EQ(rows, 70000);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(q_.RecNo(), 70000);
    EXPECT_EQ(q_.Fields(0).AsInteger(), 70000);  // the last row stays current at the end
    EXPECT_THROW(q_.First(), EDatabaseError);
    // Going back to the first row or to any record number is refused.
    EXPECT_THROW(q_.SetRecNo(5), EDatabaseError);
    // Opened again it starts over; an empty result is at its end at once.
    q_.Close();
    q_.Open();
    EXPECT_EQ(q_.Fields(1).AsString(), "Расход №1");
    q_.Close();
    q_.ParamByName("from").SetAsInteger(70000);
    q_.Open();
    EXPECT_TRUE(q_.Eof());
    EXPECT_EQ(q_.RecordCount(), 0);
    // With from=70000 no row matches: the query is at Eof at once, holds no rows, and a field
    // reads as empty text.
    EXPECT_EQ(q_.Fields(0).AsString(), "");
}

TEST_F(QueryTest, ReadSnapshotKeepsEveryQueryOnOneStateOfTheDatabase) {
    db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (1,'Шкаф')");
    auto count = [&] { return db_.Scalar("SELECT count(*) FROM STORAGE"); };
    auto otherWriter = [&](const std::string& name) {
        // The insert runs on its own thread, and join waits until it has committed.
        std::thread([&] { db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (2,'" + name + "')"); }).join();
    };
    {
        // While the snapshot lives, reads on this thread see the database as it was when the
        // snapshot began.
        db::ReadSnapshot snapshot(db_.Alias());
        EXPECT_EQ(count(), "1");
        otherWriter("Сейф");  // a commit from another connection while the page is being written
        EXPECT_EQ(count(), "1");
        EXPECT_EQ(db_.Scalar("SELECT group_concat(S_name) FROM STORAGE"), "Шкаф");
        {
            db::ReadSnapshot inner(db_.Alias());  // within a transaction, that transaction serves
            EXPECT_EQ(count(), "1");
        }
        EXPECT_EQ(count(), "1");
    }
    // Once the snapshot ends, the row written by the other thread is visible.
    EXPECT_EQ(count(), "2");
    // A write transaction of the thread serves as the snapshot and is left to its owner.
    db::Database database(db_.Alias());
    database.StartTransaction();
    {
        db::ReadSnapshot snapshot(db_.Alias());
        // With a write transaction already open, the snapshot uses it, so this insert happens
        // inside that transaction.
        db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (3,'Полка')");
    }
    EXPECT_TRUE(database.InTransaction());
    // The snapshot's end left the transaction open; rolling it back removes row 3, so the count is
    // 2 again.
    database.Rollback();
    EXPECT_EQ(count(), "2");
}

}  // namespace
