// The scale sweep: each lookup, report and page through the program's own code ("ours") against two
// plain sides through the SQLite C API, which run the same statements for the same rows:
//  - "plain", on the program's connection set-up (its LOWER, WAL, its cache), converts what it reads as
//    the program does (texts to Windows-1251, numbers, quantities and dates to their text forms) and
//    writes the fields one after another;
//  - "engine", on a connection of the same set-up with a page cache sized for the whole catalogue and
//    temporary tables in memory, reads with typed column reads and converts nothing: the engine's time.
// Where a job names items by code, both fill a temporary table keyed by code (INTEGER PRIMARY KEY) from
// one pass over REACTIV in record order in each run, under the job's rule (first or last row of a
// code), and join it; each job prints its engine statement at the start.
// Every side's rows are compared by content: a digest of their normal form (bench/scale/RowDigest.h);
// the sides of a run that disagree end the sweep with a failure naming the job and the size.
// Generated catalogues of N items and 100 x N movements over a year, each also without any index. The
// three sides run in rotating order; min and median of the rounds are printed with the ratios of the
// medians, and at the end the growth of each job from a quarter of the items to all of them.
//   bench/scale_bench [--pairs N] [--skip JOB[,JOB]] [--indexes with|without|both] [--cap SECONDS]
//                     [--capped VARIANT/JOB/SIDE[,...]] [--held] [--cpu] ITEMS...
//              (default 5 rounds, 2500 10000 25000 100000 items, both, 600 s, the wall clock)
// A side whose run takes longer than the cap is not run again for that job after its third sample, nor
// on larger catalogues of the same kind (see Rounds); "-" marks it. --capped "no indexes/year-page/
// ours,..." leaves sides out from the start. The report window and the chart read their period row by
// row, as the window does; --held holds it. --cpu times by the process's processor time, which a
// machine shared with other work disturbs less than the wall clock.
// Catalogues are made once by dbgen and kept in build/bench-catalogues.
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "ProcStatus.h"
#include "catalogue/CatalogueTables.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Storage.h"
#include "platform/db/Table.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/Regional.h"
#include "reports/ConsumptionChart.h"
#include "reports/ConsumptionReport.h"
#include "reports/PurchasePlan.h"
#include "scale/RowDigest.h"
#include "web/CataloguePages.h"

namespace {

namespace f = catalogue::field;
using bench::Content;
using bench::RowDigest;

// The catalogues' movements end the day before this one; the pages' "now" is this day at noon.
const char* const kEnd = "2026-12-01";
const text::TDateTime kNow = text::EncodeDateTime({2026, 12, 1, 12, 0, 0, 0});

bool cpuClock = false;

double NowMs() {
    if (!cpuClock) return static_cast<double>(os::QueryPerformanceCounter()) / 1e6;
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A web page made outside the server stays whole in the answer's text.
template <class Page>
std::string WholePage(Page page) {
    http::ResponseInfo res;
    page(res);
    return std::move(res.ContentText);
}

// A side that was not run has no figures (NaN): see Rounds.
struct Figures {
    double min = NAN, median = NAN;
    size_t samples = 0;
};

Figures Of(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.size()};
}

struct Sides {
    Figures ours, plain, engine;
    Content content;  // what every side that ran yielded
};

// A side whose run took longer than this is run no more for its job once it has three samples, and
// not at all on the larger catalogues of the same kind.
double capMs = 600000;
bool heldPeriod = false;
std::set<std::string> capped;  // "variant/job/side"
int currentRound = 0;                 // the round being run: a lookup's code depends on it

// A side's run is timed up to what it returns: the untimed rest, which gives the content of its rows.
using Finish = std::function<Content()>;
using Side = std::function<Finish()>;

// Runs the three sides in rounds, rotating which goes first; `prepare` runs untimed before each run.
// The sides that ran in one round must yield the same content.
Sides Rounds(const std::string& where, const std::string& key, int rounds, const std::function<void()>& prepare,
             const Side& ours, const Side& plain, const Side& engine) {
    const Side* sides[3] = {&ours, &plain, &engine};
    const char* const names[3] = {"ours", "plain", "engine"};
    bool skipped[3];
    for (int side = 0; side < 3; ++side) skipped[side] = capped.count(key + "/" + names[side]) > 0;
    std::vector<double> ms[3];
    Content content;
    for (currentRound = 0; currentRound < rounds; ++currentRound) {
        Content seen[3];
        bool ran[3] = {false, false, false};
        for (int k = 0; k < 3; ++k) {
            const int side = (currentRound + k) % 3;
            if (skipped[side]) continue;
            prepare();
            const double start = NowMs();
            const Finish finish = (*sides[side])();
            ms[side].push_back(NowMs() - start);
            seen[side] = finish();
            ran[side] = true;
            if (ms[side].back() > capMs) {
                capped.insert(key + "/" + names[side]);
                skipped[side] = ms[side].size() >= 3;
            }
        }
        int first = -1;
        for (int side = 0; side < 3; ++side) {
            if (!ran[side]) continue;
            if (first < 0) first = side;
            if (seen[side] == seen[first]) continue;
            std::fprintf(stderr, "%s: the sides disagree in round %d:", where.c_str(), currentRound + 1);
            for (int s = 0; s < 3; ++s)
                if (ran[s])
                    std::fprintf(stderr, " %s %016llx (%lld rows)", names[s], static_cast<unsigned long long>(seen[s].digest),
                                 static_cast<long long>(seen[s].rows));
            std::fprintf(stderr, "\n");
            std::exit(1);
        }
        if (first < 0) break;
        content = seen[first];
    }
    return {Of(ms[0]), Of(ms[1]), Of(ms[2]), content};
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The plain side's output: its fields in the program's text forms, one after another.
struct Out {
    std::string text;
    void Field(std::string_view v) {
        text += v;
        text += bench::kFieldEnd;
    }
    void End() { text += bench::kRowEnd; }
};

// A prepared statement of the plain or engine side, kept for the whole run.
class Plain {
public:
    Plain(sqlite3* db, const std::string& sql) : db_(db) { Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr), db); }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
    ~Plain() { sqlite3_finalize(stmt_); }
    sqlite3_stmt* operator*() const { return stmt_; }
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        Check(rc, db_);
        if (rc == SQLITE_ROW) return true;
        sqlite3_reset(stmt_);
        return false;
    }
    void Done() { sqlite3_reset(stmt_); }
    // The plain side's reads, converted as the program converts.
    std::string Text(int c) const { return text::FromUtf8(Utf8(c)); }
    int64_t Quant(int c) const { return text::QuantFromDouble(sqlite3_column_double(stmt_, c)); }
    text::TDateTime Date(int c) const {
        text::TDateTime d = 0;
        db::ParseIsoDateTime(Utf8(c), d);
        return d;
    }
    // The engine side's reads: the stored values as they are.
    int64_t Int(int c) const { return sqlite3_column_int64(stmt_, c); }
    double Real(int c) const { return sqlite3_column_double(stmt_, c); }
    std::string_view Utf8(int c) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(stmt_, c))) : std::string_view();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

