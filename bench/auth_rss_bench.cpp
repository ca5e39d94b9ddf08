// Checks per second and resident memory over many domain credential checks (the NTLM handshake,
// against a user file of its own), to tell memory kept per check from memory kept per thread:
//
//   auth_rss_bench CHECKS same|fresh|pool [THREADS]
//
// "same" runs every check on one thread, "fresh" each check on a thread of its own (as a server with a
// thread per connection did), "pool" spreads them over THREADS reused threads (default 32). Every tenth
// of the run prints the checks so far, the rate over that tenth, the resident memory of this process and
// that of its child processes (the helpers that run the mechanism), and at the end the whole rate.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchArgs.h"
#include "ProcStatus.h"
#include "access/SSPIValidatePassword.h"
#include "platform/auth/NtlmProvider.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Resident memory of the processes whose parent is this one, in KiB, and how many there are.
long ChildrenResidentKiB(int& children) {
    const long self = ::getpid();
    long total = 0;
    children = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream status(entry.path() / "status");
        bool child = false;
        long resident = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("PPid:", 0) == 0) child = std::atol(line.c_str() + 5) == self;
            if (line.rfind("VmRSS:", 0) == 0) resident = std::atol(line.c_str() + 6);
        }
        if (child) {
            ++children;
            total += resident;
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "CHECKS same|fresh|pool [THREADS]",
                             "Checks per second and resident memory over CHECKS domain credential checks: on one\n"
                             "thread (same), on a thread each (fresh) or on a pool of THREADS (32) threads (pool).\n");
    const std::vector<std::string>& args = usage.Positional(2, 3);
    const long checks = static_cast<long>(usage.Integer(args[0], "CHECKS", 1, 1000000000));
    const std::string mode = usage.Choice(args[1], "the mode", {"same", "fresh", "pool"});
    const int threads = args.size() > 2 ? static_cast<int>(usage.Integer(args[2], "THREADS", 1, 4096)) : 32;

    const bench::ScratchFolder scratch("velmor-authbench");
    const std::filesystem::path folder = scratch.Path();
    std::ofstream(folder / "users") << "CORP:alice:Secret1\n";
    ::setenv("NTLM_USER_FILE", (folder / "users").c_str(), 1);
    auth::RegisterSecur32();

    std::atomic<long> done{0}, refused{0};
    const long step = std::max(checks / 10, 1L);
    const Clock::time_point start = Clock::now();
    Clock::time_point tenthStart = start;
    std::mutex printing;
    auto check = [&] {
        if (!SSPILogon("CORP", "alice", "Secret1")) ++refused;
        const long n = ++done;
        if (n % step != 0) return;
        std::lock_guard lock(printing);
        const Clock::time_point now = Clock::now();
        int children = 0;
        const long childKiB = ChildrenResidentKiB(children);
        std::printf("checks=%6ld  %7.0f checks/s  rss=%ld KiB  children=%d rss=%ld KiB\n", n,
                    double(step) / Seconds(now - tenthStart), bench::ResidentKiB(), children, childKiB);
        std::fflush(stdout);
        tenthStart = Clock::now();  // the listing of /proc is left out of the next tenth
    };
    std::printf("start rss=%ld KiB, mode %s\n", bench::ResidentKiB(), mode.c_str());
    if (mode == "same") {
        for (long i = 0; i < checks; ++i) check();
    } else if (mode == "fresh") {
        for (long i = 0; i < checks; ++i) std::thread(check).join();
    } else {
        std::atomic<long> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                while (next++ < checks) check();
            });
        for (std::thread& t : pool) t.join();
    }
    const double elapsed = Seconds(Clock::now() - start);
    int children = 0;
    const long childKiB = ChildrenResidentKiB(children);
    std::printf("done: %ld checks, %ld refused, %.1f s, %.0f checks/s, rss=%ld KiB (peak %ld KiB), "
                "children=%d rss=%ld KiB\n",
                done.load(), refused.load(), elapsed, double(done.load()) / elapsed, bench::ResidentKiB(),
                bench::PeakResidentKiB(), children, childKiB);
    return refused.load() == 0 ? 0 : 1;
}
