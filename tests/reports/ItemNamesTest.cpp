/*
 * Checks reports::ItemNames::Of, a snapshot of REACTIV names per alias, rule and detail flag,
 * against a query per code, and tests when the snapshot is shared and when it is read again. Of
 * must return the same snapshot while only the program's own movements commit, whether they are
 * stored through StoreMovement or written with a db::QuietWrite wrapped around the commit. Any
 * other commit must be seen on the next read: from the SQL console, another connection or process,
 * a trigger, the table editor, or the alias pointing to another file. Older snapshots keep their
 * names, and readers on many threads never see a version mixed or going back.
 */
#include "reports/ItemNames.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/CatalogueTables.h"
#include "platform/db/Database.h"
#include "platform/db/LatestReader.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "support/CatalogueDb.h"
#include "support/ChildProcess.h"

namespace {

using reports::ItemNames;
using reports::ItemText;
using reports::SharedCode;

using catalogue::ItemRule;

// The ends of the code range, used as probes beside each code, to reach codes at the limits of
// int64_t.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// What a lookup per code finds: the first or the last REACTIV row of that code in record order.
struct Expected {
    std::string name;
    std::string comment;
    bool isEquipment = false;
};

// The reference: rows of the code in rowid order, taking the first or the last as the rule says.
// No row gives empty texts and false. Without details only the name is kept, so ItemNames must
// then give an empty comment and false too.
Expected BruteForce(const std::string& alias, int64_t code, SharedCode rule, bool withDetails) {
    db::Query q;
    q.SetDatabaseName(alias);
    q.SQL.Add("SELECT R_name,R_comment,is_equipment FROM REACTIV WHERE R_code=:code ORDER BY rowid");
    q.ParamByName("code").SetAsLargeInt(code);
    q.Open();
    if (q.IsEmpty()) return {};
    rule == SharedCode::FirstRow ? q.First() : q.Last();
    if (!withDetails) return {q.Fields(0).AsString(), "", false};
    return {q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsBoolean()};
}

class ItemNamesTest : public testing::Test {
protected:
    // The program's triggers refuse codes that are not integers; a user's database may hold them.
    ItemNamesTest() { catalogue.Exec("DROP TRIGGER REACTIV_insert"); }

    // Every code of the rows, its neighbours and the far ends, under both rules, with and without details.
    void ExpectAsBruteForce(const std::vector<int64_t>& probes) {
        // Builds a fresh snapshot for each of the four pairings of rule and detail flag.
        for (const SharedCode rule : {SharedCode::FirstRow, SharedCode::LastRow}) {
            for (const bool details : {false, true}) {
                const auto names = ItemNames::Of(catalogue.Alias(), rule, details);
                // Probes beyond the rows: 0, ±1 and both ends, plus each given code and its
                // neighbours.
                std::set<int64_t> codes = {0, -1, 1, kMin, kMax, kMin + 1, kMax - 1};
                for (const int64_t code : probes) {
                    codes.insert(code);
                    // The guards keep code - 1 and code + 1 from overflowing at the ends of the
                    // range.
                    if (code > kMin) codes.insert(code - 1);
                    if (code < kMax) codes.insert(code + 1);
                }
                for (const int64_t code : codes) {
                    const ItemText found = names->Find(code);
                    const Expected expected = BruteForce(catalogue.Alias(), code, rule, details);
                    const std::string where = "code " + std::to_string(code) +
                                              (rule == SharedCode::FirstRow ? ", first row" : ", last row") +
                                              (details ? ", with details" : "");
                    EXPECT_EQ(found.name, expected.name) << where;
                    EXPECT_EQ(found.comment, expected.comment) << where;
                    EXPECT_EQ(found.isEquipment, expected.isEquipment) << where;
                }
            }
        }
    }

