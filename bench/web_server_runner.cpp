// Runs the web server with the request handler on a temporary program folder holding a copy of the
// default database under the alias VELMOR, for load tests with wrk and for looking at the pages:
//
//   web_server_runner PORT ACCESS_TYPE [SECONDS] [FLUSH_SECONDS] [READS]
//
// Logging is on. The log is flushed every FLUSH_SECONDS (default 60, as the main window's timer does).
// Under access type 2 the system password is "velmor"; under type 3 the domain "CORP" is checked over
// NTLM against a user file holding alice with the password "Secret1", who has level 3.
// Every 5 s it prints the requests served and the resident memory; at the end the time the handler spent
// per request, the processor time per request (the waits of the settings store cost none) and the share
// of the serving time taken by the settings store's reads, READS per request (by default those of the
// start page; a database page reads the alias once more). With NO_WAITS=1 in the environment the
// settings store's waits are replaced by the test hook, so the processor time is all there is.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BenchArgs.h"
#include "DomainLogins.h"
#include "ProcStatus.h"
#include "access/AccessControl.h"
#include "platform/http/HttpServer.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "web/WebInterface.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User and system processor time of the whole process so far.
long long CpuMicroseconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "PORT ACCESS_TYPE [SECONDS] [FLUSH_SECONDS] [READS]",
                             "Serves the web interface on PORT (0: a free one) under ACCESS_TYPE (1 to 3) for SECONDS\n"
                             "(40), flushing its log every FLUSH_SECONDS (60), from a program folder under $TMPDIR;\n"
                             "READS is the settings reads per request (those of the start page by default).\n");
    const std::vector<std::string>& args = usage.Positional(2, 5);
    const int port = static_cast<int>(usage.Integer(args[0], "PORT", 0, 65535));
    const int accessType = static_cast<int>(usage.Integer(args[1], "ACCESS_TYPE", 1, 3));
    const int seconds = args.size() > 2 ? static_cast<int>(usage.Integer(args[2], "SECONDS", 1, 1000000)) : 40;
    const int flushEvery = args.size() > 3 ? static_cast<int>(usage.Integer(args[3], "FLUSH_SECONDS", 1, 1000000)) : 60;
    // Settings reads per request of the start page: the logging switch, the access type's two lines
    // (one under type 3), under type 2 the password line, under type 3 the domain and six user lists.
    const int reads = args.size() > 4 ? static_cast<int>(usage.Integer(args[4], "READS", 0, 1000))
                      : accessType == 3   ? 9
                      : accessType == 2   ? 4
                                          : 3;

    const bench::ScratchFolder scratch("velmor-bench");
    const std::string& folder = scratch.Path();
    os::SetProgramFolder(folder);
    os::WriteFileAtomic(SettingsStore::IniPath(),
                        SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));
    std::filesystem::copy_file(VELMOR_BINARY_DIR "/velmor.sqlite", folder + "/velmor.sqlite");
    os::WriteFileAtomic(folder + "/velmor.aliases", "VELMOR=velmor.sqlite\n");
    SettingsStore::SetWSLogState(true);
    if (accessType == 3) bench::UseDomainLogins(folder);
    AccessControl::SetAccessType(static_cast<uint8_t>(accessType));

    const bool noWaits = std::getenv("NO_WAITS") && std::string(std::getenv("NO_WAITS")) == "1";
    if (noWaits) os::test::SetSleepHook([](uint32_t) {});

    // What one settings read costs on its own (its mandated wait included).
    constexpr int Probes = 50;
    const auto probeStart = Clock::now();
    const long long probeCpu = CpuMicroseconds();
    for (int i = 0; i < Probes; ++i) SettingsStore::GetWSLogState();
    const double readMs = Ms(Clock::now() - probeStart) / Probes;
    const double readCpuMs = (CpuMicroseconds() - probeCpu) / 1e3 / Probes;

    std::atomic<long> requests{0};
    std::atomic<long long> handlerNs{0};
    std::atomic<long long> firstNs{0}, lastNs{0};  // since the start, of the first and the last answer
    std::atomic<long long> firstCpu{-1};            // the process's processor time at the first request
    http::TIdHTTPServer server;
    server.Bindings.Add(port);
    const auto origin = Clock::now();
    auto sinceOrigin = [origin](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t - origin).count();
    };
    server.OnCommandGet = [&](http::RequestInfo& req, http::ResponseInfo& res) {
        const auto t0 = Clock::now();
        long long expected = 0;
        if (firstNs.compare_exchange_strong(expected, sinceOrigin(t0))) firstCpu = CpuMicroseconds();
        WebInterface::IdHTTPServer1CommandGet(req, res);
        const auto t1 = Clock::now();
        handlerNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
        lastNs = sinceOrigin(t1);
        ++requests;
    };
    server.SetActive(true);
    std::printf("folder %s, port %u, access type %d, one settings read %.2f ms (processor time %.3f ms)%s\n",
                folder.c_str(), server.LocalPort(), accessType, readMs, readCpuMs,
                noWaits ? ", waits replaced by the test hook" : "");
    std::fflush(stdout);

    const auto start = Clock::now();
    for (int s = 1; s <= seconds; ++s) {
        std::this_thread::sleep_until(start + std::chrono::seconds(s));
        if (s % flushEvery == 0) WebInterface::Timer2Timer();
        if (s % 5 == 0) {
            std::printf("t=%3ds requests=%ld rss=%ld KiB\n", s, requests.load(), bench::ResidentKiB());
            std::fflush(stdout);
        }
    }
    const long long cpuUs = CpuMicroseconds() - firstCpu.load();
    server.SetActive(false);
    WebInterface::Timer2Timer();

    std::string log;
    os::ReadFile(os::ProgramFolder() + "velmor.log", log);
    const long logLines = static_cast<long>(text::SplitLines(log).size()) - 1;
    const long n = requests.load();
    const double perRequest = n ? handlerNs.load() / 1e6 / static_cast<double>(n) : 0;
    std::printf("requests %ld, log lines %ld, handler %.2f ms per request, settings reads %d x %.2f ms = %.2f ms\n", n,
                logLines, perRequest, reads, readMs, reads * readMs);
    if (n) {
        const double cpuMs = cpuUs / 1e3 / static_cast<double>(n);
        std::printf("processor time %.3f ms per request (%lld ms in all), %.3f ms of it beside the settings reads\n",
                    cpuMs, cpuUs / 1000, cpuMs - reads * readCpuMs);
    }
    const double busyMs = (lastNs.load() - firstNs.load()) / 1e6;
    std::printf("served for %.1f s: %.1f requests/s; settings reads, serialised by the store's lock, take %.0f%% of that time\n",
                busyMs / 1000, n / (busyMs / 1000), busyMs > 0 ? 100.0 * static_cast<double>(n) * reads * readMs / busyMs : 0);
    return 0;
}
