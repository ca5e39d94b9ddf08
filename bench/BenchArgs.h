#pragma once
// What every benchmark does with its command line and its scratch files: "--help" prints the usage and
// ends with 0; a wrong argument ends with a message, the usage and 2, before anything is made; the
// scratch folder lies under $TMPDIR (/tmp when unset) and goes when the program ends, also through
// std::exit or an exception that ends it.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <exception>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace bench {

class Usage {
public:
    // `synopsis` follows the program's name on the usage line; `details` (a line each) follow it.
    // "--help" or "-h" anywhere prints them to standard output and ends the program with 0.
    Usage(int argc, char** argv, std::string synopsis, std::string details)
        : name_(std::filesystem::path(argv[0]).filename().string()), synopsis_(std::move(synopsis)),
          details_(std::move(details)), arguments_(argv + 1, argv + argc) {
        for (const std::string& a : arguments_)
            if (a == "--help" || a == "-h") {
                Print(stdout);
                std::exit(0);
            }
    }

    const std::vector<std::string>& Arguments() const { return arguments_; }

    // The arguments without options, when there are from `min` to `max` of them and none is an
    // option; the program ends with a message otherwise.
    const std::vector<std::string>& Positional(size_t min, size_t max) const {
        for (const std::string& a : arguments_)
            if (IsOption(a)) Fail("unknown option " + a);
        if (arguments_.size() < min) Fail("too few arguments");
        if (arguments_.size() > max) Fail("too many arguments");
        return arguments_;
    }

    static bool IsOption(const std::string& a) {
        return a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.';
    }

    // A whole number from `min` to `max`, written in full; the program ends with a message otherwise.
    long long Integer(const std::string& text, const char* what, long long min, long long max) const {
        long long value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
            Fail(std::string(what) + " is not a whole number: " + text);
        if (value < min || value > max) Fail(std::string(what) + Range(min, max, value) + ": " + text);
        return value;
    }

    // A finite decimal number from `min` to `max`; the program ends with a message otherwise.
    double Real(const std::string& text, const char* what, double min, double max) const {
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
            Fail(std::string(what) + " is not a number: " + text);
        if (value < min || value > max)
            Fail(std::string(what) + " must be from " + Figure(min) + " to " + Figure(max) + ": " + text);
        return value;
    }

    // One of the words given; the program ends with a message otherwise.
    const std::string& Choice(const std::string& text, const char* what, std::initializer_list<const char*> words) const {
        if (std::none_of(words.begin(), words.end(), [&](const char* w) { return text == w; })) {
            std::string listed;
            for (const char* w : words) listed += (listed.empty() ? "" : "|") + std::string(w);
            Fail(std::string(what) + " must be " + listed + ": " + text);
        }
        return text;
    }

    [[noreturn]] void Fail(const std::string& message) const {
        std::fprintf(stderr, "%s: %s\n", name_.c_str(), message.c_str());
        Print(stderr);
        std::exit(2);
    }

private:
    void Print(FILE* to) const {
        std::fprintf(to, "usage: %s%s%s\n%s", name_.c_str(), synopsis_.empty() ? "" : " ", synopsis_.c_str(),
                     details_.c_str());
        std::fflush(to);
    }
    static std::string Figure(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }
    static std::string Range(long long min, long long max, long long value) {
        if (value < min && max == std::numeric_limits<long long>::max()) return " must be at least " + std::to_string(min);
        return " must be from " + std::to_string(min) + " to " + std::to_string(max);
    }

    std::string name_;
    std::string synopsis_;
    std::string details_;
    std::vector<std::string> arguments_;
};

// A folder of the program's own under $TMPDIR, removed with its contents when the object goes or the
// program ends through std::exit or an exception that nothing catches. A process forked from the
// program never removes it.
class ScratchFolder {
public:
    // "velmor-desktop" makes $TMPDIR/velmor-desktop-XXXXXX.
    explicit ScratchFolder(const std::string& prefix) : owner_(::getpid()) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp && *tmp ? tmp : "/tmp";
        std::string pattern = base + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "cannot make a scratch folder in %s: %s\n", base.c_str(), std::strerror(errno));
            std::exit(1);
        }
        path_ = pattern;
        Live().push_back(this);
    }
    ~ScratchFolder() {
        std::erase(Live(), this);
        Remove();
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    // Never destroyed, so it is still there when the handlers run at the end.
    static std::vector<ScratchFolder*>& Live() {
        static auto* live = [] {
            std::atexit(RemoveLeft);
            Previous() = std::set_terminate([] {
                RemoveLeft();
                Previous()();
            });
            return new std::vector<ScratchFolder*>;
        }();
        return *live;
    }
    static std::terminate_handler& Previous() {
        static std::terminate_handler previous = nullptr;
        return previous;
    }
    // std::exit and an escaping exception skip the destructors of the folders still in scope.
    static void RemoveLeft() {
        for (ScratchFolder* folder : Live()) folder->Remove();
        Live().clear();
    }
    void Remove() const {
        if (::getpid() != owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    std::string path_;
    pid_t owner_;
};

// Qt makes its runtime folder under $TMPDIR when the session names none; it then goes with the
// scratch folder instead.
inline void KeepQtRuntimeIn(const ScratchFolder& scratch) {
    const std::string runtime = scratch.File("runtime");
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
}

}  // namespace bench
