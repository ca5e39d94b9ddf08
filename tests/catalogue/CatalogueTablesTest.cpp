/*
 * Tests the catalogue helpers that write values into SQL text, and StoreMovement. StoreMovement
 * numbers a movement, picks an item row by its ItemRule, records the movement in BALANSE and
 * updates the stock in REACTIV. Quantities are fixed-point with four decimals, so 125000 means
 * 12.5. Stocks read back as strings use the regional separator, while the SQL forms always use
 * '.'; RegionalGuard restores the separator afterwards. The tests cover which row is changed, what
 * the returned record holds, overflow, missing items and failed steps storing nothing, numbering
 * under eight concurrent writers, and the contents of the default database.
 */
#include "catalogue/CatalogueTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "support/CatalogueDb.h"

namespace {

using catalogue::ItemRule;
using catalogue::Movement;

class RegionalGuard {
public:
    // Saves the global regional settings so that a changed decimal separator does not reach later
    // tests.
    RegionalGuard() : saved_(text::Regional()) {}
    ~RegionalGuard() { text::Regional() = saved_; }

private:
    text::FormatSettings saved_;
};

TEST(ValueForms, AsTheProgramWritesThemIntoStatements) {
    RegionalGuard guard;
    // Conditions are bare while values are quoted: IntCondition(12) gives 12, IntValue(-7) gives
    // '-7'.
    EXPECT_EQ(catalogue::IntCondition(12), "12");
    EXPECT_EQ(catalogue::IntValue(-7), "'-7'");
    EXPECT_EQ(catalogue::BoolCondition(false), "False");
    EXPECT_EQ(catalogue::BoolValue(true), "'True'");
    const text::TDateTime day = text::EncodeDateTime({2026, 12, 7, 15, 30, 0, 0});
    for (char separator : {',', '.'}) {
        text::Regional().DecimalSeparator = separator;
        // Units of 1/10000: 125000 gives 12.5 with trailing zeros dropped, -1 gives -0.0001, and
        // 12345678900 gives 1234567.89. The form is the same for both separators.
        EXPECT_EQ(catalogue::QuantValue(125000), "'12.5'");
        EXPECT_EQ(catalogue::QuantValue(0), "'0'");
        EXPECT_EQ(catalogue::QuantValue(-1), "'-0.0001'");
        EXPECT_EQ(catalogue::QuantValue(12345678900), "'1234567.89'");
    }
    // Day.month.year with the time of day dropped.
    EXPECT_EQ(catalogue::DateValue(day), "'07.12.2026'");
    // Lowercases Cyrillic and Latin letters alike, keeps the inner %, and wraps the text in %.
    EXPECT_EQ(catalogue::NameSearchPattern("ХЛОР%Na"), "%хлор%na%");
}

TEST(ValueForms, StatementsMadeWithThemStoreTypedValues) {
    // The random test fill's statements, with the regional decimal separator ",".
    RegionalGuard guard;
    // With ',' as the regional separator, the quoted '.' value must still be stored as the number
    // 12.5.
    text::Regional().DecimalSeparator = ',';
    CatalogueDb db;
    db.Exec("INSERT INTO BALANSE (R_code,BS_isinput,BS_ioquant,BS_date,BS_comment,BS_code) VALUES (" +
            catalogue::IntValue(5) + "," + catalogue::BoolValue(false) + "," + catalogue::QuantValue(125000) + "," +
            catalogue::DateValue(text::EncodeDateTime({2026, 12, 17, 10, 0, 0, 0})) + ",'Debug function result. Test count #1.'," +
            catalogue::IntValue(1) + ")");
    db::Query q;
    q.SetDatabaseName(db.Alias());
    q.SQL.Add("SELECT * FROM BALANSE WHERE BS_isinput=" + catalogue::BoolCondition(false) + " AND R_code=" +
              catalogue::IntCondition(5));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("BS_ioquant").AsCurrency(), 125000);
    // Read back as a string, the value follows the regional separator.
    EXPECT_EQ(q.FieldByName("BS_ioquant").AsString(), "12,5");
    // DateValue dropped the 10:00 time, so midnight is stored.
    EXPECT_EQ(q.FieldByName("BS_date").AsDateTime(), text::EncodeDateTime({2026, 12, 17, 0, 0, 0, 0}));
    // SQLite holds the date as text, the boolean as an integer and the quantity as a real.
    EXPECT_EQ(db.Scalar("SELECT BS_date||typeof(BS_isinput)||typeof(BS_ioquant) FROM BALANSE"),
              "2026-12-17 00:00:00integerreal");
}