struct Row {
    long long items;
    std::string variant;
    std::string job;
    Sides sides;
    std::string note;
};

std::vector<Row> results;

// A figure in a column of the tables; "-" for a side that was not run.
std::string Figure(double v, int width, int precision) {
    char buf[32];
    if (std::isnan(v))
        std::snprintf(buf, sizeof buf, "%*s", width, "-");
    else
        std::snprintf(buf, sizeof buf, "%*.*f", width, precision, v);
    return buf;
}

void Print(const Row& r) {
    const Sides& s = r.sides;
    char samples[32], content[48];
    std::snprintf(samples, sizeof samples, "%zu/%zu/%zu", s.ours.samples, s.plain.samples, s.engine.samples);
    std::snprintf(content, sizeof content, "%lld rows =%08llx", static_cast<long long>(s.content.rows),
                  static_cast<unsigned long long>(s.content.digest >> 32));
    std::printf("%8lld  %-10s %-34s %s %s %s %s %s %s %s %8s  %s\n", r.items, r.variant.c_str(), r.job.c_str(),
                Figure(s.ours.min, 10, 3).c_str(), Figure(s.ours.median, 10, 3).c_str(),
                Figure(s.plain.median, 10, 3).c_str(), Figure(s.engine.median, 10, 3).c_str(),
                Figure(s.ours.median / s.plain.median, 7, 2).c_str(), Figure(s.ours.median / s.engine.median, 7, 2).c_str(),
                Figure(s.plain.median / s.engine.median, 7, 2).c_str(), samples, content);
    std::fflush(stdout);
}

void Say(const std::string& job, const std::string& how) {
    std::printf("%8s  %-10s %-34s engine: %s\n", "", "", job.c_str(), how.c_str());
    std::fflush(stdout);
}

// Untimed parts of the sides: the content of a page's table or of the plain side's output.
Finish PageContent(std::string page, std::function<void(RowDigest&, const bench::Cells&)> row) {
    return [page = std::move(page), row] {
        RowDigest d;
        for (const bench::Cells& cells : bench::PageRows(page)) row(d, cells);
        return bench::ContentOf(d);
    };
}
Finish OutContent(Out out, std::function<void(RowDigest&, const bench::Cells&)> row) {
    return [text = std::move(out.text), row] {
        RowDigest d;
        for (const bench::Cells& cells : bench::OutRows(text)) row(d, cells);
        return bench::ContentOf(d);
    };
}
Finish Ready(RowDigest& d) {
    return [c = bench::ContentOf(d)] { return c; };
}

