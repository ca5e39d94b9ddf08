// What hostile clients can make the web server spend, over loopback, with the server in this process:
//
//   web_limits_bench posts       1,024 parallel form posts of 1 MiB from 4 addresses (many short pairs)
//   web_limits_bench extension   one chunked post with a 400 MB chunk extension, then one with 50 MB of trailers
//   web_limits_bench nonreading  8 clients that ask for a 100 MB page and never read it
//   web_limits_bench abandoned   2,048 requests whose clients hang up at once, then a normal request and
//                                switching the server off
//
// Prints the resident memory (now and at its peak since the scenario began) and the times it measured.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchArgs.h"
#include "Loopback.h"
#include "ProcStatus.h"
#include "platform/http/HttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady_clock span to fractional milliseconds, so that 1.5 s prints as 1500.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The peak figure starts again from the resident memory now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Values arrive in KiB and are divided by 1024 for MB, with each delta taken from baseKiB as read
// before the scenario. For example, a base of 20480 KiB and a resident size of 122880 KiB print as
// 120.0 MB (+100.0).
void PrintMemory(const char* when, long baseKiB) {
    std::printf("%-28s rss %7.1f MB (+%7.1f), peak %7.1f MB (+%7.1f)\n", when, bench::ResidentKiB() / 1024.0,
                (bench::ResidentKiB() - baseKiB) / 1024.0, bench::PeakResidentKiB() / 1024.0,
                (bench::PeakResidentKiB() - baseKiB) / 1024.0);
    // Flushed so each line shows up at once even when stdout is a pipe, before the next long wait.
    std::fflush(stdout);
}


// Loops until every byte is gone. MSG_NOSIGNAL turns a peer that already closed into an error
// return instead of SIGPIPE, interrupted sends are retried, and any other failure or zero return
// gives false.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

