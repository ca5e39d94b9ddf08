// Resident memory of the web server while several clients fetch the last-year consumption page at once:
//
//   web_pages_bench CATALOGUE [CLIENTS] [MOVEMENTS] [ROUNDS] [WRITER]
//
// CATALOGUE is one that build/db/velmor_dbgen makes (catalogue EMPTY OUT ITEMS YYYY-MM-DD); its items
// are copied into a temporary program folder with about MOVEMENTS of its outgoing movements, picked by
// a hash of their number so that they name items all over the catalogue (all when not given), and
// "today" is the day after the last of them, so the page covers the year.
// Each round, CLIENTS (default 8) clients ask for "/rashod_exe.htm" at the same moment over loopback
// and read the answers; the bench prints the resident memory before the round, its peak during the
// round and the resident memory 3 s after the last answer, as growth over the figure before the first
// round.
// With WRITER (movements a second), two phases of 30 s follow: the CLIENTS clients fetch the page one
// after another, calm and while a writer posts WRITER incoming movements a second over the web (which
// leave the page as it was); for each the bench prints the pages per second, their median time and the
// server's processor time per page (the process's, less the clients' and the writer's threads).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "ProcStatus.h"
#include "access/AccessControl.h"
#include "platform/db/Heap.h"
#include "platform/http/HttpServer.h"
#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "reports/ItemNames.h"
#include "settings/SettingsStore.h"
#include "web/WebInterface.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Run(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "web_pages_bench: %s\n", error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return false;
}

