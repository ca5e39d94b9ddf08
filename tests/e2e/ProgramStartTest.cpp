// The built program, copied into an empty folder of its own and started under the offscreen platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/RunningProgram.h"
#include "platform/http/HttpTestClient.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/TempFolder.h"

namespace {

std::string TemplateText() { return text::LinesText(SettingsStore::DefaultIniStorage()); }

TEST(EndToEnd, ProgramInAnEmptyFolderCreatesTheSettingsFileFromTheTemplate) {
    TempFolder folder;
    RunningProgram program(folder.path(), {});
    const std::string ini = folder.file("velmor.ini");
    // The file appears whole: it is written beside and renamed.
    ASSERT_TRUE(Eventually([&] { return os::FileExists(ini); }));
    EXPECT_TRUE(program.Running()) << "the program waits in its box and the settings dialog";
    std::string stored;
    ASSERT_TRUE(os::ReadFile(ini, stored));
    EXPECT_EQ(stored.size(), 8 * TemplateText().size() + 4);
    EXPECT_EQ(SettingsStore::CrCf(stored, 0), TemplateText());
}

TEST(EndToEnd, SetAutoHideWritesLine54AtOnceAndTheProgramRunsOnThroughItsStartUpStep) {
    TempFolder folder;
    const uint16_t port = FreePort();
    std::vector<std::string> lines = SettingsStore::DefaultIniStorage();
    lines[SettingsStore::WSPort] = std::to_string(port);
    lines[SettingsStore::WSState] = "-1";  // the start-up step shows itself by switching the server on
    ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(), SettingsStore::CrCf(text::LinesText(lines), 1)));
    RunningProgram program(folder.path(), {"-setautohide"});
    ASSERT_TRUE(Eventually([] {
        std::string stored;
        return os::ReadFile(SettingsStore::IniPath(), stored) && stored.size() > 2 &&
               stored.substr(stored.size() - 2) == "\r\n";
    }));
    EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::AutoHideState), "-1");
    ASSERT_TRUE(Eventually([&] { return httptest::Request(port, "GET", "/index.htm").answered; }))
        << "the start-up step has run";
    EXPECT_TRUE(program.Running());
}

}  // namespace
