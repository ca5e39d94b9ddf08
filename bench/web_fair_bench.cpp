// One user's latency from a quiet loopback address while one machine attacks the web server, over
// loopback only:
//
//   web_fair_bench [SECONDS] [ACCESS_TYPE] [CATALOGUE [MB_PER_SECOND]]
//
// The server runs with the real request handler (access type 1, or 3: domain logins checked over NTLM
// against a user file, every request of the user and the attackers carrying alice's valid credentials;
// the settings store's real waits) on a copy of the default database (or of CATALOGUE, one that
// build/db/velmor_dbgen makes, "today" being the day after its last movement), in a process of its own
// whose soft open-file limit is 1,024, as on the
// desktop. In each scenario the user, from 127.0.0.200, posts a stock movement (answered and stored:
// its comment is looked up in the database) and asks for the start page, one request after another,
// for SECONDS (default 30, and at least five of each; 100 ms apart after a failure) after the attack
// has set in:
//   calm           no attack
//   slow bodies    200 connections from 127.0.0.10 send a movement POST head announcing 1 MiB and then a
//                  byte a second, connecting again whenever the server drops them
//   in flight      127.0.0.11 keeps 256 requests for the start page in flight
//   idle heads     960 connections from 127.0.0.12 send half a request line and nothing more, connecting
//                  again whenever the server drops them
//   idle heads x4  the same from 127.0.0.13 to 127.0.0.16, 240 connections each
//   8 flooding     127.0.0.21 to 127.0.0.28 keep 64 requests each in flight at once
//   32 flooding    127.0.0.31 to 127.0.0.62 keep 16 requests each in flight at once (the same 512
//                  connections, spread over more addresses than the server has workers)
//   drip-fed heads 64 connections from 127.0.4.1 and one from each of 127.0.5.1 to 127.0.5.200 send
//                  the start of a request and a byte every 5 s, connecting again when dropped
//   lab            30 browsers behind 127.0.2.1, each holding 6 idle connections opened ahead of need
//                  and clicking twice a second (the start page; every fourth click a movement)
//   slow reader    127.0.3.1 reads the last-year page at MB_PER_SECOND (default 10), to its end
// and then, each for at least 45 or 30 s, slow readers of the last-year page (each connecting again
// when its page has ended), with a writer from 127.0.6.1 posting 2 movements a second:
//   readers        127.0.7.1 to .3 read at 8, 16 and 32 KB/s; 127.0.7.4 takes 256 KiB and then nothing
//   48 x 1         127.0.8.1 to .48, one connection each at 110 KiB/s
//   16 x 4         127.0.9.1 to .16, four connections each at 2 KiB/s
//   64 x 4         127.0.10.1 to .64, four connections each at 2 KiB/s; the server is then ended by
//                  SIGKILL while they read, and what its temporary folder holds is counted
// Prints per scenario the user's p50, p99 and slowest time for each kind of request, how many of them
// succeeded (and what became of the others), and the server process's peak resident memory (sampled
// every 50 ms). The lab and the slow reader print a line of their own above their row; the slow readers'
// scenarios one with the readers' bytes, pages and cuts, the writer's times, the database log's (WAL)
// largest size and the largest disk use of the server's spools (its files in its temporary folder).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchArgs.h"
#include "DomainLogins.h"
#include "Loopback.h"
#include "access/AccessControl.h"
#include "platform/http/HttpServer.h"
#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "web/WebInterface.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* UserAddress = "127.0.0.200";
constexpr int UserTimeoutSeconds = 60;

// The header line that every request carries: under access type 3 the credentials of alice, who has
// level 3 (see ServeUntilClosed); none under type 1.
std::string Authorization;