void Sweep(long long items, const std::string& variant, const std::string& alias, const std::string& path, int pairs,
           const std::set<std::string>& skip) {
    db::Connection plainConnection(path);  // the same set-up as the program's connections
    sqlite3* plain = plainConnection.Handle();
    db::Connection engineConnection(path);
    sqlite3* engine = engineConnection.Handle();
    const std::string cacheKiB = std::to_string(std::filesystem::file_size(path) / 1024 + 64 * 1024);
    Check(sqlite3_exec(engine, ("PRAGMA cache_size=-" + cacheKiB + "; PRAGMA temp_store=MEMORY").c_str(), nullptr, nullptr, nullptr), engine);
    // Names by code, filled in each run of a job that uses them.
    for (sqlite3* db : {plain, engine})
        Check(sqlite3_exec(db,
                           "CREATE TEMP TABLE lastNames(code INTEGER PRIMARY KEY, name TEXT);"
                           "CREATE TEMP TABLE firstItems(code INTEGER PRIMARY KEY, name TEXT, comment TEXT, equipment);",
                           nullptr, nullptr, nullptr),
              db);
    const char* const lastNamesFill =
        "DELETE FROM lastNames; INSERT OR REPLACE INTO lastNames SELECT R_code,R_name FROM REACTIV "
        "WHERE typeof(R_code)='integer' ORDER BY rowid";
    const char* const firstItemsFill =
        "DELETE FROM firstItems; INSERT OR IGNORE INTO firstItems SELECT R_code,R_name,R_comment,is_equipment FROM "
        "REACTIV WHERE typeof(R_code)='integer' ORDER BY rowid";
    auto fill = [](sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); };

    sqlite3* writer = nullptr;  // another program writing to the catalogue
    Check(sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), writer);
    sqlite3_busy_timeout(writer, 30000);
    auto wanted = [&](const char* job) { return !skip.count(job); };
    auto run = [&](const char* job, const std::string& title, int rounds, const std::function<void()>& prepare,
                   const Side& ours, const Side& plainSide, const Side& engineSide) {
        const std::string where = title + " at " + std::to_string(items) + " items (" + variant + ")";
        results.push_back({items, variant, title, Rounds(where, variant + "/" + job, rounds, prepare, ours, plainSide, engineSide), ""});
        Print(results.back());
    };

    // The entry window's lookup: its tables stay open, as the window keeps them. Each round looks up
    // another code.
    db::Table reactiv, storage, warn;
    for (auto [table, name] : {std::pair{&reactiv, "REACTIV.DB"}, {&storage, "STORAGE.DB"}, {&warn, "WARNCLASS.DB"}}) {
        table->SetDatabaseName(alias);
        table->SetTableName(name);
        table->Open();
    }
    auto code = [&] { return static_cast<int32_t>(1 + (static_cast<long long>(currentRound + 1) * 7919) % items); };
    // The item's class, place, quantities and texts, its class's text and its place's texts.
    auto lookupOurs = [&]() -> Finish {
        const int32_t c = code();
        const bool equipment = c % 8 == 6;
        const int count = reactiv.RecordCount();
        const int recNo = reactiv.FindLastRecNo("R_code=" + catalogue::IntCondition(c) +
                                                " AND IFNULL(is_equipment,0)=" + catalogue::BoolCondition(equipment));
        RowDigest d;
        if (recNo > 0) {
            reactiv.SetRecNo(recNo);
            const int32_t cls = reactiv.FieldByName(f::R_class).AsInteger();
            const int32_t place = reactiv.FieldByName(f::S_code).AsInteger();
            d.Int(cls);
            d.Int(place);
            for (const char* q : {f::R_current_quant, f::R_year_quant}) d.Real(text::QuantToDouble(reactiv.FieldByName(q).AsCurrency()));
            for (const char* t : {f::R_name, f::R_formul, f::R_comment}) bench::TextCell(d, reactiv.FieldByName(t).AsString());
            reactiv.SetRecNo(count);
            warn.SetRecNo(cls);
            bench::TextCell(d, warn.FieldByName(f::W_text).AsString());
            if (place != 0) {
                storage.SetRecNo(place);
                for (const char* t : {f::S_name, f::S_place}) bench::TextCell(d, storage.FieldByName(t).AsString());
            }
            d.EndRow();
        }
        return Ready(d);
    };
    struct Lookup {
        Plain item, warnRow, placeRow;
    };
    auto lookupStatements = [](sqlite3* db) {
        return Lookup{Plain(db, "SELECT R_class,S_code,R_current_quant,R_year_quant,R_name,R_formul,R_comment FROM REACTIV "
                                "WHERE R_code=?1 AND IFNULL(is_equipment,0)=?2 ORDER BY rowid DESC LIMIT 1"),
                      Plain(db, "SELECT W_text FROM WARNCLASS WHERE rowid=?1"),
                      Plain(db, "SELECT S_name,S_place FROM STORAGE WHERE rowid=?1")};
    };
    Lookup plainLookup = lookupStatements(plain), engineLookup = lookupStatements(engine);
    // The plain side converts what it reads; the engine side reads the stored values as they are.
    auto lookupSide = [&](Lookup& s, bool convert) -> Finish {
        const int32_t c = code();
        sqlite3_bind_int(*s.item, 1, c);
        sqlite3_bind_int(*s.item, 2, c % 8 == 6);
        RowDigest d;
        auto text = [&](const Plain& p, int column) {
            if (convert)
                bench::TextCell(d, p.Text(column));
            else
                d.Text(p.Utf8(column));
        };
        if (s.item.Step()) {
            const int64_t cls = s.item.Int(0), place = s.item.Int(1);
            d.Int(cls);
            d.Int(place);
            for (int q : {2, 3}) d.Real(convert ? text::QuantToDouble(s.item.Quant(q)) : s.item.Real(q));
            for (int t : {4, 5, 6}) text(s.item, t);
            s.item.Done();
            sqlite3_bind_int64(*s.warnRow, 1, cls);
            if (s.warnRow.Step())
                text(s.warnRow, 0);
            else
                d.Text("");
            s.warnRow.Done();
            if (place != 0) {
                sqlite3_bind_int64(*s.placeRow, 1, place);
                if (s.placeRow.Step()) {
                    text(s.placeRow, 0);
                    text(s.placeRow, 1);
                } else {
                    d.Text("");
                    d.Text("");
                }
                s.placeRow.Done();
            }
            d.EndRow();
        }
        return Ready(d);
    };
    const int lookupPairs = std::max(pairs, 21);
    auto lookupPlain = [&] { return lookupSide(plainLookup, true); };
    auto lookupEngine = [&] { return lookupSide(engineLookup, false); };
    if (wanted("entry")) {
        lookupOurs();  // the window's first lookup reads the record list
        run("entry", "entry lookup (one key press)", lookupPairs, [] {}, lookupOurs, lookupPlain, lookupEngine);
    }
    if (wanted("entry-changed"))
        run("entry-changed", "entry lookup after another writer", lookupPairs,
            [&] {
                Check(sqlite3_exec(writer, "UPDATE REACTIV SET R_current_quant=R_current_quant+1 WHERE R_code=1", nullptr,
                                   nullptr, nullptr),
                      writer);
            },
            lookupOurs, lookupPlain, lookupEngine);

    // The information window's lookup: the engine counts the items for the code box, then the item,
    // its class, place and movements come each from a query of its own.
    if (wanted("info")) {
        db::Query q1, q2, q3, q4;
        for (db::Query* q : {&q1, &q2, &q3, &q4}) q->SetDatabaseName(alias);
        auto reopen = [](db::Query& q, const std::string& sql) {
            q.Close();
            q.SQL.Clear();
            q.SQL.Add(sql);
            q.Open();
        };
        const char* const movesSql = "SELECT BS_code,BS_isinput,BS_ioquant,BS_date,BS_comment FROM BALANSE WHERE R_code =";
        struct Info {
            Plain counted, one, cls, place, moves;
        };
        auto infoStatements = [&](sqlite3* db) {
            return Info{Plain(db, "SELECT count(*) FROM REACTIV"), Plain(db, "SELECT * FROM REACTIV WHERE R_code=?1"),
                        Plain(db, "SELECT * FROM WARNCLASS WHERE R_class=?1"), Plain(db, "SELECT * FROM STORAGE WHERE S_code =?1"),
                        Plain(db, std::string(movesSql) + "?1")};
        };
        Info plainInfo = infoStatements(plain), engineInfo = infoStatements(engine);
        // The window's boxes: the item's name, formula, comment, quantities and kind, its class's text,
        // its place's comment, name and shelf; then its movements in any order.
        auto side = [&](Info& s, bool convert) -> Finish {
            const int32_t c = code();
            RowDigest d;
            auto text = [&](const Plain& p, int column) {
                if (convert)
                    bench::TextCell(d, p.Text(column));
                else
                    d.Text(p.Utf8(column));
            };
            s.counted.Step();
            d.Int(s.counted.Int(0));
            s.counted.Done();
            sqlite3_bind_int(*s.one, 1, c);
            int64_t clsNo = 0, placeNo = 0;
            if (s.one.Step()) {
                for (int t : {1, 2, 3}) text(s.one, t);
                for (int q : {4, 5}) d.Real(convert ? text::QuantToDouble(s.one.Quant(q)) : s.one.Real(q));
                d.Int(s.one.Int(6) != 0);
                clsNo = s.one.Int(7);
                placeNo = s.one.Int(8);
            } else {
                for (int k = 0; k < 3; ++k) d.Text("");
                d.Real(0);
                d.Real(0);
                d.Int(0);
            }
            s.one.Done();
            sqlite3_bind_int64(*s.cls, 1, clsNo);
            if (s.cls.Step())
                text(s.cls, 1);
            else
                d.Text("");
            s.cls.Done();
            sqlite3_bind_int64(*s.place, 1, placeNo);
            if (s.place.Step())
                for (int t : {3, 1, 2}) text(s.place, t);
            else
                for (int k = 0; k < 3; ++k) d.Text("");
            s.place.Done();
            d.EndRow();
            sqlite3_bind_int(*s.moves, 1, c);
            while (s.moves.Step()) {
                d.Int(s.moves.Int(0));
                d.Int(s.moves.Int(1) != 0);
                d.Real(convert ? text::QuantToDouble(s.moves.Quant(2)) : s.moves.Real(2));
                if (convert)
                    d.Text(bench::IsoOf(s.moves.Date(3)));
                else
                    d.Text(s.moves.Utf8(3));
                text(s.moves, 4);
                d.EndRow("movements");
            }
            return Ready(d);
        };
        Say("information window lookup", "count(*); SELECT * of the code, its class and place; its movements");
        run("info", "information window lookup", pairs, [] {}, [&]() -> Finish {
                const int32_t c = code();
                reopen(q1, "SELECT count(*) FROM REACTIV");
                const int64_t count = q1.Fields(0).AsInteger();
                reopen(q1, "SELECT * FROM REACTIV WHERE R_code=" + catalogue::IntCondition(c));
                reopen(q2, "SELECT * FROM WARNCLASS WHERE R_class=" + catalogue::IntCondition(q1.FieldByName(f::R_class).AsInteger()));
                reopen(q3, "SELECT * FROM STORAGE WHERE S_code =" + catalogue::IntCondition(q1.FieldByName(f::S_code).AsInteger()));
                reopen(q4, movesSql + catalogue::IntCondition(c));
                q4.RecordCount();
                // The boxes and the grid's rows, read after the clock: the window reads them to show them.
                return [&, count] {
                    RowDigest d;
                    d.Int(count);
                    for (const char* t : {f::R_name, f::R_formul, f::R_comment}) bench::TextCell(d, q1.FieldByName(t).AsString());
                    for (const char* q : {f::R_year_quant, f::R_current_quant})
                        d.Real(text::QuantToDouble(q1.FieldByName(q).AsCurrency()));
                    d.Int(q1.FieldByName(f::is_equipment).AsBoolean());
                    bench::TextCell(d, q2.FieldByName(f::W_text).AsString());
                    for (const char* t : {f::S_comment, f::S_name, f::S_place}) bench::TextCell(d, q3.FieldByName(t).AsString());
                    d.EndRow();
                    for (q4.First(); !q4.Eof(); q4.Next()) {
                        d.Int(q4.FieldByName(f::BS_code).AsInteger());
                        d.Int(q4.FieldByName(f::BS_isinput).AsBoolean());
                        d.Real(text::QuantToDouble(q4.FieldByName(f::BS_ioquant).AsCurrency()));
                        d.Text(bench::IsoOf(q4.FieldByName(f::BS_date).AsDateTime()));
                        bench::TextCell(d, q4.FieldByName(f::BS_comment).AsString());
                        d.EndRow("movements");
                    }
                    return bench::ContentOf(d);
                };
            },
            [&] { return side(plainInfo, true); }, [&] { return side(engineInfo, false); });
    }

    // The web name search.
    const std::string typed = "ХЛОРИД";
    if (wanted("search")) {
        const std::string searchSql = "SELECT R_code,R_name,R_comment FROM REACTIV WHERE LOWER(R_name) LIKE ?1";
        Plain plainSearch(plain, searchSql), engineSearch(engine, searchSql);
        const std::string pattern = text::ToUtf8(catalogue::NameSearchPattern(typed));
        auto normal = [](RowDigest& d, const bench::Cells& c) {
            d.Int(bench::IntOf(c.at(0)));
            bench::TextCell(d, c.at(1));
            bench::TextCell(d, c.at(2));
            d.EndRow();
        };
        Say("web name search", searchSql);
        run("search", "web name search", pairs, [] {}, [&]() -> Finish {
                return PageContent(WholePage([&](http::ResponseInfo& r) { web::NameSearchPage(alias, typed, r); }), normal);
            }, [&]() -> Finish {
                sqlite3_bind_text(*plainSearch, 1, pattern.c_str(), -1, SQLITE_STATIC);
                Out out;
                while (plainSearch.Step()) {
                    out.Field(text::IntToStr(plainSearch.Int(0)));
                    out.Field(plainSearch.Text(1));
                    out.Field(plainSearch.Text(2));
                    out.End();
                }
                return OutContent(std::move(out), normal);
            }, [&]() -> Finish {
                sqlite3_bind_text(*engineSearch, 1, pattern.c_str(), -1, SQLITE_STATIC);
                RowDigest d;
                while (engineSearch.Step()) {
                    d.Int(engineSearch.Int(0));
                    d.Text(engineSearch.Utf8(1));
                    d.Text(engineSearch.Utf8(2));
                    d.EndRow();
                }
                return Ready(d);
            });
    }

    // Every item with its columns: the web plan page and the purchase plan window. Their rows: the
    // code, name, yearly norm, current quantity, comment and kind of each item, in record order.
    const char* const itemsSql = "SELECT * FROM REACTIV";
    Plain plainItems(plain, itemsSql), engineItems(engine, itemsSql);
    auto itemsPlain = [&]() -> Finish {
        Out out;
        while (plainItems.Step()) {
            out.Field(text::IntToStr(plainItems.Int(0)));
            for (int c : {1, 2, 3}) out.Field(plainItems.Text(c));
            for (int c : {4, 5}) out.Field(text::QuantToStr(plainItems.Quant(c)));
            for (int c : {6, 7, 8}) out.Field(text::IntToStr(plainItems.Int(c)));
            out.End();
        }
        return OutContent(std::move(out), [](RowDigest& d, const bench::Cells& c) {
            d.Int(bench::IntOf(c.at(0)));
            bench::TextCell(d, c.at(1));
            bench::QuantCell(d, c.at(4));
            bench::QuantCell(d, c.at(5));
            bench::TextCell(d, c.at(3));
            d.Int(bench::IntOf(c.at(6)) != 0);
            d.EndRow();
        });
    };
    auto itemsEngine = [&]() -> Finish {
        RowDigest d;
        while (engineItems.Step()) {
            d.Int(engineItems.Int(0));
            d.Text(engineItems.Utf8(1));
            d.Real(engineItems.Real(4));
            d.Real(engineItems.Real(5));
            d.Text(engineItems.Utf8(3));
            d.Int(engineItems.Int(6) != 0);
            d.EndRow();
        }
        return Ready(d);
    };
    // A plan row shows what is to buy (the norm less the stock) and the stock; the norm is their sum.
    const auto planRow = [](RowDigest& d, const bench::Cells& c) {
        d.Int(bench::IntOf(c.at(0)));
        bench::TextCell(d, c.at(1));
        const int64_t current = text::StrToQuant(c.at(3));
        d.Real(text::QuantToDouble(text::StrToQuant(c.at(2)) + current));
        d.Real(text::QuantToDouble(current));
        bench::TextCell(d, c.at(5));
        d.Int(c.at(6) == reports::KindWord(true));
        d.EndRow();
    };
    if (wanted("plan-page") || wanted("plan-window")) Say("web plan page, purchase plan window", itemsSql);
    if (wanted("plan-page"))
        run("plan-page", "web plan page", pairs, [] {}, [&]() -> Finish {
                return PageContent(WholePage([&](http::ResponseInfo& r) { web::PlanPage(alias, r); }), planRow);
            }, itemsPlain, itemsEngine);
    if (wanted("plan-window")) {
        db::Query query;
        query.SetDatabaseName(alias);
        run("plan-window", "purchase plan window", pairs, [] {}, [&]() -> Finish {
                auto page = reports::PurchasePlanPage(query, reports::PlanColumns{true, true});
                return PageContent(page ? std::move(*page) : std::string(), planRow);
            }, itemsPlain, itemsEngine);
    }

    // The year of outgoing movements, in date order; movements of one day may come in any order. The
    // web page names each movement's item by the last row of its code, the report window by the first;
    // both look a movement without a code up as code 0.
    const text::TDateTime today = text::DateOf(kNow);
    text::DateParts ago = text::DecodeDateTime(today);
    --ago.year;
    const text::TDateTime start = text::EncodeDateTime(ago);
    const std::string from = bench::IsoOf(start), to = bench::IsoOf(today);
    auto period = [&](Plain& p) {
        sqlite3_bind_text(*p, 1, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(*p, 2, to.c_str(), -1, SQLITE_TRANSIENT);
    };
    const std::string periodSql = "WHERE (b.BS_date between ?1 and ?2) AND (b.BS_isinput=False) ORDER BY b.BS_date";
    if (wanted("year-page")) {
        const std::string yearSql =
            "SELECT b.BS_code,b.BS_ioquant,b.R_code,n.name,b.BS_date,b.BS_comment FROM BALANSE b "
            "LEFT JOIN lastNames n ON n.code=IFNULL(b.R_code,0) " + periodSql;
        Plain plainYear(plain, yearSql), engineYear(engine, yearSql);
        auto normal = [](RowDigest& d, const bench::Cells& c) {
            d.Int(bench::IntOf(c.at(0)));
            bench::QuantCell(d, c.at(1));
            d.Int(bench::IntOf(c.at(2)));
            bench::TextCell(d, c.at(3));
            bench::TextCell(d, c.at(5));
            d.EndRow(bench::IsoDay(c.at(4)));
        };
        Say("web last-year page", std::string(lastNamesFill) + "; " + yearSql);
        run("year-page", "web last-year page", pairs, [] {}, [&]() -> Finish {
                return PageContent(WholePage([&](http::ResponseInfo& r) { web::ConsumptionPage(alias, kNow, r); }), normal);
            }, [&]() -> Finish {
                fill(plain, lastNamesFill);
                period(plainYear);
                Out out;
                while (plainYear.Step()) {
                    out.Field(text::IntToStr(plainYear.Int(0)));
                    out.Field(text::QuantToStr(plainYear.Quant(1)));
                    out.Field(text::IntToStr(plainYear.Int(2)));
                    out.Field(plainYear.Text(3));
                    out.Field(text::DateToStr(plainYear.Date(4)));
                    out.Field(plainYear.Text(5));
                    out.End();
                }
                return OutContent(std::move(out), normal);
            }, [&]() -> Finish {
                fill(engine, lastNamesFill);
                period(engineYear);
                RowDigest d;
                while (engineYear.Step()) {
                    d.Int(engineYear.Int(0));
                    d.Real(engineYear.Real(1));
                    d.Int(engineYear.Int(2));
                    d.Text(engineYear.Utf8(3));
                    d.Text(engineYear.Utf8(5));
                    d.EndRow(engineYear.Utf8(4).substr(0, 10));
                }
                return Ready(d);
            });
        // Peak memory while the page is written, against the page's size.
        // Memory freed by the runs before goes back to the system first, so the growth is this page's.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = bench::ResidentKiB();
        const std::string page = WholePage([&](http::ResponseInfo& r) { web::ConsumptionPage(alias, kNow, r); });
        const long peak = bench::PeakResidentKiB();
        const double mb = static_cast<double>(page.size()) / (1 << 20);
        char note[160];
        std::snprintf(note, sizeof note, "page %.1f MB, peak memory %.1f MB above the start: %.2f x the page", mb,
                      static_cast<double>(peak - before) / 1024, static_cast<double>(peak - before) * 1024 / static_cast<double>(page.size()));
        results.back().note = note;
        std::printf("%8s  %s\n", "", note);
    }
    if (wanted("report-window")) {
        db::Query moves, lookup;
        moves.SetDatabaseName(alias);
        moves.SetUniDirectional(!heldPeriod);
        lookup.SetDatabaseName(alias);
        const std::string reportSql =
            "SELECT b.BS_code,b.BS_ioquant,n.name,n.comment,b.BS_date,b.BS_comment,n.equipment FROM BALANSE b "
            "LEFT JOIN firstItems n ON n.code=IFNULL(b.R_code,0) " + periodSql;
        Plain plainReport(plain, reportSql), engineReport(engine, reportSql);
        const reports::ReportColumns all{true, true, true, true, true};
        auto normal = [](RowDigest& d, const bench::Cells& c) {
            d.Int(bench::IntOf(c.at(0)));
            bench::QuantCell(d, c.at(1));
            bench::TextCell(d, c.at(2));
            bench::TextCell(d, c.at(3));
            bench::TextCell(d, c.at(5));
            d.Int(c.at(6) == reports::KindWord(true));
            d.EndRow(bench::IsoDay(c.at(4)));
        };
        Say("consumption report window", std::string(firstItemsFill) + "; " + reportSql);
        run("report-window", "consumption report window", pairs, [] {}, [&]() -> Finish {
                reports::LoadPeriod(moves, start, today);
                std::string page = reports::ConsumptionReportPage(moves, lookup, start, today, all, reports::KindFilter::All);
                moves.Close();
                return PageContent(std::move(page), normal);
            }, [&]() -> Finish {
                fill(plain, firstItemsFill);
                period(plainReport);
                Out out;
                while (plainReport.Step()) {
                    out.Field(text::IntToStr(plainReport.Int(0)));
                    out.Field(text::QuantToStr(plainReport.Quant(1)));
                    out.Field(plainReport.Text(2));
                    out.Field(plainReport.Text(3));
                    out.Field(text::DateToStr(plainReport.Date(4)));
                    out.Field(plainReport.Text(5));
                    out.Field(reports::KindWord(plainReport.Int(6) != 0));
                    out.End();
                }
                return OutContent(std::move(out), normal);
            }, [&]() -> Finish {
                fill(engine, firstItemsFill);
                period(engineReport);
                RowDigest d;
                while (engineReport.Step()) {
                    d.Int(engineReport.Int(0));
                    d.Real(engineReport.Real(1));
                    d.Text(engineReport.Utf8(2));
                    d.Text(engineReport.Utf8(3));
                    d.Text(engineReport.Utf8(5));
                    d.Int(engineReport.Int(6) != 0);
                    d.EndRow(engineReport.Utf8(4).substr(0, 10));
                }
                return Ready(d);
            });
    }
    // The chart: for each day after the first of the period, the codes of its movements and their
    // quantities' sum, each rounded to a whole number, halves to the even one. The chart's bars name them.
    if (wanted("chart")) {
        db::Query moves;
        moves.SetDatabaseName(alias);
        moves.SetUniDirectional(!heldPeriod);
        const std::string chartSql = "SELECT b.R_code,b.BS_ioquant,b.BS_date FROM BALANSE b " + periodSql;
        Plain plainChart(plain, chartSql), engineChart(engine, chartSql);
        const std::string firstDay = from.substr(0, 10);
        // Folds the rows of a day: a row per movement's code and one with the day's sum.
        struct Days {
            RowDigest d;
            std::string day;
            int64_t sum = 0;
            bool any = false;
            void Add(std::string_view date, int64_t code, double quantity) {
                if (!any || date != day) {
                    Close();
                    day = date;
                    any = true;
                }
                d.Int(code);
                d.EndRow(day);
                sum += static_cast<int64_t>(std::nearbyint(quantity));
            }
            void Close() {
                if (!any) return;
                d.Int(-1);
                d.Int(sum);
                d.EndRow(day);
                sum = 0;
            }
            Content Done() {
                Close();
                any = false;
                return bench::ContentOf(d);
            }
        };
        auto bars = [](const std::string& page) {
            Days days;
            const std::string dayMark = "alt=\"Дата: ", codesMark = ". Расходованы объекты ", sumMark = "в общем количестве ";
            for (size_t at = page.find(dayMark); at != std::string::npos; at = page.find(dayMark, at)) {
                at += dayMark.size();
                const size_t codesAt = page.find(codesMark, at);
                const size_t sumAt = page.find(sumMark, codesAt);
                const std::string day = bench::IsoDay(page.substr(at, codesAt - at));
                std::istringstream codes(page.substr(codesAt + codesMark.size(), sumAt - codesAt - codesMark.size()));
                bool any = false;
                for (std::string c; codes >> c; any = true) {
                    days.d.Int(bench::IntOf(c));
                    days.d.EndRow(day);
                }
                if (any) {
                    days.d.Int(-1);
                    days.d.Int(std::atoll(page.c_str() + sumAt + sumMark.size()));
                    days.d.EndRow(day);
                }
            }
            return bench::ContentOf(days.d);
        };
        reports::ChartOptions options;
        options.table = true;
        Say("consumption chart", chartSql);
        run("chart", "consumption chart", pairs, [] {}, [&]() -> Finish {
                reports::LoadPeriod(moves, start, today);
                std::string page = reports::ConsumptionChartPage(moves, start, today, options);
                moves.Close();
                return [page = std::move(page), &bars] { return bars(page); };
            }, [&]() -> Finish {
                period(plainChart);
                Out out;
                while (plainChart.Step()) {
                    out.Field(text::IntToStr(plainChart.Int(0)));
                    out.Field(text::QuantToStr(plainChart.Quant(1)));
                    out.Field(text::DateToStr(plainChart.Date(2)));
                    out.End();
                }
                return [text = std::move(out.text), firstDay] {
                    Days days;
                    for (const bench::Cells& c : bench::OutRows(text)) {
                        const std::string day = bench::IsoDay(c.at(2));
                        if (day != firstDay) days.Add(day, bench::IntOf(c.at(0)), text::QuantToDouble(text::StrToQuant(c.at(1))));
                    }
                    return days.Done();
                };
            }, [&]() -> Finish {
                period(engineChart);
                Days days;
                while (engineChart.Step()) {
                    const std::string_view day = engineChart.Utf8(2).substr(0, 10);
                    if (day != firstDay) days.Add(day, engineChart.Int(0), engineChart.Real(1));
                }
                return [c = days.Done()] { return c; };
            });
    }
    sqlite3_close(writer);
}

