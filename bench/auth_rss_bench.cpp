// Resident memory over many domain credential checks (the NTLM handshake over GSSAPI, against a user
// file of its own), to tell memory kept per check from memory kept per thread:
//
//   auth_rss_bench CHECKS same|fresh|pool [THREADS]
//
// "same" runs every check on one thread, "fresh" each check on a thread of its own (as a server with a
// thread per connection did), "pool" spreads them over THREADS reused threads (default 32). The
// resident memory is printed every tenth of the run.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcStatus.h"
#include "access/SSPIValidatePassword.h"
#include "platform/auth/NtlmProvider.h"

namespace {

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CHECKS same|fresh|pool [THREADS]\n", argv[0]);
        return 2;
    }
    const long checks = std::atol(argv[1]);
    const std::string mode = argv[2];
    const int threads = argc > 3 ? std::atoi(argv[3]) : 32;

    char pattern[] = "/tmp/velmor-authbench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    std::ofstream(folder / "users") << "CORP:alice:Secret1\n";
    ::setenv("NTLM_USER_FILE", (folder / "users").c_str(), 1);
    auth::RegisterSecur32();

    std::atomic<long> done{0}, refused{0};
    const long step = std::max(checks / 10, 1L);
    auto check = [&] {
        if (!SSPILogon("CORP", "alice", "Secret1")) ++refused;
        const long n = ++done;
        if (n % step == 0) std::printf("checks=%6ld rss=%ld KiB\n", n, bench::ResidentKiB()), std::fflush(stdout);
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
    std::printf("done: %ld checks, %ld refused, rss=%ld KiB\n", done.load(), refused.load(), bench::ResidentKiB());
    std::filesystem::remove_all(folder);
    return refused.load() == 0 ? 0 : 1;
}
