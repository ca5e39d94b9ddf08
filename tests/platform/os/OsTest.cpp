/*
 * Tests for the os file and process layer: how file names are encoded, raising the open-file
 * limit, atomic and replacing writes, refusing non-regular files, the sleep hook, and error
 * reporting on a missing file. ReplaceFileTest drives ReplaceFile through a table of folder modes,
 * file modes and users. Check resets a subfolder for each case and compares content, error code,
 * protection and inode. Work that changes process limits, could hang, or must run as another user
 * runs through RunInChild or OrdinaryUser::Run. These report an error code as their result, so the
 * lambdas return 0 for success and the system error otherwise.
 */
#include "platform/os/Os.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "support/ChildProcess.h"
#include "support/OrdinaryUser.h"
#include "support/TempFolder.h"

namespace {

// The name reaches the call in the source's single-byte encoding and must appear on disk as the
// UTF-8 bytes spelled out below. Reading it back through the same name must also work.
TEST(Os, FilesNamedInWindows1251AreUtf8NamesOnDisk) {
    TempFolder folder;
    const std::string name = folder.path() + "/Отчёт за год.htm";  // compiled as Windows-1251
    ASSERT_TRUE(os::WriteFileAtomic(name, "<html>"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(folder.path() + "/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 \xD0\xB3\xD0\xBE\xD0\xB4.htm")));
    EXPECT_TRUE(os::FileExists(name));
    std::string back;
    ASSERT_TRUE(os::ReadFile(name, back));
    EXPECT_EQ(back, "<html>");
}

// Each connection of the web server takes a descriptor: the program may open as many as the system lets it.
TEST(Os, OpenFileLimitIsRaisedToTheHardLimit) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // The child lowers the soft limit to 32, so raising it back is observable. Working in a child
    // keeps the test process's own limit untouched.
    if (files.rlim_max < 64) GTEST_SKIP() << "hard limit too low to lower the soft one";
    EXPECT_EQ(RunInChild([&] {
                  const rlimit lowered{32, files.rlim_max};
                  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return 2;
                  os::RaiseOpenFileLimit();
                  rlimit now{};
                  // The result 0 means the soft limit now equals the hard one, 1 means it does
                  // not, and 2 means lowering it failed.
                  return ::getrlimit(RLIMIT_NOFILE, &now) == 0 && now.rlim_cur == files.rlim_max ? 0 : 1;
              }),
              0);
}

TEST(Os, AtomicWriteReplacesWholeOrLeavesTheTargetAlone) {
    TempFolder folder;
    const std::string target = folder.file("velmor.ini");
    ASSERT_TRUE(os::WriteFileAtomic(target, "first"));
    ASSERT_TRUE(os::WriteFileAtomic(target, "second"));
    std::string content;
    ASSERT_TRUE(os::ReadFile(target, content));
    EXPECT_EQ(content, "second");

    // A target the rename cannot replace (a folder that holds a file) fails, whoever runs the test.
    const std::string folderTarget = folder.file("reports");
    std::filesystem::create_directory(folderTarget);
    ASSERT_TRUE(os::WriteFileAtomic(folderTarget + "/kept.htm", "kept"));
    // A rename cannot put a file over a folder that is not empty, so the write must fail and set
    // an error.
    EXPECT_FALSE(os::WriteFileAtomic(folderTarget, "third"));
    EXPECT_NE(os::GetLastError(), 0);
    ASSERT_TRUE(os::ReadFile(folderTarget + "/kept.htm", content));
    EXPECT_EQ(content, "kept");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    // The two entries are velmor.ini and the reports folder; a leftover temporary file would make
    // a third.
    EXPECT_EQ(files, 2u) << "no temporary file is left behind";
}

