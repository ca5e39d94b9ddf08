// The scale sweep: each lookup, report and page through the program's own code ("ours") against the
// plain SQL that yields the same rows through the SQLite C API ("plain"), on generated catalogues of
// N items and 100 x N movements over a year. Both sides use a connection set up alike (the program's
// LOWER, WAL), keep their statements prepared, and convert what they read alike: texts to
// Windows-1251, numbers, quantities and dates to their text forms. The plain side writes the rows as
// the sqlite3 client does (list mode); ours writes the page. The sides run in alternating pairs; min
// and median of the pairs are printed with the ratio of the medians.
//   bench/scale_bench [--pairs N] [--skip JOB[,JOB]] ITEMS...      (default 1000 10000 100000)
// Catalogues are made once by dbgen and kept in build/bench-catalogues.
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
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

struct Figures {
    double min = 0, median = 0;
};

Figures Of(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// Runs the two sides in pairs, alternating which goes first; `prepare` runs untimed before each run.
// Each side returns a check value (rows seen); both must agree.
std::pair<Figures, Figures> Pairs(int pairs, const std::function<void()>& prepare,
                                  const std::function<int64_t()>& ours, const std::function<int64_t()>& plain) {
    std::vector<double> a, b;
    int64_t checkA = -1, checkB = -1;
    auto run = [&](const std::function<int64_t()>& side, std::vector<double>& into, int64_t& check) {
        prepare();
        const uint64_t start = os::QueryPerformanceCounter();
        check = side();
        into.push_back(Ms(start, os::QueryPerformanceCounter()));
    };
    for (int p = 0; p < pairs; ++p) {
        if (p % 2 == 0) {
            run(ours, a, checkA);
            run(plain, b, checkB);
        } else {
            run(plain, b, checkB);
            run(ours, a, checkA);
        }
        if (checkA != checkB) {
            std::fprintf(stderr, "the two sides disagree: %lld rows against %lld\n", static_cast<long long>(checkA),
                         static_cast<long long>(checkB));
            std::exit(1);
        }
    }
    return {Of(a), Of(b)};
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
    std::string job;
    Figures ours, plain;
    std::string note;
};

std::vector<Row> results;

void Print(const Row& r) {
    std::printf("%8lld  %-34s %10.3f %10.3f %10.3f %10.3f %7.2f  %s\n", r.items, r.job.c_str(), r.ours.min, r.ours.median,
                r.plain.min, r.plain.median, r.ours.median / r.plain.median, r.note.c_str());
    std::fflush(stdout);
}

void Record(long long items, const std::string& job, std::pair<Figures, Figures> f, const std::string& note = "") {
    results.push_back({items, job, f.first, f.second, note});
    Print(results.back());
}

void Sweep(long long items, const std::string& path, int pairs, const std::set<std::string>& skip) {
    const std::string alias = "BENCH" + std::to_string(items);
    db::Connection plainConnection(path);  // the same set-up as the program's connections
    sqlite3* plain = plainConnection.Handle();
    sqlite3* writer = nullptr;  // another program writing to the catalogue
    Check(sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), writer);
    sqlite3_busy_timeout(writer, 30000);
    auto wanted = [&](const char* job) { return !skip.count(job); };

    // The entry window's lookup: its tables stay open, as the window keeps them.
    db::Table reactiv, storage, warn;
    for (auto [table, name] : {std::pair{&reactiv, "REACTIV.DB"}, {&storage, "STORAGE.DB"}, {&warn, "WARNCLASS.DB"}}) {
        table->SetDatabaseName(alias);
        table->SetTableName(name);
        table->Open();
    }
    // Both runs of a pair look up one code; each pair another.
    int next = 0;
    auto code = [&] { return static_cast<int32_t>(1 + (static_cast<long long>((next + 1) / 2) * 7919) % items); };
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
    auto lookupPlain = [&]() -> int64_t {
        const int32_t c = code();
        sqlite3_bind_int(*item, 1, c);
        sqlite3_bind_int(*item, 2, c % 8 == 6);
        int64_t seen = 0;
        if (item.Step()) {
            const int64_t cls = item.Int(0), place = item.Int(1);
            seen += item.Quant(2) + item.Quant(3) + item.Text(4).size() + item.Text(5).size() + item.Text(6).size();
            item.Done();
            sqlite3_bind_int64(*warnRow, 1, cls);
            if (warnRow.Step()) seen += warnRow.Text(0).size();
            warnRow.Done();
            if (place != 0) {
                sqlite3_bind_int64(*placeRow, 1, place);
                if (placeRow.Step()) seen += placeRow.Text(0).size() + placeRow.Text(1).size();
                placeRow.Done();
            }
        }
        return seen;
    };
    const int lookupPairs = std::max(pairs, 21);
    if (wanted("entry")) {
        lookupOurs();  // the window's first lookup reads the record list
        Record(items, "entry lookup (one key press)", Pairs(lookupPairs, [&] { ++next; }, lookupOurs, lookupPlain));
    }
    if (wanted("entry-changed"))
        Record(items, "entry lookup after another writer",
               Pairs(lookupPairs,
                     [&] {
                         ++next;
                         Check(sqlite3_exec(writer, "UPDATE REACTIV SET R_current_quant=R_current_quant+1 WHERE R_code=1",
                                            nullptr, nullptr, nullptr),
                               writer);
                     },
                     lookupOurs, lookupPlain));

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
        Plain one(plain, "SELECT * FROM REACTIV WHERE R_code=?1");
        Plain cls(plain, "SELECT * FROM WARNCLASS WHERE R_class=?1");
        Plain place(plain, "SELECT * FROM STORAGE WHERE S_code =?1");
        Plain moves(plain, "SELECT BS_code,BS_isinput,BS_ioquant,BS_date,BS_comment FROM BALANSE WHERE R_code =?1");
        Record(items, "information window lookup", Pairs(pairs, [&] { ++next; }, [&]() -> int64_t {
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
               }, [&]() -> int64_t {
                   const int32_t c = code();
                   int64_t seen = 0;
                   // The count step reads every row and converts none, on both sides.
                   while (all.Step()) {
                       ++seen;
                       for (int k = 0; k < sqlite3_column_count(*all); ++k) sqlite3_column_text(*all, k);
                   }
                   sqlite3_bind_int(*one, 1, c);
                   int64_t clsNo = 0, placeNo = 0;
                   if (one.Step()) {
                       seen += one.Text(1).size();
                       clsNo = one.Int(7);
                       placeNo = one.Int(8);
                   }
                   one.Done();
                   sqlite3_bind_int64(*cls, 1, clsNo);
                   if (cls.Step()) seen += cls.Text(1).size();
                   cls.Done();
                   sqlite3_bind_int64(*place, 1, placeNo);
                   if (place.Step()) seen += place.Text(1).size();
                   place.Done();
                   sqlite3_bind_int(*moves, 1, c);
                   while (moves.Step()) {
                       ++seen;
                       moves.Quant(2);
                       moves.Date(3);
                       moves.Text(4);
                   }
                   return seen;
               }));
    }

    // The web name search.
    const std::string typed = "ХЛОРИД";
    if (wanted("search")) {
        Plain search(plain, "SELECT R_code,R_name,R_comment FROM REACTIV WHERE LOWER(R_name) LIKE ?1");
        const std::string pattern = text::ToUtf8(catalogue::NameSearchPattern(typed));
        Record(items, "web name search", Pairs(pairs, [] {}, [&]() -> int64_t {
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
    if (wanted("plan-page"))
        Record(items, "web plan page", Pairs(pairs, [] {}, [&]() -> int64_t {
                   return static_cast<int64_t>(Count(WholePage([&](http::ResponseInfo& r) { web::PlanPage(alias, r); }), "</tr><tr>") - 1);
               }, itemsPlain));
    if (wanted("plan-window")) {
        db::Query query;
        query.SetDatabaseName(alias);
        Record(items, "purchase plan window", Pairs(pairs, [] {}, [&]() -> int64_t {
                   const auto page = reports::PurchasePlanPage(query, reports::PlanColumns{true, true});
                   return page ? static_cast<int64_t>(Count(*page, "</tr><tr>") - 1) : 0;
               }, itemsPlain));
    }

    // The year of outgoing movements: the web page names each movement's item by the last row of its
    // code, the report window by the first.
    const text::TDateTime today = text::DateOf(kNow);
    text::DateParts ago = text::DecodeDateTime(today);
    --ago.year;
    const text::TDateTime start = text::EncodeDateTime(ago);
    const std::string from = IsoOf(start), to = IsoOf(today);
    auto period = [&](Plain& p) {
        sqlite3_bind_text(*p, 1, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(*p, 2, to.c_str(), -1, SQLITE_TRANSIENT);
    };
    if (wanted("year-page")) {
        Plain year(plain,
                   "SELECT BS_code,BS_ioquant,R_code,(SELECT R_name FROM REACTIV r WHERE r.R_code=b.R_code ORDER BY rowid "
                   "DESC LIMIT 1),BS_date,BS_comment FROM BALANSE b WHERE (BS_date between ?1 and ?2) AND "
                   "(BS_isinput=False) ORDER BY BS_date");
        Record(items, "web last-year page", Pairs(pairs, [] {}, [&]() -> int64_t {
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
               }));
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
        lookup.SetDatabaseName(alias);
        Plain report(plain,
                     "SELECT b.BS_code,b.BS_ioquant,b.BS_date,b.BS_comment,r.R_name,r.R_comment,r.is_equipment "
                     "FROM BALANSE b LEFT JOIN REACTIV r ON r.rowid=(SELECT rowid FROM REACTIV WHERE R_code=b.R_code "
                     "ORDER BY rowid LIMIT 1) WHERE (b.BS_date between ?1 and ?2) AND (b.BS_isinput=False) "
                     "ORDER BY b.BS_date");
        const reports::ReportColumns all{true, true, true, true, true};
        Record(items, "consumption report window", Pairs(pairs, [] {}, [&]() -> int64_t {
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
               }));
    }
    if (wanted("chart")) {
        db::Query moves;
        moves.SetDatabaseName(alias);
        Plain chart(plain,
                    "SELECT R_code,BS_ioquant,BS_date FROM BALANSE WHERE (BS_date between ?1 and ?2) AND "
                    "(BS_isinput=False) ORDER BY BS_date");
        reports::ChartOptions options;
        options.table = true;
        Record(items, "consumption chart", Pairs(pairs, [] {}, [&]() -> int64_t {
                   const int found = reports::LoadPeriod(moves, start, today);
                   reports::ConsumptionChartPage(moves, start, today, options);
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
               }));
    }
    sqlite3_close(writer);
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = 5;
    std::set<std::string> skip;
    std::vector<long long> sizes;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--pairs" && k + 1 < argc) {
            pairs = std::max(5, std::atoi(argv[++k]));
        } else if (arg == "--skip" && k + 1 < argc) {
            std::stringstream list(argv[++k]);
            for (std::string job; std::getline(list, job, ',');) skip.insert(job);
        } else {
            sizes.push_back(std::atoll(arg.c_str()));
        }
    }
    if (sizes.empty()) sizes = {1000, 10000, 100000};

    const std::string cache = std::string(VELMOR_BINARY_DIR) + "/bench-catalogues";
    std::filesystem::create_directories(cache);
    std::string aliases;
    std::vector<std::string> paths;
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
        aliases += "BENCH" + std::to_string(n) + "=" + path + "\n";
        paths.push_back(path);
    }
    char pattern[] = "/tmp/velmor-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    os::SetProgramFolder(folder);
    os::WriteFileAtomic(folder + "/velmor.aliases", aliases);

    std::printf("\n%d pairs per job (21 for the entry lookup), ms; ratio = ours median / plain median\n", pairs);
    std::printf("%8s  %-34s %10s %10s %10s %10s %7s\n", "items", "job", "ours min", "ours med", "plain min", "plain med",
                "ratio");
    for (size_t k = 0; k < sizes.size(); ++k) Sweep(sizes[k], paths[k], pairs, skip);

    std::printf("\nthe sweep\n%-34s", "job");
    for (long long n : sizes) std::printf(" | %8lld items: ours / plain / ratio", n);
    std::printf("\n");
    std::vector<std::string> jobs;
    for (const Row& r : results)
        if (std::find(jobs.begin(), jobs.end(), r.job) == jobs.end()) jobs.push_back(r.job);
    for (const std::string& job : jobs) {
        std::printf("%-34s", job.c_str());
        for (long long n : sizes) {
            const auto r = std::find_if(results.begin(), results.end(), [&](const Row& x) { return x.items == n && x.job == job; });
            if (r == results.end())
                std::printf(" | %37s", "not run");
            else
                std::printf(" | %11.3f / %10.3f / %6.2f", r->ours.median, r->plain.median, r->ours.median / r->plain.median);
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
