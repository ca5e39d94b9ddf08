#include "platform/os/TempFile.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/TmpDir.h"

namespace {

std::string Content(const std::string& path) {
    std::string content;
    EXPECT_TRUE(os::ReadFile(path, content)) << path;
    return content;
}

// A temporary folder on tmpfs and one on the disk (beside the build), each with files without a name
// and as where there are none.
struct Setting {
    std::string parent;
    bool unnamed;
};
std::vector<Setting> Settings() {
    std::vector<Setting> settings;
    for (const std::string parent : {"/dev/shm", VELMOR_BINARY_DIR})
        for (const bool unnamed : {true, false}) settings.push_back({parent, unnamed});
    return settings;
}
#define TRACE_SETTING(s) SCOPED_TRACE(s.parent + (s.unnamed ? "" : ", no files without a name"))

TEST(TempFile, HasNoNameInTheTemporaryFolder) {
    for (const Setting& s : Settings()) {
        TRACE_SETTING(s);
        const TmpDir tmp(s.parent);
        const UnnamedFiles unnamed(s.unnamed);
        os::TempFile one;
        os::TempFile two;
        ASSERT_TRUE(one.Created());
        ASSERT_TRUE(two.Created());
        EXPECT_EQ(one.Folder(), tmp.path());
        EXPECT_TRUE(one.Write("a page"));
        EXPECT_TRUE(two.Write("another"));
        EXPECT_EQ(Names(tmp.path()), std::set<std::string>());
    }
    const TmpDir tmp("/tmp");
    ::setenv("TMPDIR", (tmp.path() + "/missing").c_str(), 1);
    const os::TempFile none;
    EXPECT_FALSE(none.Created());
    EXPECT_EQ(os::GetLastError(), ENOENT);
    EXPECT_EQ(none.Folder(), tmp.path() + "/missing");
}

// Moved beside the temporary file or across file systems, to a new name or over an earlier file: the
// page arrives whole with a new file's mode and nothing stays behind. A failed move leaves nothing,
// keeps the earlier file whole, and the page can still be moved elsewhere.
TEST(TempFile, MovesWholeOrLeavesTheDestinationAlone) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const std::string page(3 << 20, 'x');  // more than one piece of a copy
    for (const Setting& s : Settings()) {
        TRACE_SETTING(s);
        const TmpDir tmp(s.parent);
        const UnnamedFiles unnamed(s.unnamed);
        TempFolder folder;
        const std::string target = folder.file("report.htm");
        for (const char* earlier : {"", "an older and longer report"}) {
            if (*earlier) {
                ASSERT_TRUE(os::WriteFileAtomic(target, earlier));
            }
            os::TempFile file;
            ASSERT_TRUE(file.Write(page));
            ASSERT_TRUE(file.MoveTo(target));
            EXPECT_EQ(Content(target), page);
            EXPECT_EQ(Names(folder.path()), std::set<std::string>{"report.htm"});
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
        }
        EXPECT_EQ(Names(tmp.path()), std::set<std::string>());

        const std::string reports = folder.file("reports");
        std::filesystem::create_directory(reports);
        ASSERT_TRUE(os::WriteFileAtomic(reports + "/kept.htm", "kept"));
        os::TempFile file;
        ASSERT_TRUE(file.Write(page));
        for (const std::string& wrong : {reports, folder.file("missing/report.htm")}) {
            EXPECT_FALSE(file.MoveTo(wrong)) << wrong;
            EXPECT_NE(os::GetLastError(), 0);
        }
        EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"report.htm", "reports"}));
        EXPECT_EQ(Names(reports), std::set<std::string>{"kept.htm"});
        EXPECT_EQ(Content(reports + "/kept.htm"), "kept");
        ASSERT_TRUE(file.MoveTo(reports + "/kept.htm"));
        EXPECT_EQ(Content(reports + "/kept.htm"), page);
        EXPECT_EQ(Names(tmp.path()), std::set<std::string>());
    }
}