// On failure the expectation reports the path, and a zeroed stat is returned.
struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Lists only the entry names directly in the folder, without recursing.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A file replaced by ReplaceFile in a folder and by a user that each case sets up.
class ReplaceFileTest : public ::testing::Test {
protected:
    enum class As { Self, OrdinaryUser };
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        As as;
        // When true, the new content and error 0 are expected; otherwise the old content and
        // EACCES.
        bool stored;
        bool inPlace;  // the same file rewritten, not a new one renamed over it
    };

    // Saves "new content" over "old content" as the case says; the folder holds the file only, after.
    void Check(const Case& c) {
        SCOPED_TRACE(c.what);
        // The previous case gave the folder mode 0700 at its end, so it can be removed and
        // recreated here.
        std::filesystem::remove_all(folder.file("f"));
        std::filesystem::create_directory(folder.file("f"));
        const std::string target = folder.file("f/velmor.ini");
        ASSERT_TRUE(os::WriteFileAtomic(target, "old content"));
        ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.file("f").c_str(), c.folderMode), 0);
        // The inode tells a new file renamed into place (a new inode) from the same file rewritten
        // (the same inode).
        const ino_t before = Stat(target).st_ino;

        // Returning 0 or the error number lets the same lambda run in-process or as the other
        // user, and be compared with the expected errno.
        const auto save = [&] { return os::ReplaceFile(target, "new content") ? 0 : os::GetLastError(); };
        const int error = c.as == As::Self ? save() : user.Run(save);

        std::string content;
        EXPECT_TRUE(os::ReadFile(target, content));
        EXPECT_EQ(content, c.stored ? "new content" : "old content");
        EXPECT_EQ(error, c.stored ? 0 : EACCES) << os::SysErrorMessage(error);
        const struct stat after = Stat(target);
        EXPECT_EQ(after.st_mode & 07777, c.fileMode) << "the file keeps its protection";
        // For example, a stored case that is not in place must show a new inode, while a refused
        // save must leave the old one.
        EXPECT_EQ(after.st_ino == before, c.inPlace || !c.stored);
        if (c.stored && !c.inPlace) {
            EXPECT_EQ(Names(folder.file("f")), std::set<std::string>{"velmor.ini"}) << "no temporary file is left";
        }
        ::chmod(folder.file("f").c_str(), 0700);
    }

    TempFolder folder;
    OrdinaryUser user;
};

