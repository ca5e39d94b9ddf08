// Times the database layer against the plain SQLite C API on a large catalogue: 10,000 items and
// 1,000,000 movements over two years. Both sides run the same SQL on connections set up alike. Prints the figures; run it from the build folder:
//   bench/db_bench
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "catalogue/CatalogueTables.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/Regional.h"

namespace {

// Fill makes item codes 1 to kItems and movement codes 1 to kMovements, and main's printouts
// repeat both counts.
constexpr int kItems = 10000;
constexpr int kMovements = 1000000;
// The first movement's date; Fill spreads all movements over the 730 days that follow it.
const text::TDateTime kFirstDay = text::EncodeDateTime({2025, 1, 1, 0, 0, 0, 0});

// The difference between two counter readings divided by 1e6; Time and the printouts report the
// result as milliseconds.
double Ms(uint64_t from, uint64_t to) { return static_cast<double>(to - from) / 1e6; }

// The best of several runs, in milliseconds.
double Time(int runs, const std::function<void()>& work) {
    // Any real run is shorter than this, so the first run always replaces it; with zero runs it is
    // returned unchanged.
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const uint64_t start = os::QueryPerformanceCounter();
        work();
        best = std::min(best, Ms(start, os::QueryPerformanceCounter()));
    }
    return best;
}

struct Figures {
    double min = 0, median = 0;
};

// Two ways of doing one job, run in pairs whose order alternates, so that a busy machine slows both
// alike; the min and the median of each side.
std::pair<Figures, Figures> Compare(int pairs, const std::function<void()>& layer, const std::function<void()>& plain) {
    std::vector<double> a, b;
    // Even pairs run the layer first and odd pairs run the plain side first; with 9 pairs the
    // layer leads five times and follows four times.
    for (int p = 0; p < pairs; ++p) {
        if (p % 2 == 0) {
            a.push_back(Time(1, layer));
            b.push_back(Time(1, plain));
        } else {
            b.push_back(Time(1, plain));
            a.push_back(Time(1, layer));
        }
    }
    // Takes the vector by value and sorts the copy; it needs at least one pair. With 9 times the
    // median is ms[4], the middle one; with an even count it is the upper of the two middle times.
    auto figures = [](std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        return Figures{ms.front(), ms[ms.size() / 2]};
    };
    return {figures(a), figures(b)};
}

// sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW, so both count as success along with
// SQLITE_OK; any other code prints the connection's message and ends the program with 1.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Fills the copied empty catalogue through the plain API in one transaction.
void Fill(const std::string& path) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db);
    // A single transaction around all the inserts, committed at the end, so the million rows are
    // not each committed on their own.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    static const char* names[] = {"Натрия хлорид", "Кислота серная", "Калия перманганат", "Спирт этиловый",
                                  "Хлороформ", "Меди сульфат", "Колба коническая", "Ацетон"};
    sqlite3_stmt* item = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO REACTIV (R_code,R_name,R_formul,R_comment,R_year_quant,R_current_quant,"
                             "is_equipment,R_class,S_code) VALUES (?,?,'X',?,1000,500,?,1,1)",
                             -1, &item, nullptr),
          db);
    for (int i = 1; i <= kItems; ++i) {
        const std::string name = text::ToUtf8(std::string(names[i % 8]) + " " + std::to_string(i));
        const std::string comment = text::ToUtf8("Партия " + std::to_string(i));
        sqlite3_bind_int(item, 1, i);
        sqlite3_bind_text(item, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(item, 3, comment.c_str(), -1, SQLITE_TRANSIENT);
        // Items whose i % 8 is 6 (6, 14, 22, ...) are marked as equipment, and they all carry
        // names[6].
        sqlite3_bind_int(item, 4, i % 8 == 6);
        Check(sqlite3_step(item), db);
        // Reset lets the statement be stepped again; the next row's binds overwrite every
        // parameter.
        sqlite3_reset(item);
    }
    sqlite3_finalize(item);
    sqlite3_stmt* move = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) "
                             "VALUES (?,?,?,?,?,?)",
                             -1, &move, nullptr),
          db);
    const std::string comment = text::ToUtf8("Расход на практикум");
    // A fixed seed, so every run builds the same catalogue; uint32_t arithmetic wraps modulo 2^32.
    uint32_t seed = 12345;
    for (int n = 1; n <= kMovements; ++n) {
        seed = seed * 1103515245 + 12345;
        // The dates are even steps through the two years: n = 1 falls on kFirstDay, and n =
        // 1,000,000 falls 729.99927 days after it.
        const text::TDateTime when = kFirstDay + (n - 1) * 730.0 / kMovements;
        char iso[32];
        const text::DateParts p = text::DecodeDateTime(when);
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
        sqlite3_bind_int(move, 1, n);
        // seed >> 8 has at most 24 bits, so it stays non-negative as an int, and the item code
        // falls from 1 to kItems.
        sqlite3_bind_int(move, 2, 1 + static_cast<int>(seed >> 8) % kItems);
        sqlite3_bind_int(move, 3, (seed >> 4) % 2);
        // The quantity is 0.0 to 99.9 in steps of 0.1.
        sqlite3_bind_double(move, 4, ((seed >> 12) % 1000) / 10.0);
        // iso is rewritten on every row, so SQLite must copy it; the shared comment outlives the
        // statement, so 499 can pass it as static.
        sqlite3_bind_text(move, 5, iso, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(move, 6, comment.c_str(), -1, SQLITE_STATIC);
        Check(sqlite3_step(move), db);
        sqlite3_reset(move);
    }
    sqlite3_finalize(move);
    // ANALYZE runs after the commit, so the planner has statistics for both timed sides.
    Check(sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

struct Sums {
    int64_t rows = 0, codes = 0, quant = 0;
    double dates = 0;
    size_t textBytes = 0;
};

// The same three lines that PeriodLayer adds, joined by \r\n.
const char* const kPeriodSql =
    "SELECT * FROM BALANSE\r\nWHERE (BS_date between :Data_start and :Data_end) AND (BS_isinput=False)\r\n"
    "ORDER BY BS_date\r\n";

// The consumption report's period query and its walk, through the layer.
Sums PeriodLayer(const std::string& alias, text::TDateTime start, text::TDateTime end) {
    db::Query q;
    q.SetDatabaseName(alias);
    q.SQL.Add("SELECT * FROM BALANSE");
    q.SQL.Add("WHERE (BS_date between :Data_start and :Data_end) AND (BS_isinput=False)");
    q.SQL.Add("ORDER BY BS_date");
    q.ParamByName("Data_start").SetAsDateTime(start);
    q.ParamByName("Data_end").SetAsDateTime(end);
    q.Open();
    Sums s;
    // The fields are looked up by name once, before the walk, so the loop times only the reads.
    db::Field& code = q.FieldByName("BS_code");
    db::Field& item = q.FieldByName("R_code");
    db::Field& quant = q.FieldByName("BS_ioquant");
    db::Field& date = q.FieldByName("BS_date");
    db::Field& comment = q.FieldByName("BS_comment");
    for (q.First(); !q.Eof(); q.Next()) {
        ++s.rows;
        s.codes += code.AsInteger() + item.AsInteger();
        s.quant += quant.AsCurrency();
        s.dates += date.AsDateTime();
        s.textBytes += comment.AsString().size();
    }
    return s;
}

// The date as stored, by position.
text::TDateTime IsoToDateTime(const char* s) {
    // Reads digits at fixed places in "YYYY-MM-DD HH:MM:SS" with no checks; for example,
    // "2025-07-01 14:00:00" gives {2025, 7, 1, 14, 0, 0, 0}.
    auto num = [s](int at, int n) {
        int v = 0;
        for (int k = at; k < at + n; ++k) v = v * 10 + (s[k] - '0');
        return v;
    };
    return text::EncodeDateTime({num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2), 0});
}

// The same through the plain C API. With convert, it delivers what the report needs, as the layer
// does: the date as TDateTime and the note in Windows-1251; without, it leaves both as stored.
Sums PeriodPlain(sqlite3* db, text::TDateTime start, text::TDateTime end, bool convert) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, kPeriodSql, -1, &st, nullptr), db);
    char from[32], to[32];
    // Both bounds are written in the same text form Fill stored, so BETWEEN compares the text
    // directly.
    for (auto [buf, t] : {std::pair{from, start}, std::pair{to, end}}) {
        const text::DateParts p = text::DecodeDateTime(t);
        std::snprintf(buf, 32, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    }
    // The named parameters are numbered in the order they first appear, so 1 is :Data_start and 2
    // is :Data_end. Both buffers live until the finalize, which is why static binding is enough.
    sqlite3_bind_text(st, 1, from, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, to, -1, SQLITE_STATIC);
    Sums s;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++s.rows;
        // The column numbers follow the order of Fill's BALANSE insert: 0 is the code, 1 the item,
        // 3 the quantity, 4 the date and 5 the note.
        s.codes += sqlite3_column_int(st, 0) + sqlite3_column_int(st, 1);
        s.quant += text::QuantFromDouble(sqlite3_column_double(st, 3));
        const char* date = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
        const char* note = reinterpret_cast<const char*>(sqlite3_column_text(st, 5));
        if (convert) {
            s.dates += IsoToDateTime(date);
            s.textBytes += text::FromUtf8(note).size();
        } else {
            // Without conversion dates stays 0 and textBytes counts stored bytes, so these sums do
            // not match the layer's; this mode is only timed.
            s.textBytes += std::strlen(date) + std::strlen(note);
        }
    }
    sqlite3_finalize(st);
    return s;
}