// Waits, a bounded while, until the folder holds exactly the names.
bool Holds(const std::string& folder, const std::set<std::string>& names) {
    for (int i = 0; i < 2000 && Names(folder) != names; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Names(folder) == names;
}

// A program ended by SIGKILL while its page is half written leaves nothing in the temporary folder.
TEST(TempFile, ACrashWhileWritingLeavesNothing) {
    for (const Setting& s : Settings()) {
        TRACE_SETTING(s);
        const TmpDir tmp(s.parent);
        const UnnamedFiles unnamed(s.unnamed);
        int written[2];
        ASSERT_EQ(::pipe(written), 0);
        const pid_t child = StartChild([&] {
            os::TempFile file;
            if (!file.Write(std::string(1 << 20, 'x'))) return 1;
            if (::write(written[1], "w", 1) != 1) return 1;
            ::pause();
            return 0;
        });
        ::close(written[1]);
        char word = 0;
        EXPECT_EQ(::read(written[0], &word, 1), 1);
        ::close(written[0]);
        ::kill(child, SIGKILL);
        EXPECT_EQ(WaitChild(child), -1);
        EXPECT_EQ(Names(tmp.path()), std::set<std::string>());
    }
}

// Where the destination's file system has no files without a name, the copy made there has a name
// while it is written; a program ended by SIGKILL meanwhile leaves neither it nor anything else there.
TEST(TempFile, ACrashWhileCopyingToTheDestinationLeavesNothingBesideIt) {
    const TmpDir tmp(VELMOR_BINARY_DIR);
    const UnnamedFiles unnamed(false);
    const TmpDir destination("/dev/shm");  // another file system than the temporary folder's
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    const std::string target = destination.path() + "/report.htm";
    ASSERT_TRUE(os::WriteFileAtomic(target, "earlier"));
    const pid_t child = StartChild([&] {
        os::TempFile file;
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 128; ++i)
            if (!file.Write(piece)) return 1;
        return file.MoveTo(target) ? 0 : 1;
    });
    bool copying = false;
    for (int i = 0; i < 20000 && !copying; ++i) {
        copying = Names(destination.path()).size() > 1;
        if (!copying) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(copying) << "the copy beside the destination was never seen";
    ::kill(child, SIGKILL);
    EXPECT_EQ(WaitChild(child), -1) << "the move ended before the kill";
    EXPECT_TRUE(Holds(destination.path(), {"report.htm"}));
    EXPECT_EQ(Content(target), "earlier");
    EXPECT_EQ(Names(tmp.path()), std::set<std::string>());
}

// The saves of the program's files, each over an earlier file: a page made in the temporary folder
// (reports, chart, plan), a whole file (the information sheet) and a file under its lock (the settings).
struct Save {
    const char* what;
    std::function<bool(const std::string& target, const std::string& content)> run;
};
const Save kSaves[] = {
    {"a page", [](const std::string& target, const std::string& content) {
         os::TempFile file;
         return file.Write(content) && file.MoveTo(target);
     }},
    {"a whole file", os::WriteFileAtomic},
    {"a file under its lock", os::ReplaceFile},
};

int g_steps = 0;
int g_killAt = 0;
void CountStep() { ++g_steps; }
// Ends the save's process with its whole group, as a session's end or a service manager does.
void KillGroupAtStep() {
    if (++g_steps == g_killAt) ::kill(0, SIGKILL);
}

// A process whose group is killed at any step of a save over an earlier file leaves that file whole, old
// or new, and no other name: beside it, in the program's folder or in the temporary folder. It runs on
// one processor, where a helper that the save starts runs only once the save waits for it: a save that
// made a name before its helper had left the group would lose the helper with the group.
TEST(TempFile, AGroupKilledAtAnyStepOfASaveLeavesTheFileWholeAndNoOtherName) {
    const std::string earlier(1000, 'e');
    const std::string page((3 << 20) / 2, 'n');  // two pieces of a copy
    for (const Setting& s : Settings()) {
        TRACE_SETTING(s);
        const TmpDir tmp(s.parent);
        const UnnamedFiles unnamed(s.unnamed);
        const TempFolder folder;
        const std::string target = folder.file("report.htm");
        for (const Save& save : kSaves) {
            SCOPED_TRACE(save.what);
            ASSERT_TRUE(os::WriteFileAtomic(target, earlier));
            g_steps = 0;
            os::test::SetStepHook(CountStep);
            const bool saved = save.run(target, page);
            os::test::SetStepHook(nullptr);
            ASSERT_TRUE(saved);
            const int steps = g_steps;
            EXPECT_GE(steps, 4) << "the save goes through a temporary file, a guarded name and a move";
            for (int step = 1; step <= steps; ++step) {
                SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
                ASSERT_TRUE(os::WriteFileAtomic(target, earlier));
                const pid_t child = StartChild([&] {
                    ::setpgid(0, 0);
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(::sched_getcpu(), &one);
                    ::sched_setaffinity(0, sizeof one, &one);
                    g_steps = 0;
                    g_killAt = step;
                    os::test::SetStepHook(KillGroupAtStep);
                    return save.run(target, page) ? 0 : 1;
                });
                EXPECT_EQ(WaitChild(child), -1) << "the save ended before its step";
                EXPECT_TRUE(Holds(folder.path(), {"report.htm"})) << "after 10 s";
                EXPECT_TRUE(Holds(tmp.path(), {})) << "after 10 s";
                const std::string content = Content(target);
                EXPECT_TRUE(content == earlier || content == page) << content.size() << " bytes";
            }
        }
    }
}

}  // namespace
