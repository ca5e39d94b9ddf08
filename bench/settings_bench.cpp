// The settings store's real waits and what they allow. Prints:
//  1. os::Sleep over draws of 5 to 15 ms: the mean asked, the mean taken and the overshoot;
//  2. a read's own work outside its wait (the waits replaced by the test hook);
//  3. ReadCf from 1 to 64 threads: reads per second against the ceiling 1 / (mean wait x waits per
//     read), the mandated 10 ms and the wait as taken plus the read's work, and each read's latency
//     (p50, p99, max), whose spread shows whether the lock serves its waiters in turn;
//  4. WriteCf from one thread against its ceiling (four waits per write).
// Usage: settings_bench [seconds per run, default 5]
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchArgs.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Returns the mean time taken by a wait, in ms.
double BenchSleep(int draws) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<uint32_t> wait(5, 15);
    std::vector<double> asked, taken, over;
    for (int i = 0; i < draws; ++i) {
        const uint32_t ms = wait(rng);
        const auto start = Clock::now();
        os::Sleep(ms);
        const double t = Ms(Clock::now() - start);
        asked.push_back(ms);
        taken.push_back(t);
        over.push_back(t - ms);
    }
    std::printf("os::Sleep, %d draws of 5-15 ms\n", draws);
    std::printf("  mean asked %.3f ms, mean taken %.3f ms\n", Mean(asked), Mean(taken));
    std::printf("  overshoot mean %.1f us, p99 %.1f us, max %.1f us (%.2f%% of the mean wait)\n\n",
                Mean(over) * 1000, Percentile(over, 0.99) * 1000, Percentile(over, 1.0) * 1000,
                100 * Mean(over) / Mean(asked));
    return Mean(taken);
}

// The mean time of a read without its wait, in ms.
double BenchReadWork(int reads) {
    const auto previous = os::test::SetSleepHook([](uint32_t) {});
    const auto start = Clock::now();
    for (int i = 0; i < reads; ++i) SettingsStore::GetBDName();
    const double work = Ms(Clock::now() - start) / reads;
    os::test::SetSleepHook(previous);
    std::printf("A read's work outside its wait (load, decipher, split), %d reads: %.1f us\n\n", reads, work * 1000);
    return work;
}

void BenchReads(int threads, double seconds, double perReadMs) {
    std::atomic<bool> stop{false};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            while (!stop) {
                const auto begin = Clock::now();
                SettingsStore::GetBDName();
                latencies[static_cast<size_t>(t)].push_back(Ms(Clock::now() - begin));
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& w : workers) w.join();
    const double elapsed = Ms(Clock::now() - start) / 1000;
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    const double rate = static_cast<double>(all.size()) / elapsed;
    // One wait per read: the mandated mean is 10 ms.
    std::printf("  %2d threads: %6.1f reads/s = %.3f of 1/(10 ms x 1), %.3f of 1/(%.3f ms);"
                " latency p50 %.1f ms, p99 %.1f ms (%.2f x p50), max %.1f ms\n",
                threads, rate, rate / 100.0, rate * perReadMs / 1000, perReadMs, Percentile(all, 0.5),
                Percentile(all, 0.99), Percentile(all, 0.99) / Percentile(all, 0.5), Percentile(all, 1.0));
}

void BenchWrites(double seconds) {
    int writes = 0;
    const auto start = Clock::now();
    while (Ms(Clock::now() - start) < seconds * 1000) SettingsStore::SetWSPort(31313 + static_cast<uint32_t>(writes++ % 2));
    const double rate = writes / (Ms(Clock::now() - start) / 1000);
    std::printf("  1 thread: %.1f writes/s = %.3f of 1/(10 ms x 4)\n", rate, rate / 25.0);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "[SECONDS]",
                             "The settings store's real waits (their overshoot) and its reads and writes per second\n"
                             "from 1 to 64 threads, each run SECONDS (5) long, on a settings file in a scratch folder\n"
                             "under $TMPDIR.\n");
    const std::vector<std::string>& args = usage.Positional(0, 1);
    const double seconds = args.empty() ? 5.0 : usage.Real(args[0], "SECONDS", 0.1, 3600);
    const bench::ScratchFolder scratch("velmor-settings-bench");
    const std::string& folder = scratch.Path();
    os::SetProgramFolder(folder);
    os::ReplaceFile(SettingsStore::IniPath(),
                    SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));

    const double taken = BenchSleep(static_cast<int>(seconds * 100));
    const double work = BenchReadWork(2000);
    std::printf("ReadCf (%.0f s per run; the second ceiling counts the wait as taken plus the read's work)\n", seconds);
    for (int threads : {1, 4, 16, 64}) BenchReads(threads, seconds, taken + work);
    std::printf("WriteCf (%.0f s)\n", seconds);
    BenchWrites(seconds);
    return 0;
}