    // Built before the constructor's body runs, so dropping the trigger there acts on this
    // database.
    CatalogueDb catalogue;
};

TEST_F(ItemNamesTest, FindsWhatALookupPerCodeFinds) {
    const struct {
        const char* what;
        const char* rows;  // (R_code, R_name, R_comment, is_equipment)
        std::vector<int64_t> codes;
    } cases[] = {
        {"no items", "", {}},
        {"dense codes with gaps and shared codes",
         "(3,'три','к3',0),(1,'один','к1',1),(2,'два-а','к2а',0),(5,'пять','',1),(2,'два-б','к2б',1),(2,'два-в',NULL,0)",
         {1, 2, 3, 4, 5}},
        {"code 0, negative codes and a NULL code", "(0,'ноль','к0',1),(NULL,'без кода','кн',1),(-2,'минус два','',0)",
         {0, -2}},
        {"codes that are not integers", "('abc','буквы','',1),(5.5,'дробь','',1),('12','текст-число','к12',1)",
         {5, 6, 12}},
        {"sparse codes over the whole range",
         "(-9223372036854775808,'самый малый','',1),(9223372036854775807,'самый большой','к',0),"
         "(1000000,'миллион','',1),(7,'семь','',0),(7,'семь-б','',1)",
         {kMin, kMax, 1000000, 7}},
        {"empty and missing texts", "(4,'','',1),(6,NULL,NULL,NULL),(4,'четыре <б> & \"в\"','',0)", {4, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        catalogue.Exec("DELETE FROM REACTIV");
        // The "no items" case inserts nothing, since a VALUES clause with no rows is not valid
        // SQL.
        if (*c.rows) catalogue.Exec(std::string("INSERT INTO REACTIV (R_code,R_name,R_comment,is_equipment) VALUES ") + c.rows);
        ExpectAsBruteForce(c.codes);
    }
}

TEST_F(ItemNamesTest, SharedUntilTheCatalogueChangesThenReadAgain) {
    catalogue.Exec("INSERT INTO REACTIV (R_code,R_name) VALUES (1,'старое'),(2,'второе')");
    const auto first = ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false);
    // The same pointer comes back: nothing was committed between the two reads.
    EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false), first) << "read again without a change";
    // Aliases that differ only in letter case share one snapshot.
    EXPECT_EQ(ItemNames::Of("test", SharedCode::LastRow, false), first) << "the alias in another case";

    catalogue.Exec("UPDATE REACTIV SET R_name='новое' WHERE R_code=1");
    const auto second = ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false);
    EXPECT_EQ(second->Find(1).name, "новое");
    // The first snapshot is still held and still names code 1 "старое", while the new read sees
    // "новое".
    EXPECT_EQ(first->Find(1).name, "старое") << "a page that holds the older names keeps them";

    // A copy made before the next change, then named by the alias: another file, read anew.
    const std::string other = catalogue.Folder().file("other.sqlite");
    // The copy is taken before code 2 is renamed, so other.sqlite still holds "второе".
    catalogue.Exec("VACUUM INTO '" + other + "'");
    catalogue.Exec("UPDATE REACTIV SET R_name='в другом файле' WHERE R_code=2");
    EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false)->Find(2).name, "в другом файле");
    os::WriteFileAtomic(catalogue.Folder().file("velmor.aliases"), catalogue.Alias() + "=other.sqlite\n");
    // After the aliases file sends the alias to the copy, Of reads that file and finds the name it
    // held.
    EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false)->Find(2).name, "второе");
}

// A stock movement stored as the web entry, the desktop entry or the test fill stores it.
void Move(const std::string& alias, ItemRule rule, int32_t code) {
    catalogue::Movement m;
    m.rule = rule;
    m.code = code;
    m.isInput = true;
    m.quantity = 10000;
    ASSERT_TRUE(catalogue::StoreMovement(alias, m)) << "item " << code;
}

