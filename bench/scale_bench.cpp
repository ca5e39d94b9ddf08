// The scale sweep: each lookup, report and page through the program's own code ("ours") against two
// plain sides through the SQLite C API on the same connection set-up (the program's LOWER, WAL), with
// their statements kept prepared. "plain" yields the same rows and converts what it reads as the
// program does (texts to Windows-1251, numbers, quantities and dates to their text forms) and writes
// them as the sqlite3 client does (list mode); "engine" reads the same rows with typed column reads,
// names items by a join and converts nothing: the engine's own time. Generated catalogues of N items
// and 100 x N movements over a year, each also without any index. The three sides run in rotating
// order; min and median of the rounds are printed with the ratios of the medians, and at the end the
// growth of each job from a quarter of the items to all of them where both sizes ran.
//   bench/scale_bench [--pairs N] [--skip JOB[,JOB]] [--indexes with|without|both] [--cap SECONDS]
//                     [--capped VARIANT/JOB/SIDE[,...]] [--walk] ITEMS...
//                                         (default 5 rounds, 2500 10000 25000 100000 items, both, 30 s)
// A side whose run takes longer than the cap is not run again for that job (see Rounds); "-" marks it.
// --capped "no indexes/year-page/plain,..." leaves sides out from the start: a quadratic side on a
// large catalogue would take hours for its first run. --walk opens the period of the report window
// and the chart unidirectionally, so that it is read row by row rather than held.
// Catalogues are made once by dbgen and kept in build/bench-catalogues.
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
#include "web/CataloguePages.h"

namespace {

namespace f = catalogue::field;

// The catalogues' movements end the day before this one; the pages' "now" is this day at noon.
const char* const kEnd = "2026-12-01";
const text::TDateTime kNow = text::EncodeDateTime({2026, 12, 1, 12, 0, 0, 0});

double Ms(uint64_t from, uint64_t to) { return static_cast<double>(to - from) / 1e6; }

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
};

Figures Of(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

struct Sides {
    Figures ours, plain, engine;
};

// A side whose run took longer than this is run no more for its job, and not at all on the larger
// catalogues of the same kind: a quadratic side would take hours there.
double capMs = 30000;
// The report window and the chart read their period row by row instead of holding it (--walk).
bool walkPeriod = false;
std::set<std::string> capped;  // "variant/job/side"

// Runs the three sides in rounds, rotating which goes first; `prepare` runs untimed before each run.
// Each side returns a check value (rows seen): ours and plain must agree, and the engine too where
// `engineRows` says its value counts the same rows.
Sides Rounds(const std::string& key, int rounds, const std::function<void()>& prepare,
             const std::function<int64_t()>& ours, const std::function<int64_t()>& plain,
             const std::function<int64_t()>& engine, bool engineRows = true) {
    const std::function<int64_t()>* sides[3] = {&ours, &plain, &engine};
    const char* const names[3] = {"ours", "plain", "engine"};
    bool skipped[3];
    for (int side = 0; side < 3; ++side) skipped[side] = capped.count(key + "/" + names[side]) > 0;
    std::vector<double> ms[3];
    int64_t checks[3] = {-1, -1, -1};
    for (int r = 0; r < rounds; ++r) {
        bool ran[3] = {false, false, false};
        for (int k = 0; k < 3; ++k) {
            const int side = (r + k) % 3;
            if (skipped[side]) continue;
            prepare();
            const uint64_t start = os::QueryPerformanceCounter();
            checks[side] = (*sides[side])();
            ms[side].push_back(Ms(start, os::QueryPerformanceCounter()));
            ran[side] = true;
            if (ms[side].back() > capMs) {
                skipped[side] = true;
                capped.insert(key + "/" + names[side]);
            }
        }
        const bool disagree = (ran[0] && ran[1] && checks[0] != checks[1]) ||
                              (engineRows && ran[2] && ((ran[0] && checks[0] != checks[2]) || (ran[1] && checks[1] != checks[2])));
        if (disagree) {
            std::fprintf(stderr, "the sides disagree: %lld, %lld and %lld rows\n", static_cast<long long>(checks[0]),
                         static_cast<long long>(checks[1]), static_cast<long long>(checks[2]));
            std::exit(1);
        }
        if (!ran[0] && !ran[1] && !ran[2]) break;
    }
    return {Of(ms[0]), Of(ms[1]), Of(ms[2])};
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The plain side writes the rows as the sqlite3 client does in its list mode: fields as text
// separated by "|", a line per row; numbers and dates in the program's text forms, texts converted.
struct Out {
    std::string text;
    int64_t rows = 0;
    void Field(std::string_view v) {
        text += v;
        text += '|';
    }
    void End() {
        text.back() = '\n';
        ++rows;
    }
};

// A prepared statement of the plain side, kept for the whole run.
class Plain {
public:
    Plain(sqlite3* db, const char* sql) : db_(db) { Check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr), db); }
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
    std::string Text(int c) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return t ? text::FromUtf8(std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(stmt_, c)))) : "";
    }
    int64_t Quant(int c) const { return text::QuantFromDouble(sqlite3_column_double(stmt_, c)); }
    // The engine side's reads: the stored values as they are, folded into a figure that uses them.
    int64_t Raw(int c) const {
        switch (sqlite3_column_type(stmt_, c)) {
            case SQLITE_INTEGER: return sqlite3_column_int64(stmt_, c);
            case SQLITE_FLOAT: return static_cast<int64_t>(sqlite3_column_double(stmt_, c));
            case SQLITE_NULL: return 0;
            default: sqlite3_column_text(stmt_, c); return sqlite3_column_bytes(stmt_, c);
        }
    }
    int64_t Int(int c) const { return sqlite3_column_int64(stmt_, c); }
    text::TDateTime Date(int c) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        text::TDateTime d = 0;
        if (t) db::ParseIsoDateTime(std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(stmt_, c))), d);
        return d;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

