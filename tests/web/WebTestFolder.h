#pragma once
// A temporary program folder holding a fresh settings file made from the template.
#include <string>

#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/TempFolder.h"

class WebTestFolder : public TempFolder {
public:
    WebTestFolder() {
        os::WriteFileAtomic(SettingsStore::IniPath(),
                            SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));
    }

    std::string LogPath() const { return file("velmor.log"); }
    std::string ReadLog() const {
        std::string content;
        os::ReadFile(LogPath(), content);
        return content;
    }
};