struct Found {
    int64_t rows = 0, sum = 0;
};

Found SearchLayer(const std::string& alias, const std::string& typed) {
    db::Query q;
    q.SetDatabaseName(alias);
    q.SQL.Add(catalogue::NameSearchSQL);
    q.ParamByName("Pattern").SetAsString(catalogue::NameSearchPattern(typed));
    q.Open();
    Found f;
    for (q.First(); !q.Eof(); q.Next()) {
        ++f.rows;
        f.sum += q.Fields(0).AsInteger();
        // The text is fetched and thrown away, so each side pays for reading the same three
        // columns.
        q.Fields(1).AsString();
        q.Fields(2).AsString();
    }
    return f;
}

// On a connection set up as the layer's, so LOWER folds Cyrillic on both sides.
Found SearchPlain(sqlite3* db, const std::string& typed) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT R_code,R_name,R_comment FROM REACTIV WHERE LOWER(R_name) LIKE ?", -1, &st, nullptr),
          db);
    const std::string pattern = text::ToUtf8(catalogue::NameSearchPattern(typed));
    sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_STATIC);
    Found f;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++f.rows;
        f.sum += sqlite3_column_int(st, 0);
        sqlite3_column_text(st, 1);
        sqlite3_column_text(st, 2);
    }
    sqlite3_finalize(st);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "",
                             "Times the database layer against the plain SQLite C API on a catalogue of 10,000 items\n"
                             "and 1,000,000 movements that it builds in a scratch folder under $TMPDIR.\n");
    // No arguments are accepted; any argument ends the program with 2.
    usage.Positional(0, 0);
    const bench::ScratchFolder scratch("velmor-bench");
    const std::string& folder = scratch.Path();
    os::SetProgramFolder(folder);
    const std::string path = folder + "/bench.sqlite";
    // The scratch folder is new, so the copy has no file to collide with.
    std::filesystem::copy_file(std::string(VELMOR_BINARY_DIR) + "/velmor-schema.sqlite", path);
    // The alias BENCH, which the layer's queries name, points at the copied file.
    os::WriteFileAtomic(folder + "/velmor.aliases", "BENCH=bench.sqlite\n");
    const uint64_t built = os::QueryPerformanceCounter();
    Fill(path);
    std::printf("catalogue: %d items, %d movements over two years (built in %.1f s)\n\n", kItems, kMovements,
                Ms(built, os::QueryPerformanceCounter()) / 1000);

    const std::string alias = "BENCH";
    // A year inside the two years of movements that start on 2025-01-01.
    const text::TDateTime start = text::EncodeDateTime({2025, 7, 1, 14, 0, 0, 0});
    const text::TDateTime end = text::EncodeDateTime({2026, 7, 1, 14, 0, 0, 0});
    // The plain side's own connection, with the program's LOWER and WAL like the layer's.
    db::Connection plainConnection(path);
    sqlite3* plain = plainConnection.Handle();

    // Both sides must see the same rows.
    const Sums a = PeriodLayer(alias, start, end), b = PeriodPlain(plain, start, end, true);
    // Exact equality, including the summed dates; any difference ends the program with 1 before
    // any timing.
    if (a.rows != b.rows || a.codes != b.codes || a.quant != b.quant || a.dates != b.dates || a.textBytes != b.textBytes) {
        std::fprintf(stderr, "the layer and the plain API disagree\n");
        return 1;
    }
    const std::string typed = "ХЛОРИД";
    const Found found1 = SearchLayer(alias, typed), found2 = SearchPlain(plain, typed);
    if (found1.rows != found2.rows || found1.sum != found2.sum) {
        std::fprintf(stderr, "the name searches disagree\n");
        return 1;
    }

    const int runs = 9;
    const auto [periodLayer, periodPlain] =
        Compare(runs, [&] { PeriodLayer(alias, start, end); }, [&] { PeriodPlain(plain, start, end, true); });
    const double periodRaw = Time(runs, [&] { PeriodPlain(plain, start, end, false); });
    // It is opened only after the period timings, so those run without a held connection and the
    // searches run with one.
    db::Query keep;  // holds the connection, as an open window does
    keep.SetDatabaseName(alias);
    keep.SQL.Add("SELECT 1");
    keep.Open();
    const auto [searchLayer, searchPlain] =
        Compare(runs, [&] { SearchLayer(alias, typed); }, [&] { SearchPlain(plain, typed); });

    // The entry window's lookup after a key press: walk REACTIV by record number, code and kind.
    db::Table reactiv;
    reactiv.SetDatabaseName(alias);
    reactiv.SetTableName("REACTIV.DB");
    reactiv.Open();
    int found = 0;
    // Moves to every record each call; found keeps the last match. Code 9999 has 9999 % 8 = 7, so
    // it is not equipment and is found.
    auto lookup = [&] {
        const int count = reactiv.RecordCount();
        for (int n = 1; n <= count; ++n) {
            reactiv.SetRecNo(n);
            if (reactiv.FieldByName("R_code").AsInteger() == 9999 && !reactiv.FieldByName("is_equipment").AsBoolean())
                found = reactiv.RecNo();
        }
    };
    const double walk = Time(runs, lookup);
    // After a stock change committed by another connection (a web movement) every row is read again.
    const double walkChanged = Time(runs, [&] {
        Check(sqlite3_exec(plain, "UPDATE REACTIV SET R_current_quant=R_current_quant+1 WHERE R_code=1", nullptr, nullptr,
                           nullptr),
              plain);
        lookup();
    });

    const int stores = 200;
    // One run of 200 stores divided by 200 gives the average milliseconds per movement, on items 1
    // to 200.
    const double store = Time(1, [&] {
                             catalogue::Movement m;
                             m.rule = catalogue::ItemRule::CodeFirstRow;
                             m.isInput = true;
                             m.quantity = 10000;
                             m.date = end;
                             for (int k = 0; k < stores; ++k) {
                                 m.code = 1 + k;
                                 catalogue::StoreMovement(alias, m);
                             }
                         }) / stores;

    std::printf("%-52s %21s %21s %7s\n", "9 pairs, ms (min / median)", "layer", "plain API", "ratio");
    // The ratio is the layer's median over the plain side's; above 1 means the layer is slower.
    std::printf("%-52s %10.1f %10.1f %10.1f %10.1f %7.2f\n",
                ("consumption period query over a year (" + std::to_string(a.rows) + " rows)").c_str(),
                periodLayer.min, periodLayer.median, periodPlain.min, periodPlain.median,
                periodLayer.median / periodPlain.median);
    std::printf("%-52s %21s %10.1f %10s %7.2f\n", "  plain API leaving the date and the note unconverted", "", periodRaw,
                "", periodLayer.min / periodRaw);
    std::printf("%-52s %10.1f %10.1f %10.1f %10.1f %7.2f\n",
                ("name search, 10000 names (" + std::to_string(found1.rows) + " rows)").c_str(), searchLayer.min,
                searchLayer.median, searchPlain.min, searchPlain.median, searchLayer.median / searchPlain.median);
    // The best of 9 walks.
    std::printf("%-52s %10.1f\n", ("REACTIV walk by record number (10000 moves, found " + std::to_string(found) + ")").c_str(),
                walk);
    std::printf("%-52s %10.1f\n", "the same walk after another connection's commit", walkChanged);
    std::printf("%-52s %10.2f\n", "one movement (StoreMovement, full sync commit)", store);
    // The scratch folder goes when scratch leaves scope on return.
    return 0;
}
