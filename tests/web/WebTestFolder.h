#pragma once
// A temporary program folder holding a fresh settings file made from the template.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "shell/SettingsStore.h"

class WebTestFolder {
public:
    WebTestFolder() {
        char pattern[] = "/tmp/velmor-web-XXXXXX";
        path = std::string(::mkdtemp(pattern)) + "/";
        os::SetProgramFolder(path);
        os::WriteFileAtomic(SettingsStore::IniPath(),
                            SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));
    }
    ~WebTestFolder() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    WebTestFolder(const WebTestFolder&) = delete;
    WebTestFolder& operator=(const WebTestFolder&) = delete;

    std::string LogPath() const { return path + "velmor.log"; }
    std::string ReadLog() const {
        std::string content;
        os::ReadFile(LogPath(), content);
        return content;
    }

    std::string path;
};