TEST_F(ReplaceFileTest, StoresWhereTheFileMayBeWrittenAndKeepsItsProtection) {
    // The parent must be searchable by others so the ordinary user can reach the subfolder.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    // In the last case the folder takes no new file, but the file is writable by everyone, so only
    // a rewrite in place can store the content.
    const Case cases[] = {
        {"an ordinary file", 0755, 0644, As::Self, true, false},
        {"a file only its owner may read and write", 0755, 0600, As::Self, true, false},
        {"a file the group may write", 0755, 0664, As::Self, true, false},
        {"no write bit: read-only for root too", 0755, 0444, As::Self, false, false},
        {"a file everyone may write, in a folder the saver may not write", 0555, 0666, As::OrdinaryUser, true,
         true},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(ReplaceFileTest, LeavesAFileTheUserMayNotWrite) {
    if (!OrdinaryUser::CanArrangeOtherOwners())
        GTEST_SKIP() << "needs root: only root can give the file to another user than the one who saves";
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const Case cases[] = {
        {"another user's file in a folder everyone may write", 0777, 0644, As::OrdinaryUser, false, false},
        {"another user's file in a folder the saver may not write", 0555, 0644, As::OrdinaryUser, false, false},
    };
    for (const Case& c : cases) Check(c);
}

// The test process saves a file owned by the ordinary user. The replacement must keep that owner,
// that group and mode 0640.
TEST_F(ReplaceFileTest, ReplacedFileKeepsItsOwnerAndGroup) {
    if (!OrdinaryUser::CanArrangeOtherOwners())
        GTEST_SKIP() << "needs root: only root can give the file to another user than the one who saves";
    const std::string target = folder.file("velmor.ini");
    ASSERT_TRUE(os::WriteFileAtomic(target, "old content"));
    ASSERT_EQ(::chown(target.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(os::ReplaceFile(target, "new content"));
    const struct stat after = Stat(target);
    EXPECT_EQ(after.st_uid, user.uid);
    EXPECT_EQ(after.st_gid, user.gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST_F(ReplaceFileTest, CreatesAMissingFileAndFailsWithoutAFolder) {
    const std::string target = folder.file("velmor.ini");
    // A target that does not exist yet is created, and nothing else is left in the folder.
    ASSERT_TRUE(os::ReplaceFile(target, "first"));
    std::string content;
    ASSERT_TRUE(os::ReadFile(target, content));
    EXPECT_EQ(content, "first");
    EXPECT_EQ(Names(folder.path()), std::set<std::string>{"velmor.ini"});
    EXPECT_FALSE(os::ReplaceFile(folder.file("missing/velmor.ini"), "x"));
    // Without the folder nothing can be created, and the reason is ENOENT.
    EXPECT_EQ(os::GetLastError(), ENOENT);
}

// A link is followed: the file it leads to takes the content, its temporary file stands beside that
// file, and the link stays a link.
TEST_F(ReplaceFileTest, FollowsALinkAndKeepsIt) {
    std::filesystem::create_directory(folder.file("real"));
    const std::string real = folder.file("real/velmor.ini");
    // The chain case leads through the relative link velmor.ini to real/velmor.ini. Every case
    // writes the same real file, which is reset before each save.
    const struct {
        const char* what;
        std::string link;
        std::string to;
    } cases[] = {
        {"a link beside, to another folder", folder.file("velmor.ini"), "real/velmor.ini"},
        {"an absolute link", folder.file("abs.ini"), real},
        {"a link to a link", folder.file("chain.ini"), "velmor.ini"},
    };
    for (const auto& c : cases) std::filesystem::create_symlink(c.to, c.link);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(os::WriteFileAtomic(real, "old content"));
        ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
        ASSERT_TRUE(os::ReplaceFile(c.link, std::string("new content through ") + c.what));
        EXPECT_TRUE(std::filesystem::is_symlink(c.link));
        EXPECT_EQ(std::filesystem::read_symlink(c.link), c.to);
        std::string content;
        ASSERT_TRUE(os::ReadFile(real, content));
        EXPECT_EQ(content, std::string("new content through ") + c.what);
        EXPECT_EQ(Stat(real).st_mode & 07777, 0640u);
        EXPECT_EQ(Names(folder.file("real")), std::set<std::string>{"velmor.ini"}) << "no temporary file is left";
        // The link folder keeps exactly its own entries, so no temporary file was made beside a
        // link.
        EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"real", "velmor.ini", "abs.ini", "chain.ini"}));
    }
}

// Where the folder takes no new file, the file is rewritten in place, and that starts only once the new
// length has room: a file that cannot grow (here by the size limit on the saver) is left as it was.
TEST_F(ReplaceFileTest, InPlaceRewriteThatFindsNoRoomLeavesTheFileAsItWas) {
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    std::filesystem::create_directory(folder.file("f"));
    const std::string target = folder.file("f/velmor.ini");
    const std::string old(20000, 'o');
    ASSERT_TRUE(os::WriteFileAtomic(target, old));
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    // With the folder read-only, the ordinary user can only rewrite the 0666 file in place.
    ASSERT_EQ(::chmod(folder.file("f").c_str(), 0555), 0);
    const int error = user.Run([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is the old 20000 bytes. The new 29000 bytes cannot fit, and 254 marks a failed
        // setrlimit.
        const rlimit limit{static_cast<rlim_t>(old.size()), static_cast<rlim_t>(old.size())};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 254;
        return os::ReplaceFile(target, std::string(old.size() + 9000, 'n')) ? 0 : os::GetLastError();
    });
    ::chmod(folder.file("f").c_str(), 0755);
    EXPECT_EQ(error, EFBIG) << os::SysErrorMessage(error);
    std::string content;
    ASSERT_TRUE(os::ReadFile(target, content));
    EXPECT_EQ(content.size(), old.size());
    // The content is compared whole, because a partial rewrite could keep the old length.
    EXPECT_TRUE(content == old) << "the file was overwritten";
    // With room, the same save goes through in place.
    EXPECT_EQ(user.Run([&] { return os::ReplaceFile(target, std::string(old.size() + 9000, 'n')) ? 0 : 1; }), 0);
    ASSERT_TRUE(os::ReadFile(target, content));
    EXPECT_EQ(content, std::string(old.size() + 9000, 'n'));
}

// A FIFO, a device or a folder where a file is expected fails at once with the reason, also behind a
// link; nothing waits for a writer that never comes. Each case runs in a child, so a hang ends it.
TEST(Os, OnlyRegularFilesAreReadOrWritten) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0666), 0);
    std::filesystem::create_directory(folder.file("folder"));
    std::filesystem::create_symlink("/dev/null", folder.file("device"));
    std::filesystem::create_symlink("fifo", folder.file("link to fifo"));
    const struct {
        const char* name;
        int error;
    } cases[] = {{"fifo", EINVAL}, {"folder", EISDIR}, {"device", EINVAL}, {"link to fifo", EINVAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        const auto fails = [&](const std::function<bool()>& operation) {
            // Each operation runs in its own child with a bound of 10, and the result is the error
            // number, or 0 if the operation wrongly succeeded.
            return RunInChild([&] { return operation() ? 0 : os::GetLastError(); }, 10);
        };
        std::string content;
        EXPECT_EQ(fails([&] { return os::ReadFile(path, content); }), c.error);
        EXPECT_EQ(fails([&] { return os::AppendLinesToFile(path, "line"); }), c.error);
        EXPECT_EQ(fails([&] { return os::ReplaceFile(path, "content"); }), c.error);
    }
    struct stat st {};
    ASSERT_EQ(::stat(folder.file("fifo").c_str(), &st), 0);
    // Replacing must not have put a regular file where the FIFO was.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays";
}

