/*
 * Creates a fresh folder under /tmp for one test, makes it the program folder, and deletes it with
 * its contents on destruction.
 */
#pragma once
// A fresh program folder for one test, removed afterwards.
#include <filesystem>
#include <string>

#include "platform/os/Os.h"

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/velmor-test-XXXXXX";
        path_ = mkdtemp(pattern);
        os::SetProgramFolder(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