// The items and some of the outgoing movements of the source in an empty catalogue; the date of the last one.
bool Prepare(const std::string& source, const std::string& target, long long movements, std::string& lastDate,
             std::string& counts) {
    std::error_code ec;
    std::filesystem::copy_file(VELMOR_BINARY_DIR "/velmor-schema.sqlite", target, ec);
    if (ec) {
        std::fprintf(stderr, "web_pages_bench: %s\n", ec.message().c_str());
        return false;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* q = nullptr;
    bool ok = Run(db, "ATTACH '" + source + "' AS src");
    long long all = 0;
    if (ok && sqlite3_prepare_v2(db, "SELECT count(*), max(BS_date) FROM src.BALANSE WHERE BS_isinput = 0", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
        all = sqlite3_column_int64(q, 0);
        const unsigned char* last = sqlite3_column_text(q, 1);
        if (last) lastDate = reinterpret_cast<const char*>(last);
    }
    sqlite3_finalize(q);
    const long long step = movements > 0 && all > movements ? all / movements : 1;
    // The triggers of every copied row would otherwise give the heap's top back and fault it in again.
    const db::KeepHeapTop keep;
    ok = ok && Run(db, "BEGIN") &&
         Run(db, "INSERT INTO STORAGE SELECT * FROM src.STORAGE") && Run(db, "INSERT INTO WARNCLASS SELECT * FROM src.WARNCLASS") &&
         Run(db, "INSERT INTO REACTIV SELECT * FROM src.REACTIV") &&
         Run(db, "INSERT INTO BALANSE SELECT * FROM src.BALANSE WHERE BS_isinput = 0 AND BS_code * 2654435761 % 1000003 % " +
                     std::to_string(step) + " = 0") &&
         Run(db, "COMMIT") && Run(db, "DETACH src");
    if (ok && sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM REACTIV), (SELECT count(*) FROM BALANSE)", -1, &q,
                                 nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
        counts = std::to_string(sqlite3_column_int64(q, 0)) + " items, " + std::to_string(sqlite3_column_int64(q, 1)) +
                 " movements";
    sqlite3_finalize(q);
    sqlite3_close(db);
    return ok && !lastDate.empty();
}

// Asks for the page and reads the whole answer; its length, or -1. The answer's beginning goes to
// `head`, a digest of all of it (64-bit FNV-1a) to `digest`.
long long Fetch(uint16_t port, std::string& head, uint64_t& digest) {
    const int fd = bench::ConnectFrom(port, "127.0.0.1", 600);
    if (fd < 0) return -1;
    const std::string request = "GET /rashod_exe.htm HTTP/1.1\r\nHost: localhost\r\n\r\n";
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    long long total = 0;
    char buf[1 << 16];
    digest = 14695981039346656037ULL;
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0; total += n) {
        if (head.size() < 1024) head.append(buf, static_cast<size_t>(n)).resize(std::min<size_t>(head.size(), 1024));
        for (ssize_t i = 0; i < n; ++i) digest = (digest ^ static_cast<unsigned char>(buf[i])) * 1099511628211ULL;
    }
    ::close(fd);
    return total;
}

// Processor time of the process or of the calling thread, in seconds.
double CpuSeconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// An incoming movement of one unit into the item, as the entry page posts it; true when stored.
bool PostMovement(uint16_t port, long long code) {
    const int fd = bench::ConnectFrom(port, "127.0.0.2", 600);
    if (fd < 0) return false;
    const std::string body = "R_code=" + std::to_string(code) + "&is_rashod=False&BS_ioquant=1&BS_comment=bench";
    const std::string request = "POST /vvod_exe.htm HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nSec-Fetch-Site: same-origin\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string answer;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer.find("добавлены") != std::string::npos;
}

struct Phase {
    int pages = 0;
    int differing = 0;  // pages whose digest is not the calm one, or that failed
    double seconds = 0;
    double serverCpu = 0;
    double medianSeconds = 0;
    int stored = 0;  // movements
};

// The clients fetch the page one after another for `span`, with a writer posting `rate` movements a
// second over items 1 to `items` when the rate is above 0.
Phase Throughput(uint16_t port, int clients, double rate, long long items, uint64_t digest) {
    constexpr auto span = std::chrono::seconds(30);
    Phase phase;
    std::mutex lock;
    std::vector<double> times;
    double clientCpu = 0;
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto t0 = Clock::now();
    const auto end = t0 + span;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            const double own = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            while (Clock::now() < end) {
                const auto start = Clock::now();
                std::string head;
                uint64_t got = 0;
                const bool same = Fetch(port, head, got) > 0 && got == digest;
                const double took = std::chrono::duration<double>(Clock::now() - start).count();
                std::lock_guard lk(lock);
                ++phase.pages;
                phase.differing += !same;
                times.push_back(took);
            }
            std::lock_guard lk(lock);
            clientCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
        });
    if (rate > 0)
        threads.emplace_back([&] {
            const double own = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            int stored = 0;
            for (long long n = 0;; ++n) {
                const auto at = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / rate));
                if (at >= end) break;
                std::this_thread::sleep_until(at);
                stored += PostMovement(port, n * 7919 % items + 1);
            }
            std::lock_guard lk(lock);
            phase.stored = stored;
            clientCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
        });
    for (std::thread& t : threads) t.join();
    phase.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    phase.serverCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - clientCpu;
    std::sort(times.begin(), times.end());
    if (!times.empty()) phase.medianSeconds = times[times.size() / 2];
    return phase;
}