TEST(Os, SleepHandsItsTimeToTheHookWhileOneIsSet) {
    std::mutex lock;
    std::vector<uint32_t> asked;
    // SetSleepHook returns the hook it replaces, which is put back afterwards so other tests see
    // their own setting.
    const auto previous = os::test::SetSleepHook([&](uint32_t ms) {
        std::lock_guard guard(lock);
        asked.push_back(ms);
    });
    os::Sleep(7);
    os::Sleep(60000);
    os::test::SetSleepHook(previous);
    EXPECT_EQ(asked, (std::vector<uint32_t>{7, 60000}));
}

TEST(Os, RealSleepNeverEndsEarly) {
    // An empty hook turns interception off, so the real sleep is measured, including a sleep of 0
    // ms.
    const auto previous = os::test::SetSleepHook({});
    for (const uint32_t ms : {0u, 1u, 5u, 15u}) {
        const auto start = std::chrono::steady_clock::now();
        os::Sleep(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
    }
    os::test::SetSleepHook(previous);
}

TEST(Os, MissingFileReadFailsWithTheSystemsReason) {
    TempFolder folder;
    std::string content = "unchanged";
    EXPECT_FALSE(os::ReadFile(folder.file("missing"), content));
    EXPECT_EQ(os::GetLastError(), ENOENT);
    // A failed read leaves the caller's string as it was.
    EXPECT_EQ(content, "unchanged");
    EXPECT_FALSE(os::LastErrorText().empty());
    // FileExists is false for a folder, not only for a missing path.
    EXPECT_FALSE(os::FileExists(folder.path())) << "a folder is no file";
}

}  // namespace