// Runs a statement on a connection of another thread, as another part of the program would.
void OnAnotherConnection(const CatalogueDb& catalogue, const std::string& sql) {
    std::string error;
    // The thread has its own connection, and the join comes before `error` is read, so the capture
    // by reference holds.
    std::thread([&] {
        try {
            catalogue.Exec(sql);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }).join();
    EXPECT_EQ(error, "") << sql;
}

// Runs a statement in another process, on a connection of its own, as another program would.
void InAnotherProcess(const CatalogueDb& catalogue, const std::string& sql) {
    const std::string path = catalogue.Folder().file("catalogue.sqlite");
    // The child opens the catalogue file straight through SQLite and exits 0 only when open, busy
    // timeout and statement all succeed; the 10-second timeout lets it wait out a lock held here.
    EXPECT_EQ(RunInChild([&] {
                  sqlite3* db = nullptr;
                  const bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                                  sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
                                  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
                  sqlite3_close(db);
                  return ok ? 0 : 1;
              }),
              0)
        << sql;
}

// The rules store a movement in different ways, but none of them may make Of read again: the
// pointers must stay equal.
TEST_F(ItemNamesTest, KeptAcrossTheProgramsMovements) {
    catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_comment,is_equipment,R_current_quant) "
                   "VALUES (1,'one','c1',0,5),(2,'two','c2',1,5)");
    const auto names = ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false);
    const auto details = ItemNames::Of(catalogue.Alias(), SharedCode::FirstRow, true);
    for (const ItemRule rule : {ItemRule::CodeFirstRow, ItemRule::CodeAndKindLastRow, ItemRule::CodeLastRow}) {
        Move(catalogue.Alias(), rule, 1);
        EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false), names) << "rule " << int(rule);
        EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::FirstRow, true), details) << "rule " << int(rule);
    }
    // Stored on another thread's connection while a page reads.
    std::thread([&] { Move(catalogue.Alias(), ItemRule::CodeFirstRow, 2); }).join();
    // A movement stored on another thread still leaves the snapshot shared.
    EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false), names);
    // Four movements in all: three from the loop and one from the thread.
    EXPECT_EQ(catalogue.Scalar("SELECT count(*) FROM BALANSE"), "4");
}

// After names were read and a movement kept them, any other commit shows on the next read: whoever made
// it, and whatever it changed of the items.
TEST_F(ItemNamesTest, EveryOtherCommitShowsOnTheNextRead) {
    // Each writer is paired with each change, 3 × 7 cases. Each case resets REACTIV, reads names,
    // stores a movement that keeps them, makes the change, then reads again.
    const CatalogueDb& db = catalogue;
    // Keeps this thread's connection open, so the console's statements run where the movements ran.
    const db::Database held(catalogue.Alias());
    const struct {
        const char* who;
        std::function<void(const std::string& sql)> run;
    } writers[] = {
        {"the SQL console, on the connection that stored the movement", [&](const std::string& sql) { db.Exec(sql); }},
        {"another connection", [&](const std::string& sql) { OnAnotherConnection(db, sql); }},
        {"another process", [&](const std::string& sql) { InAnotherProcess(db, sql); }},
    };
    const struct {
        const char* what;
        const char* sql;
        int64_t code;
        Expected after;  // under the first-row rule, with details
    } changes[] = {
        {"a rename", "UPDATE REACTIV SET R_name='renamed' WHERE R_code=1", 1, {"renamed", "c1", false}},
        {"a comment", "UPDATE REACTIV SET R_comment='new note' WHERE R_code=1", 1, {"one", "new note", false}},
        {"a kind", "UPDATE REACTIV SET is_equipment=1 WHERE R_code=1", 1, {"one", "c1", true}},
        {"a code", "UPDATE REACTIV SET R_code=3 WHERE R_code=2", 3, {"two", "c2", true}},
        {"an item added", "INSERT INTO REACTIV (R_code,R_name,R_comment,is_equipment) VALUES (4,'four','c4',1)", 4,
         {"four", "c4", true}},
        {"an item removed", "DELETE FROM REACTIV WHERE R_code=2", 2, {}},
        {"a row added ahead of the code's first", "INSERT INTO REACTIV (rowid,R_code,R_name) VALUES (-1,1,'ahead')", 1,
         {"ahead", "", false}},
    };
    for (const auto& writer : writers) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(change.what) + " by " + writer.who);
            catalogue.Exec("DELETE FROM REACTIV");
            catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_comment,is_equipment,R_current_quant) "
                           "VALUES (1,'one','c1',0,5),(2,'two','c2',1,5)");
            // The snapshot is read and held before the movement, so the movement has names to keep
            // and the change must outdate them.
            const auto before = ItemNames::Of(catalogue.Alias(), SharedCode::FirstRow, true);
            Move(catalogue.Alias(), ItemRule::CodeFirstRow, 1);
            // By this point the movement's commit has been counted as quiet, so only the change
            // itself can bring a new read.
            writer.run(change.sql);
            // Under the first-row rule, the row with rowid -1 comes ahead of code 1's first row
            // and must win.
            const ItemText found = ItemNames::Of(catalogue.Alias(), SharedCode::FirstRow, true)->Find(change.code);
            EXPECT_EQ(found.name, change.after.name);
            EXPECT_EQ(found.comment, change.after.comment);
            EXPECT_EQ(found.isEquipment, change.after.isEquipment);
        }
    }
}