// A copy of the catalogue without any index, as a user's own file may be; made once and kept.
std::string WithoutIndexes(const std::string& path) {
    const std::string bare = path.substr(0, path.size() - std::strlen(".sqlite")) + "-noindex.sqlite";
    if (std::filesystem::exists(bare)) return bare;
    const std::string work = bare + ".new";
    std::filesystem::copy_file(path, work, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(work.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    std::vector<std::string> names;
    {
        Plain list(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL");
        while (list.Step()) names.emplace_back(list.Utf8(0));
    }
    for (const std::string& name : names)
        Check(sqlite3_exec(db, ("DROP INDEX \"" + name + "\"").c_str(), nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    std::filesystem::rename(work, bare);
    return bare;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(
        argc, argv,
        "[--pairs N] [--skip JOB[,JOB]] [--indexes with|without|both] [--cap SECONDS] [--capped VARIANT/JOB/SIDE[,...]]\n"
        "       [--held] [--cpu] [ITEMS...]",
        "The scale sweep of every lookup, report and page against plain SQL and the engine, on catalogues of ITEMS\n"
        "(2500 10000 25000 100000) items and 100 movements per item, kept in the build's bench-catalogues folder;\n"
        "N (5) rounds per job, a side stopped after SECONDS (600).\n");
    int pairs = 5;
    std::set<std::string> skip;
    std::vector<long long> sizes;
    std::vector<std::string> variants = {"indexes", "no indexes"};
    const std::vector<std::string>& args = usage.Arguments();
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        const bool valued = arg == "--pairs" || arg == "--skip" || arg == "--cap" || arg == "--capped" || arg == "--indexes";
        if (valued && k + 1 == args.size()) usage.Fail(arg + " needs a value");
        if (arg == "--pairs") {
            pairs = static_cast<int>(usage.Integer(args[++k], "--pairs", 1, 1000));
        } else if (arg == "--skip") {
            std::stringstream list(args[++k]);
            for (std::string job; std::getline(list, job, ',');) skip.insert(job);
        } else if (arg == "--cap") {
            capMs = 1000 * usage.Real(args[++k], "--cap", 0.001, 1e6);
        } else if (arg == "--held") {
            heldPeriod = true;
        } else if (arg == "--cpu") {
            cpuClock = true;
        } else if (arg == "--capped") {
            std::stringstream list(args[++k]);
            for (std::string side; std::getline(list, side, ',');) capped.insert(side);
        } else if (arg == "--indexes") {
            const std::string& which = usage.Choice(args[++k], "--indexes", {"with", "without", "both"});
            if (which == "with") variants = {"indexes"};
            else if (which == "without") variants = {"no indexes"};
            else variants = {"indexes", "no indexes"};
        } else if (bench::Usage::IsOption(arg)) {
            usage.Fail("unknown option " + arg);
        } else {
            sizes.push_back(usage.Integer(arg, "ITEMS", 1, 100000000));
        }
    }
    if (sizes.empty()) sizes = {2500, 10000, 25000, 100000};

    const std::string cache = std::string(VELMOR_BINARY_DIR) + "/bench-catalogues";
    std::filesystem::create_directories(cache);
    struct Catalogue {
        long long items;
        std::string variant, alias, path;
    };
    std::vector<Catalogue> catalogues;
    std::string aliases;
    for (long long n : sizes) {
        const std::string path = cache + "/items-" + std::to_string(n) + ".sqlite";
        if (!std::filesystem::exists(path)) {
            std::printf("making a catalogue of %lld items and %lld movements...\n", n, n * 100);
            std::fflush(stdout);
            const uint64_t t0 = os::QueryPerformanceCounter();
            const std::string command = std::string(VELMOR_DBGEN) + " catalogue " + VELMOR_BINARY_DIR +
                                        "/velmor-schema.sqlite " + path + " " + std::to_string(n) + " " + kEnd;
            if (std::system(command.c_str()) != 0) return 1;
            std::printf("  made in %.1f s\n", static_cast<double>(os::QueryPerformanceCounter() - t0) / 1e9);
        }
        for (const std::string& variant : variants) {
            const bool bare = variant != "indexes";
            const std::string alias = "BENCH" + std::to_string(n) + (bare ? "X" : "");
            catalogues.push_back({n, variant, alias, bare ? WithoutIndexes(path) : path});
            aliases += alias + "=" + catalogues.back().path + "\n";
        }
    }
    const bench::ScratchFolder scratch("velmor-bench");
    const std::string& folder = scratch.Path();
    os::SetProgramFolder(folder);
    os::WriteFileAtomic(folder + "/velmor.aliases", aliases);

    std::printf("\n%d rounds per job (%d for the entry lookups), ms of %s; ratios of the medians; the period %s\n", pairs,
                std::max(pairs, 21), cpuClock ? "processor time" : "the wall clock",
                heldPeriod ? "held" : "read row by row");
    std::printf("%8s  %-10s %-34s %10s %10s %10s %10s %7s %7s %7s %8s  %s\n", "items", "catalogue", "job", "ours min",
                "ours med", "plain med", "engine med", "o/p", "o/e", "p/e", "samples", "content (same on every side)");
    for (const Catalogue& c : catalogues) Sweep(c.items, c.variant, c.alias, c.path, pairs, skip);

    std::vector<std::string> jobs;
    for (const Row& r : results)
        if (std::find(jobs.begin(), jobs.end(), r.job) == jobs.end()) jobs.push_back(r.job);
    auto find = [&](long long n, const std::string& variant, const std::string& job) {
        const auto r = std::find_if(results.begin(), results.end(),
                                    [&](const Row& x) { return x.items == n && x.variant == variant && x.job == job; });
        return r == results.end() ? nullptr : &*r;
    };
    for (const std::string& variant : variants) {
        std::printf("\nthe sweep, %s (medians in ms: ours / plain / engine, then ours/plain and ours/engine; "
                    "every side's rows had the same digest)\n%-34s",
                    variant.c_str(), "job");
        for (long long n : sizes) std::printf(" | %8lld items %35s", n, "");
        std::printf("\n");
        for (const std::string& job : jobs) {
            std::printf("%-34s", job.c_str());
            for (long long n : sizes) {
                if (const Row* r = find(n, variant, job)) {
                    const Sides& x = r->sides;
                    std::printf(" | %s / %s / %s %s %s", Figure(x.ours.median, 9, 1).c_str(),
                                Figure(x.plain.median, 9, 1).c_str(), Figure(x.engine.median, 9, 1).c_str(),
                                Figure(x.ours.median / x.plain.median, 5, 2).c_str(),
                                Figure(x.ours.median / x.engine.median, 5, 2).c_str());
                } else
                    std::printf(" | %50s", "not run");
            }
            std::printf("\n");
        }
        std::printf("\ngrowth from a quarter of the items to all of them, %s (ours / plain / engine, then ours' growth "
                    "over the engine's)\n", variant.c_str());
        for (const std::string& job : jobs) {
            std::printf("%-34s", job.c_str());
            for (long long n : sizes) {
                const Row* quarter = find(n / 4, variant, job);
                const Row* whole = find(n, variant, job);
                if (n % 4 != 0 || !quarter || !whole) continue;
                const double ours = whole->sides.ours.median / quarter->sides.ours.median;
                const double engine = whole->sides.engine.median / quarter->sides.engine.median;
                std::printf(" | %lld -> %lld: %s / %s / %s %s", n / 4, n, Figure(ours, 5, 2).c_str(),
                            Figure(whole->sides.plain.median / quarter->sides.plain.median, 5, 2).c_str(),
                            Figure(engine, 5, 2).c_str(), Figure(ours / engine, 5, 2).c_str());
            }
            std::printf("\n");
        }
    }
    return 0;
}