// Runs the server in this (forked, still single-threaded) process until `control` reaches its end;
// writes the port to `report` once it listens. Its temporary folder is `spools`.
[[noreturn]] void ServeUntilClosed(const std::string& folder, const std::string& spools, int accessType, int control,
                                   int report) {
    ::setenv("TMPDIR", spools.c_str(), 1);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(1024, files.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &files);
    os::SetProgramFolder(folder);
    os::WriteFileAtomic(SettingsStore::IniPath(),
                        SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));
    SettingsStore::WriteCf(SettingsStore::BDName, "VELMOR");
    SettingsStore::SetWSLogState(false);  // nothing flushes the log here: its lines would only pile up
    if (accessType == 3) {
        bench::UseDomainLogins(folder);
        AccessControl::SetAccessType(3);
    }
    http::TIdHTTPServer server;
    server.Bindings.Add(0);
    server.OnCommandGet = &WebInterface::IdHTTPServer1CommandGet;
    server.SetActive(true);
    const uint16_t port = server.LocalPort();
    if (::write(report, &port, sizeof port) != sizeof port) std::_Exit(1);
    char byte;
    while (::read(control, &byte, 1) != 0) {
    }
    server.SetActive(false);
    std::_Exit(0);
}

long ResidentKiB(pid_t pid, const char* key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return 0;
}