TEST_F(ItemNamesTest, ARenameInTheTableEditorShowsOnTheNextRead) {
    catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant) VALUES (1,'one',5)");
    db::Table grid;
    grid.SetDatabaseName(catalogue.Alias());
    // The editor opens REACTIV under the name "REACTIV.DB".
    grid.SetTableName("REACTIV.DB");
    grid.Open();
    EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false)->Find(1).name, "one");
    Move(catalogue.Alias(), ItemRule::CodeFirstRow, 1);
    grid.Edit();
    grid.FieldByName("R_name").SetAsString("edited");
    grid.Post();
    // The edit was posted after the movement kept the names, yet the next read must show it.
    EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false)->Find(1).name, "edited");
}

// A movement's commit counts as quiet only when nothing else was committed around it, and only when it
// changed nothing but what its statements changed.
TEST_F(ItemNamesTest, AMovementAmongOtherCommitsKeepsNoOldName) {
    // Each case either commits a rename before the movement or slips one in between the movement's
    // commit and the quiet account, or renames through a trigger; every one must end with
    // "renamed".
    const CatalogueDb& db = catalogue;
    const struct {
        const char* when;
        std::function<void()> before;   // after the names were read, before the movement
        std::function<void()> between;  // after the movement's commit, before it is accounted for
    } cases[] = {
        {"a rename by another process before the movement",
         [&] { InAnotherProcess(db, "UPDATE REACTIV SET R_name='renamed' WHERE R_code=1"); }, [] {}},
        {"a rename on another connection before the movement",
         [&] { OnAnotherConnection(db, "UPDATE REACTIV SET R_name='renamed' WHERE R_code=1"); }, [] {}},
        {"a rename by another process between the movement's commit and its account", [] {},
         [&] { InAnotherProcess(db, "UPDATE REACTIV SET R_name='renamed' WHERE R_code=1"); }},
        {"a rename on another connection between the movement's commit and its account", [] {},
         [&] { OnAnotherConnection(db, "UPDATE REACTIV SET R_name='renamed' WHERE R_code=1"); }},
        {"a trigger that renames with the movement",
         [&] {
             // The trigger fires on the movement's own UPDATE of R_current_quant, so the rename
             // rides in the same commit as the movement.
             db.Exec("CREATE TRIGGER rename_on_move AFTER UPDATE OF R_current_quant ON REACTIV "
                     "BEGIN UPDATE REACTIV SET R_name='renamed' WHERE rowid=NEW.rowid; END");
             // The trigger's creation itself is a commit: read the names past it.
             EXPECT_EQ(ItemNames::Of(db.Alias(), SharedCode::LastRow, false)->Find(1).name, "one");
         },
         [] {}},
    };
    // Each case drops any trigger, resets code 1 to "one" and reads names, so every case starts
    // from the same snapshot.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        catalogue.Exec("DROP TRIGGER IF EXISTS rename_on_move");
        catalogue.Exec("DELETE FROM REACTIV");
        catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant) VALUES (1,'one',5)");
        EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false)->Find(1).name, "one");
        c.before();
        // A movement as StoreMovement writes it, with room between its commit and its account.
        db::Database database(catalogue.Alias());
        // Mirrors StoreMovement: transaction, QuietWrite, the update, commit, then the account of
        // the rows written.
        database.StartTransaction();
        db::QuietWrite quiet(catalogue.Alias());
        db::Query write;
        write.SetDatabaseName(catalogue.Alias());
        write.SQL.Add("UPDATE REACTIV SET R_current_quant=R_current_quant+1 WHERE R_code=1");
        write.ExecSQL();
        database.Commit();
        c.between();
        // Committed gets the count of rows the statement changed; a rename made around the commit
        // must still prevent the old snapshot from being kept.
        quiet.Committed(write.RowsAffected());
        EXPECT_EQ(ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false)->Find(1).name, "renamed");
    }
}