// The peak resident size counts from here.
void ResetPeak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::write(fd, "5", 1) != 1) std::fprintf(stderr, "web_pages_bench: the peak cannot be reset\n");
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CATALOGUE [CLIENTS] [MOVEMENTS] [ROUNDS] [WRITER]\n", argv[0]);
        return 2;
    }
    const std::string source = std::filesystem::absolute(argv[1]).string();
    const int clients = argc > 2 ? std::atoi(argv[2]) : 8;
    const long long movements = argc > 3 ? std::atoll(argv[3]) : 0;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 2;
    const double writer = argc > 5 ? std::atof(argv[5]) : 0;

    char pattern[] = "/tmp/velmor-pages-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    std::string lastDate;
    std::string counts;
    if (!Prepare(source, folder + "/velmor.sqlite", movements, lastDate, counts)) return 1;
    os::SetProgramFolder(folder);
    os::WriteFileAtomic(SettingsStore::IniPath(),
                        SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));
    os::WriteFileAtomic(folder + "/velmor.aliases", "VELMOR=velmor.sqlite\n");
    SettingsStore::SetBDName("VELMOR");
    AccessControl::SetAccessType(1);
    const int year = std::atoi(lastDate.substr(0, 4).c_str());
    const int month = std::atoi(lastDate.substr(5, 2).c_str());
    const int day = std::atoi(lastDate.substr(8, 2).c_str());
    const text::TDateTime today = text::EncodeDateTime({year, month, day, 12, 0, 0, 0}) + 1;
    os::SetFixedNow(&today);

    http::TIdHTTPServer server;
    server.Bindings.Add(0);
    server.OnCommandGet = WebInterface::IdHTTPServer1CommandGet;
    server.SetActive(true);
    const uint16_t port = server.LocalPort();

    std::printf("%s: %s up to %s, %d clients\n", source.c_str(), counts.c_str(), lastDate.c_str(), clients);
    const long start = bench::ResidentKiB();
    uint64_t digest = 0;
    for (int round = 1; round <= rounds; ++round) {
        const long before = bench::ResidentKiB();
        ResetPeak();
        std::atomic<bool> go = false;
        std::vector<long long> lengths(static_cast<size_t>(clients));
        std::vector<std::string> heads(static_cast<size_t>(clients));
        std::vector<uint64_t> digests(static_cast<size_t>(clients));
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                while (!go) std::this_thread::yield();
                lengths[static_cast<size_t>(c)] = Fetch(port, heads[static_cast<size_t>(c)], digests[static_cast<size_t>(c)]);
            });
        const auto t0 = Clock::now();
        go = true;
        for (std::thread& t : threads) t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const long peak = bench::PeakResidentKiB();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long after = bench::ResidentKiB();
        bool complete = true;
        for (size_t c = 0; c < lengths.size(); ++c)
            complete = complete && lengths[c] > 0 && lengths[c] == lengths.front() && digests[c] == digests.front();
        std::printf("round %d: pages of %.1f MB (digest %016llx) in %.2f s%s; resident before %+.1f MB, peak %+.1f MB, "
                    "3 s after %+.1f MB (over %.1f MB at the start)\n",
                    round, lengths.front() / 1e6, static_cast<unsigned long long>(digests.front()), seconds, complete ? "" : " (answers differ or failed)",
                    (before - start) / 1024.0, (peak - start) / 1024.0, (after - start) / 1024.0, start / 1024.0);
        if (!complete || lengths.front() < 100000) std::printf("the first answer begins: %s\n", heads.front().c_str());
        std::fflush(stdout);
        digest = digests.front();
    }
    if (writer > 0) {
        const long long items = std::atoll(counts.c_str());
        Phase calm;
        for (const double rate : {0.0, writer}) {
            const Phase phase = Throughput(port, clients, rate, items, digest);
            if (rate == 0) calm = phase;
            const double perSecond = phase.pages / phase.seconds;
            const double cpuPerPage = phase.pages ? phase.serverCpu / phase.pages : 0;
            std::printf("%s: %d pages in %.1f s, %.2f pages/s (%.2f of calm), median %.2f s, server processor time "
                        "%.3f s per page (%.2f of calm)%s",
                        rate > 0 ? "with the writer" : "calm", phase.pages, phase.seconds, perSecond,
                        perSecond / (calm.pages / calm.seconds), phase.medianSeconds, cpuPerPage,
                        cpuPerPage / (calm.serverCpu / calm.pages), phase.differing ? ", some pages differ or failed" : "");
            if (rate > 0) std::printf(", %d movements stored (%.1f a second)", phase.stored, phase.stored / phase.seconds);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    // What the shared names hold per item beyond their texts, as the page and the report window read them.
    for (const bool details : {false, true}) {
        const auto names = reports::ItemNames::Of("VELMOR", details ? reports::SharedCode::FirstRow : reports::SharedCode::LastRow, details);
        long long items = 0;
        size_t text = 0;
        for (int64_t code = 1;; ++code) {
            const reports::ItemText item = names->Find(code);
            if (item.name.empty()) break;
            ++items;
            text += item.name.size() + item.comment.size();
        }
        std::printf("names%s: %.1f MB, %.1f bytes per item beside %.1f MB of texts (items 1 to %lld)\n",
                    details ? " with comments and kinds" : "", names->Bytes() / 1e6,
                    static_cast<double>(names->Bytes() - text) / static_cast<double>(items), text / 1e6, items);
    }
    server.SetActive(false);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