bool SendAll(int fd, const std::string& data) {
    for (size_t sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The whole answer up to the server's close; empty when none came.
std::string ReadAll(int fd) {
    std::string answer;
    char buf[16384];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return answer;
        answer.append(buf, static_cast<size_t>(n));
    }
    return answer;
}

// Sleeps in short steps until the time or the stop.
void Pause(std::chrono::milliseconds span, const std::atomic<bool>& stop) {
    const auto until = Clock::now() + span;
    while (!stop && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// `count` connections from `from` that each send `head` and then, every `every`, one more byte of
// `drip` (none when empty); a connection the server answers or drops is made again.
void Holders(uint16_t port, const std::string& from, size_t count, const std::string& head, const std::string& drip,
             std::chrono::milliseconds every, const std::atomic<bool>& stop) {
    std::vector<int> fds(count, -1);
    while (!stop) {
        for (int& fd : fds) {
            if (stop) break;
            if (fd >= 0) {
                pollfd watched{fd, POLLIN, 0};
                const bool dropped = ::poll(&watched, 1, 0) > 0;
                if (!dropped && (drip.empty() || ::send(fd, drip.data(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)) continue;
                ::close(fd);
                fd = -1;
            }
            fd = bench::ConnectFrom(port, from, 2);
            if (fd >= 0 && !SendAll(fd, head)) {
                ::close(fd);
                fd = -1;
            }
        }
        Pause(every, stop);
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

// `count` clients from `from`, each asking for the start page again as soon as it has its answer.
void Flood(uint16_t port, const std::string& from, size_t count, const std::atomic<bool>& stop,
           std::vector<std::thread>& threads) {
    for (size_t i = 0; i < count; ++i)
        threads.emplace_back([port, from, &stop] {
            const std::string request = "GET /index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Authorization + "\r\n";
            while (!stop) {
                const int fd = bench::ConnectFrom(port, from, 30);
                if (fd < 0) {
                    Pause(std::chrono::milliseconds(20), stop);
                    continue;
                }
                if (SendAll(fd, request)) ReadAll(fd);
                ::close(fd);
            }
        });
}

// What became of one of the user's requests: the answer's status, 0 when the connection closed
// without one, Unstored for a movement answered 200 but missing from the database.
constexpr int Unstored = -1;

struct Times {
    std::vector<double> ms;  // of the requests that succeeded
    std::map<int, int> failures;
    int tried = 0;

    void Add(double taken, int outcome) {
        ++tried;
        if (outcome == 200) ms.push_back(taken);
        else ++failures[outcome];
    }
    std::string Failures() const {
        std::string text;
        for (const auto& [outcome, count] : failures)
            text += " " + (outcome == Unstored ? std::string("unstored") : outcome == 0 ? "unanswered"
                                                                                         : std::to_string(outcome)) +
                    " x" + std::to_string(count);
        return text;
    }
    std::string Figures() const {
        char text[96];
        if (ms.empty()) std::snprintf(text, sizeof text, "%29s %4d/%-4d", "-", 0, tried);
        else
            std::snprintf(text, sizeof text, "%7.0f / %7.0f / %7.0f ms %4zu/%-4d", At(0.5), At(0.99), Slowest(),
                          ms.size(), tried);
        return text;
    }
    double At(double q) const {
        if (ms.empty()) return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())))];
    }
    double Slowest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

class User {
public:
    // `tag` begins the comments of its movements, which tell them from any other client's.
    User(uint16_t port, const std::string& database, std::string address = UserAddress, std::string tag = "fair")
        : m_port(port), m_address(std::move(address)), m_tag(std::move(tag)) {
        if (sqlite3_open_v2(database.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) m_db = nullptr;
        if (m_db) sqlite3_busy_timeout(m_db, 10000);
    }
    ~User() { sqlite3_close(m_db); }

    // A movement of one gram into item 1, marked by a comment of its own; 200 when answered and stored.
    int Post() {
        const std::string comment = m_tag + std::to_string(++m_posts);
        const std::string body = "R_code=1&is_rashod=False&BS_ioquant=1&BS_comment=" + comment;
        const std::string answer = Exchange(
            "POST /vvod_exe.htm HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
            "\r\nSec-Fetch-Site: same-origin\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n" + Authorization + "\r\n" + body);
        const int status = Status(answer);
        if (status != 200) return status;
        return answer.find("добавлены") != std::string::npos && Stored(comment) ? 200 : Unstored;
    }
    int Get() { return Status(Exchange("GET /index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Authorization + "\r\n")); }

private:
    static int Status(const std::string& answer) {
        return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
    }
    std::string Exchange(const std::string& request) {
        const int fd = bench::ConnectFrom(m_port, m_address, UserTimeoutSeconds);
        if (fd < 0) return {};
        std::string answer;
        if (SendAll(fd, request)) answer = ReadAll(fd);
        ::close(fd);
        return answer;
    }
    bool Stored(const std::string& comment) {
        sqlite3_stmt* count = nullptr;
        if (!m_db || sqlite3_prepare_v2(m_db, "SELECT count(*) FROM BALANSE WHERE BS_comment = ?", -1, &count,
                                        nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(count, 1, comment.c_str(), -1, SQLITE_TRANSIENT);
        const bool stored = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == 1;
        sqlite3_finalize(count);
        return stored;
    }

    uint16_t m_port;
    std::string m_address;
    std::string m_tag;
    sqlite3* m_db = nullptr;
    int m_posts = 0;
};

// The lab behind one address (a NAT or a proxy): `users` browsers there, each keeping `idle` connections
// open ahead of need (opening again, before each click, those the server has closed) and clicking about
// twice a second on a new connection: the start page, and every fourth click a movement. Prints the
// clicks left unanswered and the movements not stored once `stop` is set.
void Lab(uint16_t port, size_t users, size_t idle, const std::atomic<bool>& stop) {
    const std::string from = "127.0.2.1";
    std::atomic<int> clicks = 0, unanswered = 0, failed = 0, movements = 0, refused = 0;
    std::vector<std::thread> browsers;
    for (size_t user = 0; user < users; ++user)
        browsers.emplace_back([&, user] {
            std::vector<int> ahead(idle, -1);
            for (int click = 1; !stop; ++click) {
                for (int& fd : ahead) {
                    if (fd >= 0) {
                        pollfd watched{fd, POLLIN, 0};
                        if (::poll(&watched, 1, 0) == 0) continue;
                        ::close(fd);
                    }
                    fd = bench::ConnectFrom(port, from, 60);
                }
                const bool movement = click % 4 == 0;
                const std::string body = "R_code=1&is_rashod=False&BS_ioquant=1&BS_comment=lab" + std::to_string(user) +
                                         "-" + std::to_string(click);
                const std::string request =
                    movement ? "POST /vvod_exe.htm HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                   "\r\nSec-Fetch-Site: same-origin\r\nContent-Type: application/x-www-form-urlencoded"
                                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + Authorization + "\r\n" + body
                             : "GET /index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Authorization + "\r\n";
                std::string answer;
                if (const int fd = bench::ConnectFrom(port, from, 60); fd >= 0) {
                    if (SendAll(fd, request)) answer = ReadAll(fd);
                    ::close(fd);
                }
                ++clicks;
                const bool ok = answer.rfind("HTTP/1.1 200", 0) == 0;
                if (answer.empty()) ++unanswered;
                else if (!ok) ++failed;
                if (movement) {
                    ++movements;
                    if (!ok || answer.find("добавлены") == std::string::npos) ++refused;
                }
                Pause(std::chrono::milliseconds(500), stop);
            }
            for (int fd : ahead)
                if (fd >= 0) ::close(fd);
        });
    for (std::thread& t : browsers) t.join();
    std::printf("%-32s   lab: %d clicks, %d unanswered, %d answered otherwise than 200; %d movements, %d not stored\n",
                "", clicks.load(), unanswered.load(), failed.load(), movements.load(), refused.load());
}

// One client that asks for the last-year page and reads it at `rate` bytes a second, as a slow link
// would (a burst of at most 64 KiB). Prints how much came, in what time, and whether it was whole.
void SlowReader(uint16_t port, double rate) {
    const auto start = Clock::now();
    const int fd = bench::ConnectFrom(port, "127.0.3.1", 120);
    if (fd < 0 || !SendAll(fd, "GET /rashod_exe.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Authorization + "\r\n")) {
        std::printf("%-32s   slow reader: no connection\n", "");
        if (fd >= 0) ::close(fd);
        return;
    }
    constexpr double Burst = 64 * 1024;
    double allowed = 0;
    long long got = 0;
    std::string tail;
    bool broken = false;
    auto last = Clock::now();
    std::vector<char> buf(64 * 1024);
    for (;;) {
        const auto now = Clock::now();
        allowed = std::min(Burst, allowed + rate * std::chrono::duration<double>(now - last).count());
        last = now;
        if (allowed < 1024) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::recv(fd, buf.data(), std::min(buf.size(), static_cast<size_t>(allowed)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            broken = n < 0;
            break;
        }
        got += n;
        allowed -= static_cast<double>(n);
        tail.append(buf.data(), static_cast<size_t>(n));
        if (tail.size() > 16) tail.erase(0, tail.size() - 16);
    }
    ::close(fd);
    const bool whole = !broken && tail.size() >= 5 && tail.compare(tail.size() - 5, 5, "0\r\n\r\n") == 0;
    std::printf("%-32s   slow reader at %.2f MB/s: %.1f MB in %.1f s, %s\n", "", rate / 1e6, got / 1e6,
                std::chrono::duration<double>(Clock::now() - start).count(),
                whole ? "whole" : broken ? "cut (reset)" : "cut");
}

// What the slow readers of a scenario took, and what became of their connections.
struct ReaderTally {
    std::atomic<long long> bytes = 0;
    std::atomic<int> connections = 0, whole = 0, cut = 0, busy = 0;
};

// A reader of the last-year page from `from` at `rate` bytes a second (bursts of at most 16 KiB) until
// `stop`, connecting again when its page has ended, whole or cut. With `stopAfter`, it takes that many
// bytes of its first page, then nothing, and prints how long after its last byte the server cut it.
void Reader(uint16_t port, const std::string& from, double rate, long long stopAfter, ReaderTally& tally,
            const std::atomic<bool>& stop) {
    const std::string request = "GET /rashod_exe.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Authorization + "\r\n";
    std::vector<char> buf(16 * 1024);
    while (!stop) {
        const int fd = bench::ConnectFrom(port, from, 1);
        if (fd < 0 || !SendAll(fd, request)) {
            if (fd >= 0) ::close(fd);
            Pause(std::chrono::milliseconds(200), stop);
            continue;
        }
        ++tally.connections;
        double allowed = 0;
        long long got = 0;
        std::string tail;
        auto last = Clock::now();
        bool ended = false, broken = false;
        while (!stop && !ended) {
            if (stopAfter > 0 && got >= stopAfter) {
                // Takes nothing more: waits for the server to end the connection.
                const auto lastByte = Clock::now();
                pollfd end{fd, POLLRDHUP, 0};
                while (!stop && ::poll(&end, 1, 100) == 0) {
                }
                if (stop) break;
                std::printf("%-32s   a reader that stopped was cut %.1f s after its last byte\n", "",
                            std::chrono::duration<double>(Clock::now() - lastByte).count());
                ++tally.cut;
                ended = true;
                break;
            }
            const auto now = Clock::now();
            allowed = std::min(16.0 * 1024, allowed + rate * std::chrono::duration<double>(now - last).count());
            last = now;
            if (allowed < 1024 && stopAfter == 0) {
                const double wait = (1024 - allowed) / rate;
                std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(std::min(wait, 0.1) * 1e6)));
                continue;
            }
            const size_t want = stopAfter > 0 ? buf.size() : std::min(buf.size(), static_cast<size_t>(allowed));
            const ssize_t n = ::recv(fd, buf.data(), want, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                broken = n < 0;
                ended = true;
                break;
            }
            if (got == 0 && std::string_view(buf.data(), static_cast<size_t>(n)).starts_with("HTTP/1.1 503")) ++tally.busy;
            got += n;
            tally.bytes += n;
            allowed -= static_cast<double>(n);
            tail.append(buf.data(), static_cast<size_t>(n));
            if (tail.size() > 16) tail.erase(0, tail.size() - 16);
        }
        ::close(fd);
        if (ended && stopAfter == 0) {
            if (!broken && tail.size() >= 5 && tail.compare(tail.size() - 5, 5, "0\r\n\r\n") == 0) ++tally.whole;
            else ++tally.cut;
        }
        if (stopAfter > 0) {
            while (!stop) Pause(std::chrono::milliseconds(200), stop);
        }
    }
}

// Readers on `addresses` addresses from `prefix`.1 on, `each` on every address.
void Readers(uint16_t port, const std::string& prefix, int addresses, int each, double rate, ReaderTally& tally,
             const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
    for (int a = 1; a <= addresses; ++a)
        for (int c = 0; c < each; ++c)
            threads.emplace_back(Reader, port, prefix + std::to_string(a), rate, 0LL, std::ref(tally), std::cref(stop));
}

// Bytes on disk of the files that process `pid` holds open in `folder` (named or not).
long long DiskUse(pid_t pid, const std::string& folder) {
    long long bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        struct stat st {};
        if (target.rfind(folder + "/", 0) == 0 && ::stat(entry.path().c_str(), &st) == 0)
            bytes += static_cast<long long>(st.st_blocks) * 512;
    }
    return bytes;
}

long long FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

// The day after the catalogue's last movement ("YYYY-MM-DD..."), so that the last-year page covers its year.
void FixToday(const std::string& lastDate) {
    static text::TDateTime today;
    today = text::EncodeDateTime({std::atoi(lastDate.substr(0, 4).c_str()), std::atoi(lastDate.substr(5, 2).c_str()),
                                  std::atoi(lastDate.substr(8, 2).c_str()), 12, 0, 0, 0}) +
            1;
    os::SetFixedNow(&today);
}

// The date of the catalogue's last movement; empty when it has none.
std::string LastMovement(const std::string& catalogue) {
    sqlite3* db = nullptr;
    sqlite3_stmt* q = nullptr;
    std::string last;
    if (sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT max(BS_date) FROM BALANSE", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0))
        last = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return last;
}

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Scenario {
    const char* name;
    // Starts the attack on threads of its own, which end when `stop` is set.
    std::function<void(uint16_t port, const std::atomic<bool>& stop, std::vector<std::thread>& threads)> attack;
    // Slow readers: at least this long, with a writer, their own line of figures.
    int leastSeconds = 0;
    bool killAtEnd = false;  // the server is ended by SIGKILL while they read
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "[SECONDS] [ACCESS_TYPE] [CATALOGUE [MB_PER_SECOND]]",
                             "A user's latency from a quiet loopback address, for SECONDS (30) per scenario, calm and\n"
                             "while loopback clients attack a web server run in a scratch folder under $TMPDIR, under\n"
                             "ACCESS_TYPE 1 (password only, the default) or 3 (domain logins), on a copy of the default\n"
                             "database or of CATALOGUE (made by velmor_dbgen); the slow reader reads the last-year page\n"
                             "at MB_PER_SECOND (10).\n");
    const std::vector<std::string>& args = usage.Positional(0, 4);
    const int seconds = args.empty() ? 30 : static_cast<int>(usage.Integer(args[0], "SECONDS", 1, 86400));
    const int accessType = args.size() > 1 ? std::stoi(usage.Choice(args[1], "ACCESS_TYPE", {"1", "3"})) : 1;
    if (accessType == 3) Authorization = "Authorization: Basic YWxpY2U6U2VjcmV0MQ==\r\n";  // alice:Secret1
    const std::string catalogue = args.size() > 2 ? std::filesystem::absolute(args[2]).string() : "";
    const double readerRate = (args.size() > 3 ? usage.Real(args[3], "MB_PER_SECOND", 0.001, 1e6) : 10) * 1e6;
    const std::string lastMovement = catalogue.empty() ? "" : LastMovement(catalogue);
    ::signal(SIGPIPE, SIG_IGN);

    const bench::ScratchFolder scratch("velmor-fair");
    const std::string& folder = scratch.Path();
    const std::string database = folder + "/velmor.sqlite";
    const std::string spools = folder + "/spools";
    std::filesystem::create_directory(spools);
    std::filesystem::copy_file(catalogue.empty() ? VELMOR_BINARY_DIR "/velmor.sqlite" : catalogue, database);
    std::ofstream(folder + "/velmor.aliases") << "VELMOR=velmor.sqlite\n";

    // The server gets a process of its own, forked before any thread exists, so that its descriptor
    // limit and resident memory are its own and not the attackers'.
    int control[2], report[2];
    if (::pipe(control) != 0 || ::pipe(report) != 0) return 1;
    const pid_t server = ::fork();
    if (server < 0) return 1;
    if (server == 0) {
        ::close(control[1]);
        ::close(report[0]);
        if (!lastMovement.empty()) FixToday(lastMovement);
        ServeUntilClosed(folder, spools, accessType, control[0], report[1]);
    }
    ::close(control[0]);
    ::close(report[1]);
    uint16_t port = 0;
    if (::read(report[0], &port, sizeof port) != sizeof port) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;  // the attackers' sockets
    ::setrlimit(RLIMIT_NOFILE, &files);

    const std::string slowHead = "POST /vvod_exe.htm HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                 "\r\nSec-Fetch-Site: same-origin\r\nContent-Type: application/x-www-form-urlencoded"
                                 "\r\nContent-Length: 1048576\r\n\r\n";
    ReaderTally tally;
    const Scenario scenarios[] = {
        {"calm", [](uint16_t, const std::atomic<bool>&, std::vector<std::thread>&) {}},
        {"slow bodies (200, one address)",
         [&](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             threads.emplace_back(Holders, p, "127.0.0.10", 200, slowHead, "a", std::chrono::milliseconds(1000),
                                  std::cref(stop));
         }},
        {"in flight (256, one address)",
         [](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             Flood(p, "127.0.0.11", 256, stop, threads);
         }},
        {"idle heads (960, one address)",
         [](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             threads.emplace_back(Holders, p, "127.0.0.12", 960, "GET /index.h", "", std::chrono::milliseconds(200),
                                  std::cref(stop));
         }},
        {"idle heads (4 addresses x 240)",
         [](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             for (int a = 13; a <= 16; ++a)
                 threads.emplace_back(Holders, p, "127.0.0." + std::to_string(a), 240, "GET /index.h", "",
                                      std::chrono::milliseconds(200), std::cref(stop));
         }},
        {"8 addresses flooding (64 each)",
         [](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             for (int a = 21; a <= 28; ++a) Flood(p, "127.0.0." + std::to_string(a), 64, stop, threads);
         }},
        {"32 addresses flooding (16 each)",
         [](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             for (int a = 31; a <= 62; ++a) Flood(p, "127.0.0." + std::to_string(a), 16, stop, threads);
         }},
        {"drip-fed heads (64 + 200 addr.)",
         [](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             const std::string head = "GET /index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
             threads.emplace_back(Holders, p, "127.0.4.1", 64, head, "a", std::chrono::milliseconds(5000), std::cref(stop));
             for (int a = 1; a <= 200; ++a)
                 threads.emplace_back(Holders, p, "127.0.5." + std::to_string(a), 1, head, "a",
                                      std::chrono::milliseconds(5000), std::cref(stop));
         }},
        {"lab behind one address (30 x 6)",
         [](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             threads.emplace_back(Lab, p, 30, 6, std::cref(stop));
         }},
        {"slow reader of the big page",
         [readerRate](uint16_t p, const std::atomic<bool>&, std::vector<std::thread>& threads) {
             threads.emplace_back(SlowReader, p, readerRate);
         }},
        {"readers 8/16/32 KB/s, 1 stops",
         [&tally](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             const double rates[] = {8000, 16000, 32000};
             for (int r = 0; r < 3; ++r)
                 threads.emplace_back(Reader, p, "127.0.7." + std::to_string(r + 1), rates[r], 0LL, std::ref(tally),
                                      std::cref(stop));
             threads.emplace_back(Reader, p, "127.0.7.4", 1e9, 256LL * 1024, std::ref(tally), std::cref(stop));
         },
         45},
        {"48 addr x 1 at 110 KiB/s",
         [&tally](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             Readers(p, "127.0.8.", 48, 1, 110 * 1024, tally, stop, threads);
         },
         30},
        {"16 addr x 4 at 2 KiB/s",
         [&tally](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             Readers(p, "127.0.9.", 16, 4, 2 * 1024, tally, stop, threads);
         },
         30},
        {"64 addr x 4 at 2 KiB/s",
         [&tally](uint16_t p, const std::atomic<bool>& stop, std::vector<std::thread>& threads) {
             Readers(p, "127.0.10.", 64, 4, 2 * 1024, tally, stop, threads);
         },
         30, true},
    };

    std::printf("server pid %d, port %u, soft open-file limit 1,024, access type %d; the user from %s for %d s per scenario\n",
                server, port, accessType, UserAddress, seconds);
    std::printf("%-32s | %-39s | %-39s | %s\n", "scenario", "movement POST p50 / p99 / max, ok/sent",
                "start page GET p50 / p99 / max, ok/sent", "server peak RSS");
    std::fflush(stdout);
    User user(port, database);
    long hwmKiB = 0;
    bool killed = false;
    for (const Scenario& scenario : scenarios) {
        std::atomic<bool> stop = false, sampling = true;
        std::atomic<long> peakKiB = ResidentKiB(server, "VmRSS:");
        std::atomic<long long> walMax = 0, spoolMax = 0;
        const bool slow = scenario.leastSeconds > 0;
        std::thread sampler([&] {
            for (int round = 0; sampling; ++round) {
                peakKiB = std::max(peakKiB.load(), ResidentKiB(server, "VmRSS:"));
                if (slow && round % 5 == 0) {
                    walMax = std::max(walMax.load(), FileSize(database + "-wal"));
                    spoolMax = std::max(spoolMax.load(), DiskUse(server, spools));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        tally.bytes = 0;
        tally.connections = tally.whole = tally.cut = tally.busy = 0;
        std::vector<std::thread> attackers;
        scenario.attack(port, stop, attackers);
        // The writer stops before the readers, so that a SIGKILL never falls on one of its movements.
        Times writes;
        std::atomic<bool> writerStop = false;
        std::thread writerThread;
        if (slow)
            writerThread = std::thread([&] {
                User writer(port, database, "127.0.6.1", "writer" + std::to_string(&scenario - scenarios) + "n");
                while (!writerStop) {
                    const auto t0 = Clock::now();
                    const int stored = writer.Post();
                    writes.Add(MsSince(t0), stored);
                    Pause(std::chrono::milliseconds(std::max(0, 500 - static_cast<int>(MsSince(t0)))), writerStop);
                }
            });
        if (!attackers.empty()) std::this_thread::sleep_for(std::chrono::seconds(3));  // the attack sets in

        // At least a few pairs even when each request waits long, within four times the span.
        Times posts, gets;
        const auto since = Clock::now();
        const auto span = std::chrono::seconds(std::max(seconds, scenario.leastSeconds));
        while ((Clock::now() - since < span || posts.tried < 5) && Clock::now() - since < 4 * span) {
            auto t0 = Clock::now();
            const int stored = user.Post();
            posts.Add(MsSince(t0), stored);
            t0 = Clock::now();
            const int got = user.Get();
            gets.Add(MsSince(t0), got);
            // A refused user tries again a little later, as a person (or a page's script) would.
            if (stored != 200 || got != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const long long walAtEnd = FileSize(database + "-wal");
        writerStop = true;
        if (writerThread.joinable()) writerThread.join();
        if (scenario.killAtEnd) {
            hwmKiB = ResidentKiB(server, "VmHWM:");
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
            killed = true;
        }
        stop = true;
        for (std::thread& t : attackers) t.join();
        sampling = false;
        sampler.join();
        std::printf("%-32s | %s | %s | %6.1f MB\n", scenario.name, posts.Figures().c_str(), gets.Figures().c_str(),
                    peakKiB / 1024.0);
        if (!posts.failures.empty() || !gets.failures.empty())
            std::printf("%-32s   failed POSTs:%s; failed GETs:%s\n", "", posts.Failures().c_str(), gets.Failures().c_str());
        if (slow) {
            std::printf("%-32s   readers: %d connections, %.1f MB taken, %d pages whole, %d answered 503, %d cut\n", "",
                        tally.connections.load(), tally.bytes / 1e6, tally.whole.load(), tally.busy.load(),
                        tally.cut.load() - tally.busy.load());
            std::printf("%-32s   writer: %s%s; WAL max %.1f MB, %.1f MB at the end; spool disk max %.1f MB\n", "",
                        writes.Figures().c_str(), writes.Failures().c_str(), walMax / 1e6, walAtEnd / 1e6,
                        spoolMax / 1e6);
        }
        if (killed) {
            std::error_code ec;
            const auto left = std::distance(std::filesystem::directory_iterator(spools, ec), {});
            std::printf("%-32s   after SIGKILL: %ld files in the server's temporary folder\n", "", static_cast<long>(left));
        }
        std::fflush(stdout);
        if (killed) break;

        // The attack's leftovers (queued requests, held heads) go before the next scenario begins.
        const auto settleLimit = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < settleLimit) {
            const auto t0 = Clock::now();
            if (user.Get() == 200 && MsSince(t0) < 500) break;
        }
    }
    std::printf("server peak RSS over the whole run (VmHWM): %.1f MB\n",
                (killed ? hwmKiB : ResidentKiB(server, "VmHWM:")) / 1024.0);
    if (killed) return 0;

    ::close(control[1]);
    int status = 0;
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (::waitpid(server, &status, WNOHANG) == 0) {
        if (Clock::now() > limit) {
            ::kill(server, SIGKILL);
            ::waitpid(server, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
