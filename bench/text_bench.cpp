// The per-field conversions that every page and report runs for each row: texts between Windows-1251
// and UTF-8, dates and quantities to their text forms. Prints the time per call and the text
// conversions' rate in MB/s.
//   bench/text_bench [ROUNDS]          (default 2,000,000 calls per figure)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/Regional.h"

namespace {

template <class F>
void Measure(const char* what, long rounds, size_t bytesPerCall, F&& call) {
    size_t sink = 0;
    const uint64_t start = os::QueryPerformanceCounter();
    for (long k = 0; k < rounds; ++k) sink += call(k);
    const double ns = static_cast<double>(os::QueryPerformanceCounter() - start) / static_cast<double>(rounds);
    if (bytesPerCall > 0)
        std::printf("%-44s %8.1f ns per call %8.0f MB/s   (%zu)\n", what, ns, static_cast<double>(bytesPerCall) * 1e3 / ns, sink % 10);
    else
        std::printf("%-44s %8.1f ns per call                 (%zu)\n", what, ns, sink % 10);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "[ROUNDS]",
                             "The time per call of the code-page, date and number conversions, over ROUNDS\n"
                             "(2000000) calls each.\n");
    const std::vector<std::string>& args = usage.Positional(0, 1);
    const long rounds = args.empty() ? 2000000 : static_cast<long>(usage.Integer(args[0], "ROUNDS", 1, 1000000000000));
    // Texts as the catalogue holds them: an item name, a note, and a long description.
    const std::vector<std::string> cp1251 = {"Натрия хлорид 12345", "Практикум по аналитической химии",
                                             std::string(20, 'x') + "Раствор для титрования, 0,1 н. (№12)"};
    std::vector<std::string> utf8;
    for (const std::string& s : cp1251) utf8.push_back(text::ToUtf8(s));
    for (size_t k = 0; k < cp1251.size(); ++k) {
        const std::string& s = cp1251[k];
        const std::string& u = utf8[k];
        std::printf("text of %zu bytes (%zu in UTF-8)\n", s.size(), u.size());
        Measure("  Windows-1251 to UTF-8", rounds, s.size(), [&](long) { return text::ToUtf8(s).size(); });
        Measure("  UTF-8 to Windows-1251", rounds, u.size(), [&](long) { return text::FromUtf8(u).size(); });
    }
    const text::TDateTime day = text::EncodeDateTime({2026, 3, 1, 9, 30, 15, 0});
    Measure("date, regional short form", rounds, 0, [&](long k) { return text::DateToStr(day + static_cast<double>(k % 4000)).size(); });
    Measure("time, regional long form", rounds, 0, [&](long k) { return text::TimeToStr(day + static_cast<double>(k % 86400) / 86400).size(); });
    Measure("date and time, stored form", rounds, 0, [&](long k) { return text::ToIso(day + static_cast<double>(k % 4000) / 7).size(); });
    Measure("quantity", rounds, 0, [&](long k) { return text::QuantToStr(k * 2654435761 % 100000000).size(); });
    Measure("integer", rounds, 0, [&](long k) { return text::IntToStr(k * 2654435761 % 100000000).size(); });
    return 0;
}
