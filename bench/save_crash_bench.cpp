// Kills a process with its whole process group at random instants while it saves files over earlier
// ones (a report page, a whole file as the information sheet is saved, a file under its lock as the
// settings are), with files without a name and as where the file system has none. After each kill it
// waits up to 10 s for the folders to settle and prints, per way of saving: the kills, those that
// caught a name beside the destination, the destinations not whole, and the names left in the
// destination's folder and in the temporary folder.
//   bench/save_crash_bench [KILLS] [PAGE_KB]     (default 300 kills per setting of a 512 KiB page)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchArgs.h"
#include "platform/os/Os.h"
#include "platform/os/TempFile.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Way { Page, Whole, Locked };
const char* const kWayNames[] = {"report page", "whole file", "under its lock"};

bool SaveOnce(Way way, const std::string& target, const std::string& content) {
    switch (way) {
    case Way::Page: {
        os::TempFile file;
        return file.Write(content) && file.MoveTo(target);
    }
    case Way::Whole:
        return os::WriteFileAtomic(target, content);
    case Way::Locked:
        return os::ReplaceFile(target, content);
    }
    return false;
}

size_t Count(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

struct Figures {
    int kills = 0;
    int caughtBeside = 0;  // a name beside the destination right after the kill
    int cut = 0;           // destination neither the earlier file nor a saved one
    int leftBeside = 0;    // names beside the destination after 10 s
    int leftInTemp = 0;    // names in the temporary folder after 10 s
    double slowestSettle = 0;  // seconds until the folders held only the destination
};

// The page's versions differ in their first byte, so a whole file is one of them.
std::string Version(size_t bytes, int k) { return std::string(1, static_cast<char>('a' + k % 26)) + std::string(bytes - 1, 'p'); }

bool Whole(const std::string& content, size_t bytes, const std::string& earlier) {
    if (content == earlier) return true;
    return content.size() == bytes && content[0] >= 'a' && content[0] <= 'z' &&
           content.find_first_not_of('p', 1) == std::string::npos;
}

void Round(Way way, bool unnamed, const bench::ScratchFolder& scratch, size_t bytes, double saveSeconds, std::mt19937& rng,
           Figures& f) {
    const std::string program = scratch.File("program");
    const std::string temp = scratch.File("tmp");
    const std::string target = program + "/report.htm";
    const std::string earlier = "earlier";
    if (!os::WriteFileAtomic(target, earlier)) {
        std::perror("save_crash_bench: the earlier file");
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        os::test::SetUnnamedFiles(unnamed);
        for (int k = 0;; ++k)
            if (!SaveOnce(way, target, Version(bytes, k))) ::_exit(1);
    }
    ::setpgid(child, child);
    std::uniform_real_distribution<double> delay(0.001, 0.001 + 3 * saveSeconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay(rng)));
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ++f.kills;
    if (Count(program) > 1) ++f.caughtBeside;
    const auto start = Clock::now();
    while ((Count(program) > 1 || Count(temp) > 0) && Clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    f.slowestSettle = std::max(f.slowestSettle, std::chrono::duration<double>(Clock::now() - start).count());
    f.leftBeside += static_cast<int>(Count(program) - 1);
    f.leftInTemp += static_cast<int>(Count(temp));
    std::string content;
    if (!os::ReadFile(target, content) || !Whole(content, bytes, earlier)) ++f.cut;
    for (const std::string& folder : {program, temp})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path() != target) std::filesystem::remove(entry.path());
}

// The mean time of one save, in seconds.
double SaveTime(Way way, bool unnamed, const bench::ScratchFolder& scratch, size_t bytes) {
    os::test::SetUnnamedFiles(unnamed);
    const auto start = Clock::now();
    constexpr int saves = 20;
    for (int k = 0; k < saves; ++k)
        if (!SaveOnce(way, scratch.File("program/report.htm"), Version(bytes, k))) {
            std::perror("save_crash_bench: a save");
            std::exit(1);
        }
    os::test::SetUnnamedFiles(true);
    return std::chrono::duration<double>(Clock::now() - start).count() / saves;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "[KILLS] [PAGE_KB]",
                             "Kills a saving process with its group KILLS (300) times with files without a name\n"
                             "and as many times without, spread over three ways of saving a page of PAGE_KB (512)\n"
                             "KiB over an earlier file, and prints what each kill left.\n");
    const std::vector<std::string>& args = usage.Positional(0, 2);
    const int kills = args.empty() ? 300 : static_cast<int>(usage.Integer(args[0], "KILLS", 1, 1000000));
    const size_t bytes =
        args.size() < 2 ? 512 * 1024 : static_cast<size_t>(usage.Integer(args[1], "PAGE_KB", 1, 1 << 20)) * 1024;
    const bench::ScratchFolder scratch("velmor-save-crash");
    std::filesystem::create_directory(scratch.File("program"));
    std::filesystem::create_directory(scratch.File("tmp"));
    // The saves' temporary folder, watched after each kill.
    ::setenv("TMPDIR", scratch.File("tmp").c_str(), 1);
    std::mt19937 rng(std::random_device{}());
    std::printf("%-28s %10s %6s %14s %5s %12s %12s %10s\n", "setting / way of saving", "save ms", "kills",
                "caught beside", "cut", "left beside", "left in tmp", "settle ms");
    for (const bool unnamed : {true, false}) {
        std::printf("%s\n", unnamed ? "files without a name" : "no files without a name");
        Figures figures[3];
        double saveSeconds[3];
        for (int w = 0; w < 3; ++w) saveSeconds[w] = SaveTime(static_cast<Way>(w), unnamed, scratch, bytes);
        for (int k = 0; k < kills; ++k)
            Round(static_cast<Way>(k % 3), unnamed, scratch, bytes, saveSeconds[k % 3], rng, figures[k % 3]);
        for (int w = 0; w < 3; ++w) {
            const Figures& f = figures[w];
            std::printf("  %-26s %10.2f %6d %14d %5d %12d %12d %10.0f\n", kWayNames[w], saveSeconds[w] * 1e3, f.kills,
                        f.caughtBeside, f.cut, f.leftBeside, f.leftInTemp, f.slowestSettle * 1e3);
        }
    }
    return 0;
}
