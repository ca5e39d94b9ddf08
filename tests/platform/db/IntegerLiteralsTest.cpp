/*
 * Checks the rewriter that turns plain integer literals in a condition into numbered parameters
 * and leaves every other token as written. The first test compares its output text and value list
 * with expected results, case by case. The second runs each rewritten condition, with its values
 * bound, against an in-memory SQLite table. It requires the same rows, or the same refusal, as the
 * condition left untouched.
 */
#include "platform/db/IntegerLiterals.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(IntegerLiteralsTest, PlainIntegersBecomeParametersAndEverythingElseStaysAsWritten) {
    struct Case {
        const char* condition;
        const char* text;
        std::vector<int64_t> values;
    };
    // Numbering starts at 2, the first index passed below. A minus sign stays in the text and only
    // the digits become a parameter, as in -?3 with value 2. One past INT64_MAX, numbers touching
    // letters, and any condition that already has parameters, a subquery or an unclosed quote are
    // left whole.
    const Case cases[] = {
        {"R_code=12 AND IFNULL(is_equipment,0)=False", "R_code=?2 AND IFNULL(is_equipment,?3)=False", {12, 0}},
        {"R_code IN (1,-2, 3)", "R_code IN (?2,-?3, ?4)", {1, 2, 3}},
        {"x=9223372036854775807", "x=?2", {INT64_MAX}},
        // digits inside names, quotes and comments
        {"R2=5 AND \"a 1\"=[b2] AND `c3`='4''5' AND y=X'06'", "R2=?2 AND \"a 1\"=[b2] AND `c3`='4''5' AND y=X'06'", {5}},
        {"x=7 -- 8\n/* 9 */ AND y=10", "x=?2 -- 8\n/* 9 */ AND y=?3", {7, 10}},
        // literals of other kinds
        {"x=1.5 OR x=.5 OR x=5. OR x=1e3 OR x=0x1F OR x=1_000", "x=1.5 OR x=.5 OR x=5. OR x=1e3 OR x=0x1F OR x=1_000", {}},
        {"x=1e-5 OR x=1E+5 OR x=.5e-3 OR x=5.E-1", "x=1e-5 OR x=1E+5 OR x=.5e-3 OR x=5.E-1", {}},
        {"x=1e+1-3 AND y=2e-2", "x=1e+1-?2 AND y=2e-2", {3}},
        {"x=1e-y", "x=1e-y", {}},
        {"x=9223372036854775808", "x=9223372036854775808", {}},
        {"x=12abc", "x=12abc", {}},
        // conditions kept whole
        {"x=(SELECT 1 FROM t ORDER BY 1)", "x=(SELECT 1 FROM t ORDER BY 1)", {}},
        {"CAST(x AS VARCHAR(10))='1' AND y=2", "CAST(x AS VARCHAR(10))='1' AND y=2", {}},
        {"x=? AND y=3", "x=? AND y=3", {}},
        {"x=:a AND y=3", "x=:a AND y=3", {}},
        {"x=$a AND y=3", "x=$a AND y=3", {}},
        {"x='unclosed 4", "x='unclosed 4", {}},
    };
    for (const Case& c : cases) {
        // The second argument is the number given to the first parameter handed out.
        const db::IntegerLiterals got = db::ParameteriseIntegers(c.condition, 2);
        EXPECT_EQ(got.text, c.text) << c.condition;
        EXPECT_EQ(got.values, c.values) << c.condition;
    }
}

// The rows a condition finds in a table of numbers, or nothing when the engine refuses it.
std::optional<std::vector<int64_t>> Rows(sqlite3* db, const std::string& condition, const std::vector<int64_t>& values) {
    sqlite3_stmt* stmt = nullptr;
    // The condition is wrapped in parentheses and followed by a newline, so a trailing -- comment
    // in it cannot swallow the closing parenthesis or the ORDER BY.
    const std::string sql = "SELECT rowid FROM t WHERE (" + condition + "\n) ORDER BY rowid";
    // A statement the engine cannot prepare counts as a refusal and returns nullopt, so two
    // refused conditions compare equal.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return std::nullopt;
    // Bind indexes are one-based, so values[0] goes to ?1, matching the numbering the second test
    // starts at 1.
    for (size_t k = 0; k < values.size(); ++k) sqlite3_bind_int64(stmt, static_cast<int>(k) + 1, values[k]);
    std::vector<int64_t> rows;
    int rc = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    // A step that ends in an error instead of SQLITE_DONE is also a refusal.
    if (rc != SQLITE_DONE) return std::nullopt;
    return rows;
}

// Whatever the rewriter makes of a condition, the engine finds the same rows with it as with the
// condition as written, and refuses it where it refuses that.
TEST(IntegerLiteralsTest, TheEngineFindsTheSameRowsAsWithTheConditionAsWritten) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t(x, y);"
                           "INSERT INTO t VALUES (-3,1),(0,0),(0.00001,2),(0.0005,0.02),(0.5,7),(1,-1),(2,100000.0),"
                           "(7,0.5),(10,31),(31,10),(100000,0.0005),('1e-5',2),(NULL,3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const char* conditions[] = {
        "x=1e-5",    "x=1E+5",        "x=1e+5",          "x=.5e-3",      "x=5e-4",       "x=.5",
        "x=5.",      "x=5.e-1",       "x=1.e+1",         "x=1e+1-3",     "x=1e-1+7e-1",  "x>1e-5 AND x<1E+1",
        "x=-1e-0-2", "x IN (1e-5,2)", "y=2e-2 OR x=1e0", "x*1e+1=5",     "x=0x1F-0x1e",  "x=0X0A",
        "x=1e-y",    "x=1e",          "x=1.5e-",         "x=1ex",        "x='1e-5'",     "x=31 AND y=1e1",
        "x/5=2",     "x=10/2*1.4",    "x=-3 -- 1e-5",    "x BETWEEN 1 AND 1e+1 /* 2e-3 */",
    };
    for (const char* condition : conditions) {
        // Numbering starts at 1 here so the parameters line up with the binding in Rows.
        const db::IntegerLiterals shape = db::ParameteriseIntegers(condition, 1);
        EXPECT_EQ(Rows(db, shape.text, shape.values), Rows(db, condition, {})) << condition << " as " << shape.text;
    }
    sqlite3_close(db);
}

}  // namespace
