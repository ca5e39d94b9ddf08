// One user's latency from a quiet loopback address while one machine attacks the web server, over
// loopback only:
//
//   web_fair_bench [SECONDS] [ACCESS_TYPE]
//
// The server runs with the real request handler (access type 1, or 3: domain logins checked over NTLM
// against a user file, every request of the user and the attackers carrying alice's valid credentials;
// the settings store's real waits) on a copy of the default database, in a process of its own whose soft open-file limit is 1,024, as on the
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
// Prints per scenario the user's p50, p99 and slowest time for each kind of request, how many of them
// succeeded (and what became of the others), and the server process's peak resident memory (sampled
// every 50 ms).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
#include <thread>
#include <vector>

#include "DomainLogins.h"
#include "Loopback.h"
#include "access/AccessControl.h"
#include "platform/http/HttpServer.h"
#include "platform/os/Os.h"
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
// writes the port to `report` once it listens.
[[noreturn]] void ServeUntilClosed(const std::string& folder, int accessType, int control, int report) {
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
    User(uint16_t port, const std::string& database) : m_port(port) {
        if (sqlite3_open_v2(database.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) m_db = nullptr;
        if (m_db) sqlite3_busy_timeout(m_db, 10000);
    }
    ~User() { sqlite3_close(m_db); }

    // A movement of one gram into item 1, marked by a comment of its own; 200 when answered and stored.
    int Post() {
        const std::string comment = "fair" + std::to_string(++m_posts);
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
        const int fd = bench::ConnectFrom(m_port, UserAddress, UserTimeoutSeconds);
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
    sqlite3* m_db = nullptr;
    int m_posts = 0;
};

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Scenario {
    const char* name;
    // Starts the attack on threads of its own, which end when `stop` is set.
    std::function<void(uint16_t port, const std::atomic<bool>& stop, std::vector<std::thread>& threads)> attack;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int accessType = argc > 2 ? std::atoi(argv[2]) : 1;
    if (accessType != 1 && accessType != 3) {
        std::fprintf(stderr, "usage: %s [SECONDS] [ACCESS_TYPE: 1 or 3]\n", argv[0]);
        return 2;
    }
    if (accessType == 3) Authorization = "Authorization: Basic YWxpY2U6U2VjcmV0MQ==\r\n";  // alice:Secret1
    ::signal(SIGPIPE, SIG_IGN);

    char pattern[] = "/tmp/velmor-fair-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string database = folder + "/velmor.sqlite";
    std::filesystem::copy_file(VELMOR_BINARY_DIR "/velmor.sqlite", database);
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
        ServeUntilClosed(folder, accessType, control[0], report[1]);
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
    };

    std::printf("server pid %d, port %u, soft open-file limit 1,024, access type %d; the user from %s for %d s per scenario\n",
                server, port, accessType, UserAddress, seconds);
    std::printf("%-32s | %-39s | %-39s | %s\n", "scenario", "movement POST p50 / p99 / max, ok/sent",
                "start page GET p50 / p99 / max, ok/sent", "server peak RSS");
    std::fflush(stdout);
    User user(port, database);
    for (const Scenario& scenario : scenarios) {
        std::atomic<bool> stop = false, sampling = true;
        std::atomic<long> peakKiB = ResidentKiB(server, "VmRSS:");
        std::thread sampler([&] {
            while (sampling) {
                peakKiB = std::max(peakKiB.load(), ResidentKiB(server, "VmRSS:"));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::vector<std::thread> attackers;
        scenario.attack(port, stop, attackers);
        if (!attackers.empty()) std::this_thread::sleep_for(std::chrono::seconds(3));  // the attack sets in

        // At least a few pairs even when each request waits long, within four times the span.
        Times posts, gets;
        const auto since = Clock::now();
        const auto span = std::chrono::seconds(seconds);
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
        stop = true;
        for (std::thread& t : attackers) t.join();
        sampling = false;
        sampler.join();
        std::printf("%-32s | %s | %s | %6.1f MB\n", scenario.name, posts.Figures().c_str(), gets.Figures().c_str(),
                    peakKiB / 1024.0);
        if (!posts.failures.empty() || !gets.failures.empty())
            std::printf("%-32s   failed POSTs:%s; failed GETs:%s\n", "", posts.Failures().c_str(), gets.Failures().c_str());
        std::fflush(stdout);

        // The attack's leftovers (queued requests, held heads) go before the next scenario begins.
        const auto settleLimit = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < settleLimit) {
            const auto t0 = Clock::now();
            if (user.Get() == 200 && MsSince(t0) < 500) break;
        }
    }
    std::printf("server peak RSS over the whole run (VmHWM): %.1f MB\n", ResidentKiB(server, "VmHWM:") / 1024.0);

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
    std::filesystem::remove_all(folder);
    return 0;
}
