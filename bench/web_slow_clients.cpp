// A normal client's latency while slow clients hold connections to a running web server (such as
// web_server_runner), over loopback only:
//
//   web_slow_clients PORT [SLOW_ONE_ADDRESS] [SLOW_OTHER_ADDRESSES] [CALM_SECONDS] [SLOW_SECONDS] [PATH]
//
// First the normal client asks for PATH (default /index.htm) one request after another for CALM_SECONDS
// (default 20); then SLOW_ONE_ADDRESS connections (default 1000) from 127.0.0.1 and SLOW_OTHER_ADDRESSES
// (default 200) from 127.0.0.2 on, one from each, send the start of a request and one more byte every
// 5 s, and connect again whenever the server closes them, while the normal client, from 127.0.0.250,
// goes on for SLOW_SECONDS (default 60). Prints the normal client's latencies in both phases.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchArgs.h"
#include "Loopback.h"

namespace {

using Clock = std::chrono::steady_clock;


// One request; the time to the end of the answer, or a negative value when no answer came.
double Ask(uint16_t port, const std::string& path) {
    const auto start = Clock::now();
    const int fd = bench::ConnectFrom(port, "127.0.0.250", 150);
    if (fd < 0) return -1;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    bool answered = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string answer;
    char buf[16384];
    // Reads until the server closes the connection (recv returns 0); a read error ends the loop
    // and turns the request into a failure.
    for (ssize_t n; answered && (n = ::recv(fd, buf, sizeof buf, 0)) != 0;) {
        if (n < 0) answered = false;
        else answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // Only an answer that begins with a 200 status line counts, and its time includes the connect
    // and the whole answer.
    if (!answered || answer.compare(0, 12, "HTTP/1.1 200") != 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Report(const char* phase, std::vector<double> ms, int failures) {
    std::sort(ms.begin(), ms.end());
    // The quantile is an index of q times the count, rounded down and clamped to the last; with
    // 150 values p99 is index 148, and with 50 values it is index 49, the maximum.
    auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    std::printf("%s: %zu answered, %d without answer; p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", phase, ms.size(),
                failures, at(0.50), at(0.99), ms.empty() ? 0.0 : ms.back());
    std::fflush(stdout);
}

// The latencies in milliseconds of the answered requests, and how many requests got no valid
// answer.
struct Phase {
    std::vector<double> ms;
    int failures = 0;
};

// Requests run one at a time with a 20 ms pause after each, so there are fewer than 50 a second;
// the last one may end after the deadline.
Phase Normal(uint16_t port, const std::string& path, int seconds) {
    Phase p;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const double ms = Ask(port, path);
        if (ms < 0) ++p.failures;
        else p.ms.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "PORT [SLOW_ONE_ADDRESS] [SLOW_OTHER_ADDRESSES] [CALM_SECONDS] [SLOW_SECONDS] [PATH]",
                             "A normal client's latency for PATH (/index.htm) on a server at 127.0.0.1:PORT, for\n"
                             "CALM_SECONDS (20), then for SLOW_SECONDS (60) while SLOW_ONE_ADDRESS (1000) slow clients\n"
                             "from 127.0.0.1 and SLOW_OTHER_ADDRESSES (200, at most 240) from other loopback addresses\n"
                             "hold connections.\n");
    const std::vector<std::string>& args = usage.Positional(1, 6);
    const auto port = static_cast<uint16_t>(usage.Integer(args[0], "PORT", 1, 65535));
    const int fromOne = args.size() > 1 ? static_cast<int>(usage.Integer(args[1], "SLOW_ONE_ADDRESS", 0, 100000)) : 1000;
    const int fromOthers = args.size() > 2 ? static_cast<int>(usage.Integer(args[2], "SLOW_OTHER_ADDRESSES", 0, 240)) : 200;
    const int calmSeconds = args.size() > 3 ? static_cast<int>(usage.Integer(args[3], "CALM_SECONDS", 1, 86400)) : 20;
    const int slowSeconds = args.size() > 4 ? static_cast<int>(usage.Integer(args[4], "SLOW_SECONDS", 1, 86400)) : 60;
    const std::string path = args.size() > 5 ? args[5] : "/index.htm";
    if (path.empty() || path[0] != '/') usage.Fail("PATH must start with /: " + path);

    const Phase calm = Normal(port, path, calmSeconds);
    Report("without slow clients", calm.ms, calm.failures);

    struct Slow {
        std::string address;
        int fd = -1;
        Clock::time_point next;
    };
    std::vector<Slow> slow;
    for (int i = 0; i < fromOne; ++i) slow.push_back({"127.0.0.1", -1, {}});
    for (int i = 0; i < fromOthers; ++i) slow.push_back({"127.0.0." + std::to_string(2 + i), -1, {}});
    std::atomic<bool> running{true};
    std::atomic<long> connects{0}, closedByServer{0};
    // One thread drives every slot. Each pass checks whether the server has closed the slot,
    // connects or sends one byte when the slot is due, and then sleeps 50 ms.
    std::thread slowThread([&] {
        // The header line is never ended, so the request stays incomplete and the server goes on
        // waiting for the rest.
        const std::string start = "GET /index.htm HTTP/1.1\r\nHost: localhost\r\nX-Slow: ";
        while (running) {
            const auto now = Clock::now();
            for (Slow& s : slow) {
                if (!running) break;
                if (s.fd >= 0) {
                    pollfd p{s.fd, POLLIN, 0};
                    char c;
                    // A readable socket whose one-byte non-blocking read returns 0 or an error
                    // counts as closed by the server; the slot is emptied and may reconnect in the
                    // same pass if it is due.
                    if (::poll(&p, 1, 0) > 0 && ::recv(s.fd, &c, 1, MSG_DONTWAIT) <= 0) {
                        ::close(s.fd);
                        s.fd = -1;
                        ++closedByServer;
                    }
                }
                if (s.next > now) continue;
                if (s.fd < 0) {
                    // At most one new connection a second per slot, like a patient attacker.
                    s.fd = bench::ConnectFrom(port, s.address, 1);
                    ++connects;
                    if (s.fd >= 0 && ::send(s.fd, start.data(), start.size(), MSG_NOSIGNAL) < 0) {
                        ::close(s.fd);
                        s.fd = -1;
                    }
                    // A live slot sends its next byte in 5 s; a connect or first send that failed
                    // is retried in 1 s.
                    s.next = now + std::chrono::seconds(s.fd >= 0 ? 5 : 1);
                } else {
                    // The non-blocking send fails when the send buffer is full or the connection
                    // is gone; either way the slot is closed and reconnects when it is next due.
                    if (::send(s.fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
                        ::close(s.fd);
                        s.fd = -1;
                    }
                    s.next = now + std::chrono::seconds(5);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (Slow& s : slow)
            if (s.fd >= 0) ::close(s.fd);
    });
    // The 2 s pause lets the slow connections open before the second phase starts measuring.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const Phase attacked = Normal(port, path, slowSeconds);
    // The thread sees the flag at its next check, closes every open slot and exits, so all slow
    // connections are gone before the report.
    running = false;
    slowThread.join();
    Report("with slow clients", attacked.ms, attacked.failures);
    std::printf("slow clients: %d from 127.0.0.1, %d from other addresses; %ld connects, %ld closed by the server\n",
                fromOne, fromOthers, connects.load(), closedByServer.load());
    // Report sorted its own copies, so the phases' vectors are sorted again here; the ratio uses
    // the same p99 index rule as Report.
    std::vector<double> a = attacked.ms, c = calm.ms;
    std::sort(a.begin(), a.end());
    std::sort(c.begin(), c.end());
    if (!a.empty() && !c.empty())
        std::printf("p99 with / without: %.2f\n", a[std::min(a.size() - 1, static_cast<size_t>(0.99 * a.size()))] /
                                                      c[std::min(c.size() - 1, static_cast<size_t>(0.99 * c.size()))]);
    return 0;
}