// Rows 1..4 of REACTIV: code 7 reagent (10 g), code 7 equipment (5 pcs), code 8 reagent, code 7 reagent (20 g).
class MovementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Record positions follow insertion order, which Stocks relies on.
        db_.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant,is_equipment) VALUES "
                 "(7,'Первый',10,'False'),(7,'Прибор',5,'True'),(8,'Другой',100,'False'),(7,'Последний',20,'False')");
    }
    // Reads R_current_quant of each row by record position, in regional form, for example "22,5".
    std::vector<std::string> Stocks() {
        db::Table t;
        t.SetDatabaseName(db_.Alias());
        t.SetTableName(catalogue::REACTIV_DB);
        t.Open();
        std::vector<std::string> stocks;
        for (int n = 1; n <= t.RecordCount(); ++n) {
            t.SetRecNo(n);
            stocks.push_back(t.FieldByName(catalogue::field::R_current_quant).AsString());
        }
        return stocks;
    }
    // Builds a movement for code 7 dated at midnight; each test sets the rule, direction and
    // quantity.
    Movement Make(ItemRule rule, std::optional<bool> input, int64_t quant) {
        Movement m;
        m.rule = rule;
        m.code = 7;
        m.isInput = input;
        m.quantity = quant;
        m.date = text::EncodeDateTime({2026, 12, 17, 0, 0, 0, 0});
        return m;
    }

    CatalogueDb db_;
};

// Code 7 reagents are rows 1 and 4, so the last one is row 4: its 20 (200000) plus 2.5 gives 22.5.
// The equipment outgoing movement of 15 then changes only row 2, from 5 to -10. BALANSE keeps the
// time of day given in the movement.
TEST_F(MovementTest, DesktopEntryChangesTheLastRowOfCodeAndKind) {
    Movement m = Make(ItemRule::CodeAndKindLastRow, true, 25000);
    m.date = text::EncodeDateTime({2026, 12, 17, 14, 5, 30, 0});
    m.comment = "Поставка";
    auto stored = catalogue::StoreMovement(db_.Alias(), m);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->number, 1);
    EXPECT_EQ(stored->name, "Последний");
    EXPECT_EQ(stored->oldStock, 200000);
    EXPECT_EQ(stored->newStock, 225000);
    EXPECT_EQ(Stocks(), (std::vector<std::string>{"10", "5", "100", "22,5"}));
    m.isEquipment = true;
    m.isInput = false;
    m.quantity = 150000;  // more than there is: no check stops it
    stored = catalogue::StoreMovement(db_.Alias(), m);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->number, 2);
    EXPECT_EQ(Stocks(), (std::vector<std::string>{"10", "-10", "100", "22,5"}));
    EXPECT_EQ(db_.Scalar("SELECT group_concat(BS_code||'/'||R_code||'/'||BS_isinput||'/'||BS_ioquant||'/'||BS_date||'/'||BS_comment, ';') FROM BALANSE"),
              "1/7/1/2.5/2026-12-17 14:05:30/Поставка;2/7/0/15.0/2026-12-17 14:05:30/Поставка");
}

// Row 1 supplies the name and the old stock 10. Its 10 minus 2 gives 8, which is written into all
// three code-7 rows, including the equipment row 2.
TEST_F(MovementTest, WebEntryTakesTheFirstRowAndWritesEveryRowOfTheCode) {
    auto stored = catalogue::StoreMovement(db_.Alias(), Make(ItemRule::CodeFirstRow, false, 20000));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Первый");
    EXPECT_EQ(Stocks(), (std::vector<std::string>{"8", "8", "100", "8"}));
    EXPECT_EQ(db_.Scalar("SELECT BS_date||'' FROM BALANSE"), "2026-12-17 00:00:00");
}

TEST_F(MovementTest, TestFillTakesTheLastRowAndChoosesTheDirectionByTheStock) {
    // Stock 20, quantity 7: outgoing, 13 left; then stock 13, quantity 20: incoming, 33.
    auto stored = catalogue::StoreMovement(db_.Alias(), Make(ItemRule::CodeLastRow, std::nullopt, 70000));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->isInput);
    EXPECT_EQ(Stocks(), (std::vector<std::string>{"13", "13", "100", "13"}));
    stored = catalogue::StoreMovement(db_.Alias(), Make(ItemRule::CodeLastRow, std::nullopt, 200000));
    EXPECT_TRUE(stored->isInput);
    EXPECT_EQ(stored->newStock, 330000);
    // Equal quantity and stock: outgoing, down to 0.
    stored = catalogue::StoreMovement(db_.Alias(), Make(ItemRule::CodeLastRow, std::nullopt, 330000));
    EXPECT_FALSE(stored->isInput);
    EXPECT_EQ(stored->newStock, 0);
}