// Movements on one thread and renames on another: each rename shows on the first read after it.
TEST_F(ItemNamesTest, RenamesAmongMovementsShowAtOnce) {
    // Code 2 takes the movements and code 1 the renames, so the movements never touch the renamed
    // row.
    catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant) VALUES (1,'0',5),(2,'x',5)");
    // Tells the mover to stop. The 100000 cap also ends it should the renames fail early.
    std::atomic<bool> renaming = true;
    std::thread mover([&] {
        for (int n = 0; renaming && n < 100000; ++n) Move(catalogue.Alias(), ItemRule::CodeFirstRow, 2);
    });
    std::string fault;
    // Up to 200 renames, stopping at the first one not seen at once.
    for (int v = 1; v <= 200 && fault.empty(); ++v) {
        const std::string name = std::to_string(v);
        OnAnotherConnection(catalogue, "UPDATE REACTIV SET R_name='" + name + "' WHERE R_code=1");
        // The rename is committed on another connection while movements of code 2 keep committing;
        // the next read must already show it.
        const std::string_view seen = ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false)->Find(1).name;
        if (seen != name) fault = "renamed to " + name + ", read " + std::string(seen);
    }
    renaming = false;
    mover.join();
    EXPECT_EQ(fault, "");
}

// Readers on many threads while a writer renames every item at once: each reader sees one version whole,
// never an older one after a newer, and the last version at the end.
TEST_F(ItemNamesTest, ConcurrentReadersSeeOneVersionWholeAndNeverGoBack) {
    // 2000 items renamed together 20 times. Each version names code n "v:n", so one name tells its
    // version.
    constexpr int kItems = 2000;
    constexpr int kVersions = 20;
    catalogue.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(kItems) +
                   ") INSERT INTO REACTIV (R_code,R_name) SELECT i, '0:'||i FROM n");
    std::atomic<bool> writing = true;
    std::vector<std::string> faults(8);
    std::vector<std::thread> readers;
    for (size_t r = 0; r < faults.size(); ++r) {
        // Each reader writes only its own slot of `faults`, so the readers need no lock between
        // them.
        readers.emplace_back([&, r] {
            int seen = 0;
            bool last = false;
            while (!last) {
                // `last` is taken before the read, so the final pass starts after `writing` went
                // false and must see the final version.
                last = !writing;
                const auto names = ItemNames::Of(catalogue.Alias(), SharedCode::LastRow, false);
                const std::string_view one = names->Find(1).name;
                int version = -1;
                std::from_chars(one.data(), one.data() + one.size(), version);
                // from_chars stops at ':' and leaves the version number; a drop below the last
                // seen version is a fault.
                if (version < seen) faults[r] = "went back from " + std::to_string(seen) + " to " + std::to_string(version);
                seen = version;
                // Every code must carry the version of code 1: one snapshot is never part old and
                // part new.
                for (int code = 1; code <= kItems; ++code)
                    if (names->Find(code).name != std::to_string(version) + ":" + std::to_string(code))
                        faults[r] = "version " + std::to_string(version) + " mixed at code " + std::to_string(code);
            }
            // The pass started after the writer ended must have seen version 20.
            if (seen != kVersions) faults[r] += " ended on version " + std::to_string(seen);
        });
    }
    for (int v = 1; v <= kVersions; ++v)
        catalogue.Exec("UPDATE REACTIV SET R_name='" + std::to_string(v) + ":'||R_code");
    // Cleared only after all 20 updates, so each reader's last pass starts after the final commit.
    writing = false;
    for (std::thread& t : readers) t.join();
    for (const std::string& fault : faults) EXPECT_EQ(fault, "");
}

}  // namespace
