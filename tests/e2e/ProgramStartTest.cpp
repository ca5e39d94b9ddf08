// The built program, copied into an empty folder of its own and started under the offscreen platform.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "shell/SettingsStore.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class RunningProgram {
public:
    RunningProgram(const std::string& folder, std::vector<std::string> args) {
        const std::string program = folder + "/velmor";
        std::filesystem::copy_file(VELMOR_BINARY_DIR "/src/velmor", program);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
        args.insert(args.begin(), program);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        started = Clock::now();
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    }

    ~RunningProgram() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    // Waits until done() holds or the time since the start is up.
    template <class F>
    bool Within(std::chrono::milliseconds limit, F done) const {
        while (!done()) {
            if (Clock::now() - started > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    Clock::time_point started;

private:
    pid_t pid_ = -1;
};

std::string TemplateText() { return text::LinesText(SettingsStore::DefaultIniStorage()); }

TEST(EndToEnd, ProgramInAnEmptyFolderCreatesTheSettingsFileFromTheTemplateWithin3Seconds) {
    TempFolder folder;
    RunningProgram program(folder.path(), {});
    const std::string ini = folder.file("velmor.ini");
    // The file appears whole: it is written beside and renamed.
    ASSERT_TRUE(program.Within(std::chrono::milliseconds(3000), [&] { return os::FileExists(ini); }));
    EXPECT_TRUE(program.Running()) << "the program waits in its box and the settings dialog";
    std::string stored;
    ASSERT_TRUE(os::ReadFile(ini, stored));
    EXPECT_EQ(stored.size(), 8 * TemplateText().size() + 4);
    EXPECT_EQ(SettingsStore::CrCf(stored, 0), TemplateText());
}

TEST(EndToEnd, SetAutoHideWritesLine54AtOnceAndTheProgramRunsOnThroughItsStartUpStep) {
    TempFolder folder;
    ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(), SettingsStore::CrCf(TemplateText(), 1)));
    RunningProgram program(folder.path(), {"-setautohide"});
    ASSERT_TRUE(program.Within(std::chrono::milliseconds(10000), [] {
        std::string stored;
        return os::ReadFile(SettingsStore::IniPath(), stored) && stored.size() > 2 &&
               stored.substr(stored.size() - 2) == "\r\n";
    }));
    EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::AutoHideState), "-1");
    std::this_thread::sleep_until(program.started + std::chrono::milliseconds(3500));
    EXPECT_TRUE(program.Running());
}

}  // namespace