TEST_F(MovementTest, AStockBeyondTheFixedPointRangeIsRefusedAndNothingIsStored) {
    // The stock 922337203685477 is 9223372036854770000 in units, just under INT64_MAX. Adding 1
    // (10000), taking out -1, or taking out INT64_MIN each goes past the range and throws.
    db_.Exec("UPDATE REACTIV SET R_current_quant=922337203685477");
    for (const auto& [input, quant] : {std::pair{true, int64_t{10000}}, {false, -int64_t{10000}}, {false, INT64_MIN}}) {
        try {
            catalogue::StoreMovement(db_.Alias(), Make(ItemRule::CodeFirstRow, input, quant));
            FAIL() << quant;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Floating point overflow");
        }
    }
    EXPECT_EQ(db_.Scalar("SELECT count(*) FROM BALANSE"), "0");
    EXPECT_EQ(Stocks(), (std::vector<std::string>(4, "922337203685477")));
}

TEST_F(MovementTest, NumberIsTheRowCountPlusOneAndAMissingItemStoresNothing) {
    // Two rows are left, numbered 1 and 40. The next number is the count plus one, 3, not the
    // largest plus one.
    db_.Exec("INSERT INTO BALANSE (BS_code) VALUES (1),(2),(40)");
    db_.Exec("DELETE FROM BALANSE WHERE BS_code=2");
    auto stored = catalogue::StoreMovement(db_.Alias(), Make(ItemRule::CodeFirstRow, true, 10000));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->number, 3);  // numbers can repeat after deletions; nothing enforces uniqueness
    Movement missing = Make(ItemRule::CodeAndKindLastRow, true, 10000);
    missing.code = 8;
    missing.isEquipment = true;  // code 8 exists, but not as equipment
    EXPECT_FALSE(catalogue::StoreMovement(db_.Alias(), missing));
    missing.rule = ItemRule::CodeFirstRow;
    missing.code = 9;
    EXPECT_FALSE(catalogue::StoreMovement(db_.Alias(), missing));
    // The two earlier rows and the one stored above; the missing items added nothing.
    EXPECT_EQ(db_.Scalar("SELECT count(*) FROM BALANSE"), "3");
}

TEST_F(MovementTest, AFailedStepLeavesNeitherMovementNorStockChange) {
    // The trigger makes the stock update fail, and the movement row does not remain either, so
    // both writes are undone together.
    db_.Exec("CREATE TRIGGER refuse AFTER UPDATE OF R_current_quant ON REACTIV BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(catalogue::StoreMovement(db_.Alias(), Make(ItemRule::CodeFirstRow, true, 10000)), EDatabaseError);
    EXPECT_EQ(db_.Scalar("SELECT count(*) FROM BALANSE"), "0");
    EXPECT_EQ(Stocks(), (std::vector<std::string>{"10", "5", "100", "20"}));
}

// Eight threads each store 200 movements alternating between codes 1 and 2, every third one
// outgoing, while a reader walks BALANSE. The 1600 rows must carry numbers 1 to 1600 with none
// repeated, and each stock must equal the sum of its movements. Both checks fail if numbering or
// the stock update interleave between writers.
TEST(MovementConcurrency, EightWritersAndAReaderLoseNothing) {
    CatalogueDb db;
    db.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant,is_equipment) VALUES (1,'Спирт',0,0),(2,'Ацетон',0,0)");
    constexpr int kThreads = 8, kEach = 200;
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0}, reads{0};
    // One message slot per writer plus the last slot for the reader; they are checked on the main
    // thread after the joins.
    std::vector<std::string> errors(kThreads + 1);
    // The reader walks the movements as a window would while the writers append.
    std::thread reader([&] {
        try {
            db::Table moves;
            moves.SetDatabaseName(db.Alias());
            moves.SetTableName(catalogue::BALANSE_DB);
            moves.Open();
            while (writing) {
                const int count = moves.RecordCount();
                moves.SetRecNo(count);
                // A last record whose number is below 1 counts as a failure.
                if (count > 0 && moves.FieldByName("BS_code").AsInteger() < 1) ++failures;
                ++reads;
            }
        } catch (const Exception& e) {
            errors[kThreads] = e.Message();
            ++failures;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            try {
                for (int k = 0; k < kEach; ++k) {
                    Movement m;
                    m.rule = ItemRule::CodeFirstRow;
                    m.code = 1 + (t + k) % 2;
                    m.isInput = k % 3 != 0;
                    m.quantity = 10000 * (1 + t);
                    m.date = text::EncodeDateTime({2026, 12, 17, 0, 0, 0, 0});
                    if (!catalogue::StoreMovement(db.Alias(), m)) ++failures;
                }
            } catch (const Exception& e) {
                errors[static_cast<size_t>(t)] = e.Message();
                ++failures;
            }
        });
    for (auto& w : writers) w.join();
    // The reader stops only after every writer has finished, so it overlaps the whole write phase.
    writing = false;
    reader.join();
    for (const std::string& e : errors) EXPECT_EQ(e, "");
    EXPECT_EQ(failures, 0);
    EXPECT_GT(reads, 0);

    db::Query q;
    q.SetDatabaseName(db.Alias());
    q.SQL.Add("SELECT BS_code FROM BALANSE ORDER BY BS_code");
    q.Open();
    ASSERT_EQ(q.RecordCount(), kThreads * kEach);
    std::set<int> numbers;
    for (q.First(); !q.Eof(); q.Next()) numbers.insert(q.Fields(0).AsInteger());
    // A set as large as the row count means no number repeats, and with smallest 1 and largest
    // 1600 the numbers are exactly 1 to 1600.
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), kThreads * kEach);
    // Every stock equals the sum of its item's movements.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM REACTIV WHERE R_current_quant <> (SELECT total(CASE WHEN BS_isinput "
                        "THEN BS_ioquant ELSE -BS_ioquant END) FROM BALANSE WHERE BALANSE.R_code = REACTIV.R_code)"),
              "0");
}

