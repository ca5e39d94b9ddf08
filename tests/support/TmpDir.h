#pragma once
// The temporary folder of a test, and the files without a name it may offer.
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/TempFile.h"

// The system's temporary folder pointed at a fresh folder under the parent for one test.
class TmpDir {
public:
    explicit TmpDir(const std::string& parent) {
        std::string pattern = parent + "/velmor-tmpdir-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~TmpDir() {
        ::unsetenv("TMPDIR");
        std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Files without a name offered as the file system has them, or as where it has none.
class UnnamedFiles {
public:
    explicit UnnamedFiles(bool offered) { os::test::SetUnnamedFiles(offered); }
    ~UnnamedFiles() { os::test::SetUnnamedFiles(true); }
};

// The names a folder holds.
inline std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}
