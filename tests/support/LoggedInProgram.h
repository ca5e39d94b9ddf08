#pragma once
// The built program started on an X display in a catalogue's folder, with the system password
// ("velmor", full access) and the web server off, and logged in. Fatal failures are recorded in the
// calling test (check HasFatalFailure after the call).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "access/AccessControl.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/CatalogueDb.h"
#include "support/XSession.h"

namespace xsession {

// `fullShow`: whether the main window shows its service group from the start. Sets `program` and the
// main window's id in `main`.
inline void StartLoggedIn(Display& x, CatalogueDb& catalogue, bool fullShow, std::unique_ptr<Process>& program,
                          std::string& main) {
    const std::string folder = catalogue.Folder().path();
    std::filesystem::copy_file(VELMOR_BINARY_DIR "/src/velmor", folder + "/velmor");
    ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(),
                                    SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1)));
    SettingsStore::SetWSState(false);
    SettingsStore::SetAutoHideState(false);
    SettingsStore::SetFullShowState(fullShow);
    SettingsStore::SetBDName(catalogue.Alias());
    AccessControl::SetAccessType(2);
    program = std::make_unique<Process>(std::vector<std::string>{folder + "/velmor"},
                                        std::vector<std::string>{x.Env(), "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(program->Started());
    const std::string login = text::ToUtf8("Вход в");
    ASSERT_TRUE(Eventually([&] { return !x.Window(login).empty() && x.Focused() == x.Window(login); }));
    x.Run("xdotool type velmor");
    x.Run("xdotool key Return");
    const std::string result = text::ToUtf8("Результат авторизации");
    ASSERT_TRUE(Eventually([&] { return !x.Window(result).empty() && x.Focused() == x.Window(result); }));
    x.Run("xdotool key Return");
    ASSERT_TRUE(Eventually([&] { return x.Window(login).empty(); })) << "logged in";
    main = x.Window(text::ToUtf8("Каталог реактивов"));
    ASSERT_FALSE(main.empty());
}

}  // namespace xsession