// The status code of the answer, 0 when the connection closed without one.
int ReadStatus(int fd) {
    // Reads until the server closes the connection, so a caller blocks until then. Only the first
    // chunks are kept, enough for the status line.
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        if (answer.size() < 64) answer.append(buf, static_cast<size_t>(n));
    // In "HTTP/1.1 503 Service Unavailable" the code starts at offset 9, and atoi stops at the
    // following space, giving 503.
    return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

// Binds port 0, so every scenario asks LocalPort for the real port. The per-address cap is raised
// well above the 256 clients per address that Posts uses, and the handler is set before the server
// goes active.
void Start(http::TIdHTTPServer& server, http::CommandEvent event) {
    server.Bindings.Add(0);
    server.MaxConnectionsPerAddress = 4096;
    server.OnCommandGet = std::move(event);
    server.SetActive(true);
}

void Posts() {
    http::TIdHTTPServer server;
    Start(server, [](http::RequestInfo& req, http::ResponseInfo& res) { res.ContentText = req.Param("R_code"); });
    // Short pairs are what costs most when every pair is decoded up front.
    std::string body = "R_code=1";
    while (body.size() + 2 <= 1024 * 1024) body += "&a";
    // The body is "R_code=1" followed by "&a" pairs up to the limit. Starting at 8 bytes, 524,284
    // pairs fill it to exactly 1,048,576 bytes.
    const std::string request = "POST /poisk_exe.htm HTTP/1.1\r\nHost: localhost\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    // The base is read before the peak reset, so both deltas are relative to the idle server.
    const long base = bench::ResidentKiB();
    ResetPeak();
    constexpr int Clients = 1024;
    // Entries stay 0 for clients that could not connect, so the 0 count includes them.
    std::vector<int> status(Clients);
    std::vector<std::thread> clients;
    const auto t0 = Clock::now();
    for (int i = 0; i < Clients; ++i)
        clients.emplace_back([&, i] {
            const int fd = bench::ConnectFrom(server.LocalPort(), "127.0.0." + std::to_string(1 + i % 4), 120);
            if (fd < 0) return;
            SendAll(fd, request);
            status[i] = ReadStatus(fd);
            ::close(fd);
        });
    for (auto& c : clients) c.join();
    const double ms = Ms(Clock::now() - t0);
    const auto count = [&](int code) { return std::count(status.begin(), status.end(), code); };
    std::printf("1,024 posts of %zu bytes in %.0f ms: %ld answered 200, %ld answered 503, %ld closed unanswered\n",
                body.size(), ms, count(200), count(503), count(0));
    PrintMemory("during the posts", base);
    // The second reading shows how much of the memory is still held once the posts are over.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    PrintMemory("one second after", base);
}

// Sends the head and then filler until everything went or the server closed the connection.
void Flood(uint16_t port, const char* what, const std::string& head, char filler, size_t total, const std::string& tail,
           long base) {
    // Each flood uses one connection and starts its own clock.
    const int fd = bench::ConnectFrom(port, "127.0.0.1", 120);
    if (fd < 0) return;
    const auto t0 = Clock::now();
    // Filler goes out in 64 KiB pieces, and sent counts only pieces that went out whole.
    const std::string piece(64 * 1024, filler);
    size_t sent = 0;
    bool ok = SendAll(fd, head);
    while (ok && sent < total) {
        const size_t n = std::min(piece.size(), total - sent);
        ok = SendAll(fd, piece.data(), n);
        if (ok) sent += n;
    }
    // The tail that completes the message is sent only if the whole flood was accepted.
    if (ok) ok = SendAll(fd, tail);
    const int status = ReadStatus(fd);
    ::close(fd);
    // MB here are decimal, so 400'000'000 bytes prints as 400.0.
    std::printf("%s: %.1f MB of %.1f MB taken, %s, answer %d, %.0f ms\n", what, sent / 1e6, total / 1e6,
                ok ? "all sent" : "refused midway", status, Ms(Clock::now() - t0));
    PrintMemory(what, base);
}

void Extension() {
    http::TIdHTTPServer server;
    Start(server, [](http::RequestInfo&, http::ResponseInfo& res) { res.ContentText = "ok"; });
    const long base = bench::ResidentKiB();
    ResetPeak();
    const std::string head = "POST /x HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n";
    // "1;e=" opens a 1-byte chunk whose extension value is the 400 MB of filler. The tail ends
    // that line, sends the single data byte and then the last chunk.
    Flood(server.LocalPort(), "400 MB chunk extension", head + "1;e=", 'x', 400'000'000, "\r\nx\r\n0\r\n\r\n", base);
    ResetPeak();
    // The data and the last chunk are complete here, so the filler becomes one 50 MB trailer field
    // name, which ": y" and a blank line then close. The peak is reset again, while the base stays
    // that of the first flood.
    Flood(server.LocalPort(), "50 MB of trailers", head + "1\r\nx\r\n0\r\n", 'x', 50'000'000, ": y\r\n\r\n", base);
}

void NonReading() {
    http::TIdHTTPServer server;
    std::atomic<int> ended{0};
    Start(server, [&](http::RequestInfo&, http::ResponseInfo& res) {
        // The page grows to 102,400 rows of 1 KiB, 100 MiB in all, with Pass called after each
        // row.
        const std::string row(1024, 'r');
        try {
            for (int i = 0; i < 100 * 1024; ++i) {
                res.ContentText += row;
                res.Pass();
            }
        } catch (...) {
            ++ended;
            throw;
        }
        ++ended;
    });
    const long base = bench::ResidentKiB();
    ResetPeak();
    std::vector<int> clients;
    for (int i = 0; i < 8; ++i) {
        const int fd = bench::ConnectFrom(server.LocalPort(), "127.0.0.1", 120);
        // Clients send the request and never call recv.
        SendAll(fd, "GET /big HTTP/1.1\r\nHost: localhost\r\n\r\n");
        clients.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    PrintMemory("8 clients not reading, 5 s", base);
    for (int fd : clients) ::close(fd);
    const auto t0 = Clock::now();
    // Waits at most 60 s for all eight handlers. If they never finish, the printed time is about
    // 60,000 ms.
    while (ended.load() < 8 && Clock::now() - t0 < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("the 8 pages ended %.0f ms after their clients left\n", Ms(Clock::now() - t0));
    PrintMemory("after they left", base);
}

void Abandoned() {
    http::TIdHTTPServer server;
    std::atomic<int> runs{0};
    Start(server, [&](http::RequestInfo& req, http::ResponseInfo& res) {
        // Only /abandoned requests are counted and delayed, so the normal request later pays no
        // delay of its own.
        if (req.Document == "/abandoned") {
            ++runs;
            // What a page over a large catalogue costs.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        res.ContentText = "ok";
    });
    const uint16_t port = server.LocalPort();
    const auto t0 = Clock::now();
    // Each request is sent and its socket closed at once, from eight addresses. Run one after
    // another at 250 ms each, the 2,048 would take 512 s.
    for (int i = 0; i < 2048; ++i) {
        const int fd = bench::ConnectFrom(port, "127.0.0." + std::to_string(1 + i % 8), 120);
        if (fd < 0) continue;
        SendAll(fd, "GET /abandoned HTTP/1.1\r\nHost: localhost\r\n\r\n");
        ::close(fd);
    }
    std::printf("2,048 requests sent and abandoned in %.0f ms\n", Ms(Clock::now() - t0));
    const auto t1 = Clock::now();
    // Comes from an address none of the abandoned requests used, and its time shows how long it
    // waits behind them.
    const int fd = bench::ConnectFrom(port, "127.0.0.100", 300);
    SendAll(fd, "GET /normal HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const int status = ReadStatus(fd);
    ::close(fd);
    std::printf("a normal request then: answer %d after %.0f ms; the abandoned ones ran %d times so far\n", status,
                Ms(Clock::now() - t1), runs.load());
    for (int i = 0; i < 2048; ++i) {
        const int c = bench::ConnectFrom(port, "127.0.0." + std::to_string(1 + i % 8), 120);
        if (c < 0) continue;
        SendAll(c, "GET /abandoned HTTP/1.1\r\nHost: localhost\r\n\r\n");
        ::close(c);
    }
    // The count is taken after the second batch is sent, so the difference covers handlers that
    // ran from then until SetActive(false) returned.
    const int before = runs.load();
    const auto t2 = Clock::now();
    server.SetActive(false);
    std::printf("2,048 more abandoned, then switching off took %.0f ms; %d of them ran meanwhile\n",
                Ms(Clock::now() - t2), runs.load() - before);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "posts|extension|nonreading|abandoned",
                             "What hostile clients make the web server spend: 1,024 parallel 1 MiB form posts (posts),\n"
                             "a 400 MB chunk extension and 50 MB of trailers (extension), 8 clients that never read a\n"
                             "100 MB page (nonreading), 2,048 abandoned requests and switching off (abandoned).\n");
    // The single positional argument is checked against the four scenario names.
    const std::string what = usage.Choice(usage.Positional(1, 1)[0], "the scenario",
                                          {"posts", "extension", "nonreading", "abandoned"});
    // A value that is none of the first three names runs Abandoned.
    if (what == "posts") Posts();
    else if (what == "extension") Extension();
    else if (what == "nonreading") NonReading();
    else Abandoned();
    return 0;
}