TEST(DefaultDatabase, HoldsAConsistentSampleCatalogue) {
    CatalogueDb db(CatalogueDb::DefaultDatabase);
    EXPECT_GE(std::stoi(db.Scalar("SELECT count(*) FROM REACTIV WHERE is_equipment=False AND R_formul<>''")), 40);
    EXPECT_GE(std::stoi(db.Scalar("SELECT count(*) FROM REACTIV WHERE is_equipment=True")), 10);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM REACTIV WHERE R_current_quant < 0 OR R_year_quant <= 0"), "0");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM BALANSE WHERE R_code NOT IN (SELECT R_code FROM REACTIV)"), "0");
    // Numbers are distinct and the largest equals the count, so none is missing or repeated.
    EXPECT_EQ(db.Scalar("SELECT count(DISTINCT BS_code) = count(*) AND max(BS_code) = count(*) FROM BALANSE"), "1");
    EXPECT_EQ(db.Scalar("SELECT julianday(max(BS_date)) - julianday(min(BS_date)) > 300 FROM BALANSE"), "1");
    // Record position equals number in both reference tables; row 16 is the no-item picture.
    for (const char* file : {catalogue::WARNCLASS_DB, catalogue::STORAGE_DB}) {
        db::Table t;
        t.SetDatabaseName(db.Alias());
        t.SetTableName(file);
        t.Open();
        // Comparing pointers works because file is taken from the same two constants.
        EXPECT_EQ(t.RecordCount(), file == catalogue::WARNCLASS_DB ? 16 : 10);
        for (int n = 1; n <= t.RecordCount(); ++n) {
            t.SetRecNo(n);
            EXPECT_EQ(t.Fields(0).AsInteger(), n) << file;
            if (file == catalogue::WARNCLASS_DB) {
                const std::string bmp = t.FieldByName(catalogue::field::W_ico).AsBytes();
                // 54 bytes is the BMP file and info header size; the width starts at offset 18.
                ASSERT_GT(bmp.size(), 54u);
                EXPECT_EQ(bmp.substr(0, 2), "BM");
                EXPECT_EQ(static_cast<unsigned char>(bmp[18]), 48u);  // width
            }
        }
    }
    EXPECT_EQ(db.Scalar("SELECT W_text FROM WARNCLASS WHERE R_class=16"), "Предмет не найден");
    // The installed alias file names the default database.
    std::string aliases;
    ASSERT_TRUE(os::ReadFile(std::string(VELMOR_BINARY_DIR) + "/db/velmor.aliases", aliases));
    EXPECT_EQ(aliases, "VELMOR=velmor.sqlite\n");
}

}  // namespace
