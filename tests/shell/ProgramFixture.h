#pragma once
// The program's windows, created as the program creates them, over a program folder of the test's
// own, with the virtual clock, a modal script that notes and closes every modal window, and the
// dialog and shell recorders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/AccessControl.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/TestHooks.h"
#include "shell/Launcher.h"
#include "settings/SettingsStore.h"
#include "shell/velmor.h"
#include "support/TempFolder.h"

inline void SetCommandLine(std::vector<std::string> args) {
    args.insert(args.begin(), "velmor");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    os::SetArgs(static_cast<int>(argv.size()), argv.data());
}

class ProgramFixture : public testing::Test {
protected:
    TempFolder folder;
    ui::test::DialogRecorder dialogs;
    ui::test::ShellRecorder shell;
    std::vector<ui::Form*> modals;  // every form shown modally, in order
    ui::test::ModalScript script{[this](ui::Form& form) {
        modals.push_back(&form);
        if (onModal) onModal(form);
        if (form.Modal()) form.Close();
    }};
    std::function<void(ui::Form&)> onModal;
    std::unique_ptr<ProgramWindows> windows;

    void SetUp() override {
        SetCommandLine({});
        ui::Application::SetTitle("VELMOR 1.1");
        TStartForm::WireFailureSeam();
        TStartForm::ExitFlag = false;
        AuthECode = 0;
    }

    void TearDown() override { windows.reset(); }

    // A settings file made from the template, as the start-up step makes it.
    void WriteTemplate() {
        ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(),
                                        SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1)));
    }

    void Start() { windows = std::make_unique<ProgramWindows>(); }

    // Runs the program up to and through the start-up step at 2.6 s.
    void StartUp() {
        Start();
        ui::test::Advance(2600);
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : dialogs.boxes) texts.push_back(box.text);
        return texts;
    }
};
