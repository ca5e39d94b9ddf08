// The built program, copied into an empty folder of its own and started under the offscreen platform.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/RunningProgram.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/TempFolder.h"

namespace {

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