std::string IsoOf(text::TDateTime t) {
    const text::DateParts p = text::DecodeDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

size_t Count(const std::string& page, const char* what) {
    size_t n = 0;
    for (size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
}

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
    std::printf("%8lld  %-10s %-34s %s %s %s %s %s %s %s  %s\n", r.items, r.variant.c_str(), r.job.c_str(),
                Figure(s.ours.min, 10, 3).c_str(), Figure(s.ours.median, 10, 3).c_str(),
                Figure(s.plain.median, 10, 3).c_str(), Figure(s.engine.median, 10, 3).c_str(),
                Figure(s.ours.median / s.plain.median, 7, 2).c_str(), Figure(s.ours.median / s.engine.median, 7, 2).c_str(),
                Figure(s.plain.median / s.engine.median, 7, 2).c_str(), r.note.c_str());
    std::fflush(stdout);
}

void Record(long long items, const std::string& variant, const std::string& job, const Sides& sides) {
    results.push_back({items, variant, job, sides, ""});
    Print(results.back());
}

void Sweep(long long items, const std::string& variant, const std::string& alias, const std::string& path, int pairs,
           const std::set<std::string>& skip) {
    db::Connection plainConnection(path);  // the same set-up as the program's connections
    sqlite3* plain = plainConnection.Handle();
    sqlite3* writer = nullptr;  // another program writing to the catalogue
    Check(sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), writer);
    sqlite3_busy_timeout(writer, 30000);
    auto wanted = [&](const char* job) { return !skip.count(job); };
    auto record = [&](const std::string& job, const Sides& sides) { Record(items, variant, job, sides); };
    // The key under which a job's slow sides are remembered across catalogue sizes.
    auto key = [&](const char* job) { return variant + "/" + job; };

    // The entry window's lookup: its tables stay open, as the window keeps them.
    db::Table reactiv, storage, warn;
    for (auto [table, name] : {std::pair{&reactiv, "REACTIV.DB"}, {&storage, "STORAGE.DB"}, {&warn, "WARNCLASS.DB"}}) {
        table->SetDatabaseName(alias);
        table->SetTableName(name);
        table->Open();
    }
    // All runs of a round look up one code; each round another.
    int next = 0;
    auto code = [&] { return static_cast<int32_t>(1 + (static_cast<long long>((next + 2) / 3) * 7919) % items); };
    auto lookupOurs = [&]() -> int64_t {
        const int32_t c = code();
        const bool equipment = c % 8 == 6;
        const int count = reactiv.RecordCount();
        const int recNo = reactiv.FindLastRecNo("R_code=" + catalogue::IntCondition(c) +
                                                " AND IFNULL(is_equipment,0)=" + catalogue::BoolCondition(equipment));
        int64_t seen = 0;
        if (recNo > 0) {
            reactiv.SetRecNo(recNo);
            const int32_t cls = reactiv.FieldByName(f::R_class).AsInteger();
            const int32_t place = reactiv.FieldByName(f::S_code).AsInteger();
            seen += reactiv.FieldByName(f::R_current_quant).AsCurrency() + reactiv.FieldByName(f::R_year_quant).AsCurrency();
            seen += reactiv.FieldByName(f::R_name).AsString().size() + reactiv.FieldByName(f::R_formul).AsString().size() +
                    reactiv.FieldByName(f::R_comment).AsString().size();
            reactiv.SetRecNo(count);
            warn.SetRecNo(cls);
            seen += warn.FieldByName(f::W_text).AsString().size();
            if (place != 0) {
                storage.SetRecNo(place);
                seen += storage.FieldByName(f::S_name).AsString().size() + storage.FieldByName(f::S_place).AsString().size();
            }
        }
        return seen;
    };
    Plain item(plain,
               "SELECT R_class,S_code,R_current_quant,R_year_quant,R_name,R_formul,R_comment FROM REACTIV "
               "WHERE R_code=?1 AND IFNULL(is_equipment,0)=?2 ORDER BY rowid DESC LIMIT 1");
    Plain warnRow(plain, "SELECT W_text FROM WARNCLASS WHERE rowid=?1");
    Plain placeRow(plain, "SELECT S_name,S_place FROM STORAGE WHERE rowid=?1");
    // The plain side converts what it reads; the engine side reads the stored values as they are.
    auto lookupSide = [&](bool convert) -> int64_t {
        const int32_t c = code();
        sqlite3_bind_int(*item, 1, c);
        sqlite3_bind_int(*item, 2, c % 8 == 6);
        auto text = [&](const Plain& p, int column) { return convert ? static_cast<int64_t>(p.Text(column).size()) : p.Raw(column); };
        int64_t seen = 0;
        if (item.Step()) {
            const int64_t cls = item.Int(0), place = item.Int(1);
            seen += convert ? item.Quant(2) + item.Quant(3) : item.Raw(2) + item.Raw(3);
            seen += text(item, 4) + text(item, 5) + text(item, 6);
            item.Done();
            sqlite3_bind_int64(*warnRow, 1, cls);
            if (warnRow.Step()) seen += text(warnRow, 0);
            warnRow.Done();
            if (place != 0) {
                sqlite3_bind_int64(*placeRow, 1, place);
                if (placeRow.Step()) seen += text(placeRow, 0) + text(placeRow, 1);
                placeRow.Done();
            }
        }
        return seen;
    };
    const int lookupPairs = std::max(pairs, 21);
    auto lookupPlain = [&] { return lookupSide(true); };
    auto lookupEngine = [&] { return lookupSide(false); };
    if (wanted("entry")) {
        lookupOurs();  // the window's first lookup reads the record list
        record("entry lookup (one key press)", Rounds(key("entry"), lookupPairs, [&] { ++next; }, lookupOurs, lookupPlain, lookupEngine, false));
    }
    if (wanted("entry-changed"))
        record("entry lookup after another writer",
               Rounds(key("entry-changed"), lookupPairs,
                      [&] {
                          ++next;
                          Check(sqlite3_exec(writer, "UPDATE REACTIV SET R_current_quant=R_current_quant+1 WHERE R_code=1",
                                             nullptr, nullptr, nullptr),
                                writer);
                      },
                      lookupOurs, lookupPlain, lookupEngine, false));

    // The information window's lookup: the item count for the code box, then the item, its class,
    // place and movements, each a query of its own.
    if (wanted("info")) {
        db::Query q1, q2, q3, q4;
        for (db::Query* q : {&q1, &q2, &q3, &q4}) q->SetDatabaseName(alias);
        auto reopen = [](db::Query& q, const std::string& sql) {
            q.Close();
            q.SQL.Clear();
            q.SQL.Add(sql);
            q.Open();
        };
        Plain all(plain, "SELECT * FROM REACTIV");
        Plain counted(plain, "SELECT count(*) FROM REACTIV");
        Plain one(plain, "SELECT * FROM REACTIV WHERE R_code=?1");
        Plain cls(plain, "SELECT * FROM WARNCLASS WHERE R_class=?1");
        Plain place(plain, "SELECT * FROM STORAGE WHERE S_code =?1");
        Plain moves(plain, "SELECT BS_code,BS_isinput,BS_ioquant,BS_date,BS_comment FROM BALANSE WHERE R_code =?1");
        // The engine counts the items; the plain side reads every row, as the window's count did.
        auto side = [&](bool convert) -> int64_t {
            const int32_t c = code();
            int64_t seen = 0;
            if (convert) {
                while (all.Step()) {
                    ++seen;
                    for (int k = 0; k < sqlite3_column_count(*all); ++k) sqlite3_column_text(*all, k);
                }
            } else {
                if (counted.Step()) seen += counted.Int(0);
                counted.Done();
            }
            sqlite3_bind_int(*one, 1, c);
            int64_t clsNo = 0, placeNo = 0;
            if (one.Step()) {
                seen += convert ? static_cast<int64_t>(one.Text(1).size()) : 0;
                clsNo = one.Int(7);
                placeNo = one.Int(8);
            }
            one.Done();
            sqlite3_bind_int64(*cls, 1, clsNo);
            if (cls.Step()) seen += convert ? static_cast<int64_t>(cls.Text(1).size()) : 0;
            cls.Done();
            sqlite3_bind_int64(*place, 1, placeNo);
            if (place.Step()) seen += convert ? static_cast<int64_t>(place.Text(1).size()) : 0;
            place.Done();
            sqlite3_bind_int(*moves, 1, c);
            while (moves.Step()) {
                ++seen;
                if (convert) {
                    moves.Quant(2);
                    moves.Date(3);
                    moves.Text(4);
                } else {
                    moves.Raw(2);
                    moves.Raw(3);
                    moves.Raw(4);
                }
            }
            return seen;
        };
        record("information window lookup", Rounds(key("info"), pairs, [&] { ++next; }, [&]() -> int64_t {
                   const int32_t c = code();
                   reopen(q1, "SELECT * FROM REACTIV");
                   int64_t seen = q1.RecordCount();
                   reopen(q1, "SELECT * FROM REACTIV WHERE R_code=" + catalogue::IntCondition(c));
                   seen += q1.FieldByName(f::R_name).AsString().size();
                   reopen(q2, "SELECT * FROM WARNCLASS WHERE R_class=" +
                                  catalogue::IntCondition(q1.FieldByName(f::R_class).AsInteger()));
                   seen += q2.FieldByName(f::W_text).AsString().size();
                   reopen(q3, "SELECT * FROM STORAGE WHERE S_code =" +
                                  catalogue::IntCondition(q1.FieldByName(f::S_code).AsInteger()));
                   seen += q3.FieldByName(f::S_name).AsString().size();
                   reopen(q4, "SELECT BS_code,BS_isinput,BS_ioquant,BS_date,BS_comment FROM BALANSE WHERE R_code =" +
                                  catalogue::IntCondition(c));
                   seen += q4.RecordCount();
                   return seen;
               }, [&] { return side(true); }, [&] { return side(false); }, false));
    }

    // The web name search.
    const std::string typed = "ХЛОРИД";
    if (wanted("search")) {
        Plain search(plain, "SELECT R_code,R_name,R_comment FROM REACTIV WHERE LOWER(R_name) LIKE ?1");
        const std::string pattern = text::ToUtf8(catalogue::NameSearchPattern(typed));
        record("web name search", Rounds(key("search"), pairs, [] {}, [&]() -> int64_t {
                   return static_cast<int64_t>(Count(WholePage([&](http::ResponseInfo& r) { web::NameSearchPage(alias, typed, r); }), "<tr><td>") - 1);
               }, [&]() -> int64_t {
                   sqlite3_bind_text(*search, 1, pattern.c_str(), -1, SQLITE_STATIC);
                   Out out;
                   while (search.Step()) {
                       out.Field(text::IntToStr(search.Int(0)));
                       out.Field(search.Text(1));
                       out.Field(search.Text(2));
                       out.End();
                   }
                   return out.rows;
               }, [&]() -> int64_t {
                   sqlite3_bind_text(*search, 1, pattern.c_str(), -1, SQLITE_STATIC);
                   int64_t rows = 0, sum = 0;
                   for (; search.Step(); ++rows) sum += search.Raw(0) + search.Raw(1) + search.Raw(2);
                   return sum >= 0 ? rows : -1;
               }));
    }

    // Every item with its columns: the web plan page and the purchase plan window.
    Plain everyItem(plain, "SELECT * FROM REACTIV");
    auto itemsPlain = [&]() -> int64_t {
        Out out;
        while (everyItem.Step()) {
            out.Field(text::IntToStr(everyItem.Int(0)));
            for (int c : {1, 2, 3}) out.Field(everyItem.Text(c));
            for (int c : {4, 5}) out.Field(text::QuantToStr(everyItem.Quant(c)));
            for (int c : {6, 7, 8}) out.Field(text::IntToStr(everyItem.Int(c)));
            out.End();
        }
        return out.rows;
    };
    auto itemsEngine = [&]() -> int64_t {
        int64_t rows = 0, sum = 0;
        for (; everyItem.Step(); ++rows)
            for (int c = 0; c < 9; ++c) sum += everyItem.Raw(c);
        return sum >= 0 ? rows : -1;
    };
    if (wanted("plan-page"))
        record("web plan page", Rounds(key("plan-page"), pairs, [] {}, [&]() -> int64_t {
                   return static_cast<int64_t>(Count(WholePage([&](http::ResponseInfo& r) { web::PlanPage(alias, r); }), "</tr><tr>") - 1);
               }, itemsPlain, itemsEngine));
    if (wanted("plan-window")) {
        db::Query query;
        query.SetDatabaseName(alias);
        record("purchase plan window", Rounds(key("plan-window"), pairs, [] {}, [&]() -> int64_t {
                   const auto page = reports::PurchasePlanPage(query, reports::PlanColumns{true, true});
                   return page ? static_cast<int64_t>(Count(*page, "</tr><tr>") - 1) : 0;
               }, itemsPlain, itemsEngine));
    }

    // The year of outgoing movements: the web page names each movement's item by the last row of its
    // code, the report window by the first. The engine names them by a plain join, which gives the
    // same rows where codes are unique, as in the generated catalogues.
    const text::TDateTime today = text::DateOf(kNow);
    text::DateParts ago = text::DecodeDateTime(today);
    --ago.year;
    const text::TDateTime start = text::EncodeDateTime(ago);
    const std::string from = IsoOf(start), to = IsoOf(today);
    auto period = [&](Plain& p) {
        sqlite3_bind_text(*p, 1, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(*p, 2, to.c_str(), -1, SQLITE_TRANSIENT);
    };
    auto engineRows = [&](Plain& p, int columns) -> int64_t {
        period(p);
        int64_t rows = 0, sum = 0;
        for (; p.Step(); ++rows)
            for (int c = 0; c < columns; ++c) sum += p.Raw(c);
        return sum >= 0 ? rows : -1;
    };
    if (wanted("year-page")) {
        Plain year(plain,
                   "SELECT BS_code,BS_ioquant,R_code,(SELECT R_name FROM REACTIV r WHERE r.R_code=b.R_code ORDER BY rowid "
                   "DESC LIMIT 1),BS_date,BS_comment FROM BALANSE b WHERE (BS_date between ?1 and ?2) AND "
                   "(BS_isinput=False) ORDER BY BS_date");
        Plain joined(plain,
                     "SELECT b.BS_code,b.BS_ioquant,b.R_code,r.R_name,b.BS_date,b.BS_comment FROM BALANSE b "
                     "LEFT JOIN REACTIV r ON r.R_code=b.R_code WHERE (b.BS_date between ?1 and ?2) AND "
                     "(b.BS_isinput=False) ORDER BY b.BS_date");
        record("web last-year page", Rounds(key("year-page"), pairs, [] {}, [&]() -> int64_t {
                   const std::string page = WholePage([&](http::ResponseInfo& r) { web::ConsumptionPage(alias, kNow, r); });
                   return static_cast<int64_t>(Count(page, "</tr><tr>") - 1);
               }, [&]() -> int64_t {
                   period(year);
                   Out out;
                   while (year.Step()) {
                       out.Field(text::IntToStr(year.Int(0)));
                       out.Field(text::QuantToStr(year.Quant(1)));
                       out.Field(text::IntToStr(year.Int(2)));
                       out.Field(year.Text(3));
                       out.Field(text::DateToStr(year.Date(4)));
                       out.Field(year.Text(5));
                       out.End();
                   }
                   return out.rows;
               }, [&] { return engineRows(joined, 6); }));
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
        moves.SetUniDirectional(walkPeriod);
        lookup.SetDatabaseName(alias);
        Plain report(plain,
                     "SELECT b.BS_code,b.BS_ioquant,b.BS_date,b.BS_comment,r.R_name,r.R_comment,r.is_equipment "
                     "FROM BALANSE b LEFT JOIN REACTIV r ON r.rowid=(SELECT rowid FROM REACTIV WHERE R_code=b.R_code "
                     "ORDER BY rowid LIMIT 1) WHERE (b.BS_date between ?1 and ?2) AND (b.BS_isinput=False) "
                     "ORDER BY b.BS_date");
        Plain joined(plain,
                     "SELECT b.BS_code,b.BS_ioquant,b.BS_date,b.BS_comment,r.R_name,r.R_comment,r.is_equipment "
                     "FROM BALANSE b LEFT JOIN REACTIV r ON r.R_code=b.R_code WHERE (b.BS_date between ?1 and ?2) AND "
                     "(b.BS_isinput=False) ORDER BY b.BS_date");
        const reports::ReportColumns all{true, true, true, true, true};
        record("consumption report window", Rounds(key("report-window"), pairs, [] {}, [&]() -> int64_t {
                   reports::LoadPeriod(moves, start, today);
                   const std::string page =
                       reports::ConsumptionReportPage(moves, lookup, start, today, all, reports::KindFilter::All);
                   moves.Close();
                   return static_cast<int64_t>(Count(page, "</tr><tr>") - 1);
               }, [&]() -> int64_t {
                   period(report);
                   Out out;
                   while (report.Step()) {
                       out.Field(text::IntToStr(report.Int(0)));
                       out.Field(text::QuantToStr(report.Quant(1)));
                       out.Field(text::DateToStr(report.Date(2)));
                       for (int c : {3, 4, 5}) out.Field(report.Text(c));
                       out.Field(text::IntToStr(report.Int(6)));
                       out.End();
                   }
                   return out.rows;
               }, [&] { return engineRows(joined, 7); }));
    }
    if (wanted("chart")) {
        db::Query moves;
        moves.SetDatabaseName(alias);
        moves.SetUniDirectional(walkPeriod);
        Plain chart(plain,
                    "SELECT R_code,BS_ioquant,BS_date FROM BALANSE WHERE (BS_date between ?1 and ?2) AND "
                    "(BS_isinput=False) ORDER BY BS_date");
        reports::ChartOptions options;
        options.table = true;
        record("consumption chart", Rounds(key("chart"), pairs, [] {}, [&]() -> int64_t {
                   reports::LoadPeriod(moves, start, today);
                   reports::ConsumptionChartPage(moves, start, today, options);
                   // The chart walks the period to its end: the record number is the rows read.
                   const int found = moves.RecNo();
                   moves.Close();
                   return found;
               }, [&]() -> int64_t {
                   period(chart);
                   Out out;
                   while (chart.Step()) {
                       out.Field(text::IntToStr(chart.Int(0)));
                       out.Field(text::QuantToStr(chart.Quant(1)));
                       out.Field(text::DateToStr(chart.Date(2)));
                       out.End();
                   }
                   return out.rows;
               }, [&] { return engineRows(chart, 3); }));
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
        while (list.Step()) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(*list, 0)));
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
    int pairs = 5;
    std::set<std::string> skip;
    std::vector<long long> sizes;
    std::vector<std::string> variants = {"indexes", "no indexes"};
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--pairs" && k + 1 < argc) {
            pairs = std::max(1, std::atoi(argv[++k]));
        } else if (arg == "--skip" && k + 1 < argc) {
            std::stringstream list(argv[++k]);
            for (std::string job; std::getline(list, job, ',');) skip.insert(job);
        } else if (arg == "--cap" && k + 1 < argc) {
            capMs = 1000 * std::atof(argv[++k]);
        } else if (arg == "--walk") {
            walkPeriod = true;
        } else if (arg == "--capped" && k + 1 < argc) {
            std::stringstream list(argv[++k]);
            for (std::string side; std::getline(list, side, ',');) capped.insert(side);
        } else if (arg == "--indexes" && k + 1 < argc) {
            const std::string which = argv[++k];
            if (which == "with") variants = {"indexes"};
            else if (which == "without") variants = {"no indexes"};
        } else {
            sizes.push_back(std::atoll(arg.c_str()));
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
            std::printf("  made in %.1f s\n", Ms(t0, os::QueryPerformanceCounter()) / 1000);
        }
        for (const std::string& variant : variants) {
            const bool bare = variant != "indexes";
            const std::string alias = "BENCH" + std::to_string(n) + (bare ? "X" : "");
            catalogues.push_back({n, variant, alias, bare ? WithoutIndexes(path) : path});
            aliases += alias + "=" + catalogues.back().path + "\n";
        }
    }
    char pattern[] = "/tmp/velmor-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    os::SetProgramFolder(folder);
    os::WriteFileAtomic(folder + "/velmor.aliases", aliases);

    std::printf("\n%d rounds per job (21 for the entry lookup), ms; ratios of the medians\n", pairs);
    std::printf("%8s  %-10s %-34s %10s %10s %10s %10s %7s %7s %7s\n", "items", "catalogue", "job", "ours min", "ours med",
                "plain med", "engine med", "o/p", "o/e", "p/e");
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
        std::printf("\nthe sweep, %s (medians in ms: ours / plain / engine, then ours/plain and ours/engine)\n%-34s",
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
        std::printf("\ngrowth from a quarter of the items to all of them, %s (ours / plain / engine)\n", variant.c_str());
        for (const std::string& job : jobs) {
            std::printf("%-34s", job.c_str());
            for (long long n : sizes) {
                const Row* quarter = find(n / 4, variant, job);
                const Row* whole = find(n, variant, job);
                if (n % 4 != 0 || !quarter || !whole) continue;
                std::printf(" | %lld -> %lld: %s / %s / %s", n / 4, n,
                            Figure(whole->sides.ours.median / quarter->sides.ours.median, 5, 2).c_str(),
                            Figure(whole->sides.plain.median / quarter->sides.plain.median, 5, 2).c_str(),
                            Figure(whole->sides.engine.median / quarter->sides.engine.median, 5, 2).c_str());
            }
            std::printf("\n");
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
