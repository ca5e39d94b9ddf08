/*
 * Tests the web log: the time stamp format, the periodic flush (Timer2Timer) that appends buffered
 * lines to velmor.log, and the silent exit flush (FlushAtExit). Each test gets a fresh temporary
 * folder with a settings file. The fixture empties the shared WebLogBuffer and swaps the failure
 * box and program-close actions for recorders, so a test can count boxes and close requests. A
 * fixed clock makes the start line predictable. Unwritable blocks writes for the length of a scope
 * so a test can check that lines are kept and written later.
 */
#include "web/WebInterface.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "web/WebTestFolder.h"

namespace {

// Builds a TDateTime for the given time on one fixed date, so only the time-of-day fields reach
// the stamp.
text::TDateTime At(int h, int m, int s, int ms) {
    text::DateParts p;
    p.year = 2024;
    p.month = 5;
    p.day = 6;
    p.hour = h;
    p.minute = m;
    p.second = s;
    p.msec = ms;
    return text::EncodeDateTime(p);
}

// Makes velmor.log unwritable for the calling thread: read-only, and for root a file-system identity
// without the right to override that.
class Unwritable {
public:
    // Keeps the folder listable but makes the log owner-read-only. std::filesystem::permissions
    // throws if the log file does not exist, so callers must create it first.
    explicit Unwritable(const WebTestFolder& folder) : folder_(folder) {
        namespace fs = std::filesystem;
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(folder.LogPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Root ignores permission bits, so the file-system uid is switched to a non-root id. This
        // affects only this thread's file access.
        if (::geteuid() == 0) ::setfsuid(65534);
    }
    // Puts back the root file-system identity before restoring owner write, so later flushes can
    // write again.
    ~Unwritable() {
        if (::geteuid() == 0) ::setfsuid(0);
        std::filesystem::permissions(folder_.LogPath(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

private:
    const WebTestFolder& folder_;
};

class WebLogTest : public testing::Test {
protected:
    void SetUp() override {
        // The buffer is static and outlives each test, so lines left by an earlier test are
        // dropped first.
        WebInterface::WebLogBuffer.TakeAll();
        // Failure boxes are recorded as text and close requests are counted in place of being
        // shown or acted on.
        WebInterface::SetFailureSeam({[this](const std::string& t) { boxes.push_back(t); }, [this] { ++appCls; }});
    }
    void TearDown() override {
        // Undoes FixNow and the separator change made by the stamp test, so neither leaks into
        // later tests.
        os::SetFixedNow(nullptr);
        text::Regional() = text::FormatSettings();
        WebInterface::SetFailureSeam({});
    }
    // The clock is kept by pointer, so the value lives in the fixture for the whole test.
    void FixNow(text::TDateTime t) {
        now = t;
        os::SetFixedNow(&now);
    }

    WebTestFolder folder;
    text::TDateTime now = 0;
    std::vector<std::string> boxes;
    int appCls = 0;
};

// Cases show the millisecond field padded to two digits (5 gives 05) but not cut short (120 stays
// 120).
TEST_F(WebLogTest, TimeStampHasTwoDigitFieldsAndAtLeastTwoMillisecondDigits) {
    const struct {
        text::TDateTime at;
        const char* stamp;
    } cases[] = {
        {At(9, 3, 7, 5), "09:03:07.05"},
        {At(9, 3, 7, 45), "09:03:07.45"},
        {At(9, 3, 7, 120), "09:03:07.120"},
        {At(0, 0, 0, 0), "00:00:00.00"},
        {At(23, 59, 59, 999), "23:59:59.999"},
    };
    for (const auto& c : cases) {
        FixNow(c.at);
        EXPECT_EQ(WebInterface::TSTMP(), c.stamp);
    }
    // The hour, minute and second separator follows the regional TimeSeparator rather than a fixed
    // colon.
    text::Regional().TimeSeparator = '.';
    FixNow(At(14, 5, 6, 7));
    EXPECT_EQ(WebInterface::TSTMP(), "14.05.06.07");
}

TEST_F(WebLogTest, FlushCreatesTheFileWithItsStartLineAndAppendsInOrder) {
    SettingsStore::SetWSLogState(true);
    FixNow(At(9, 3, 7, 5));
    // An empty buffer still makes the flush create the file with its LogStart line, stamped with
    // the fixed time.
    WebInterface::Timer2Timer();
    EXPECT_EQ(folder.ReadLog(), "LogStart[09:03:07.05]\r\n");

    WebInterface::WebLogBuffer.Add("first");
    WebInterface::WebLogBuffer.Add("second");
    WebInterface::Timer2Timer();
    WebInterface::WebLogBuffer.Add("third");
    WebInterface::Timer2Timer();
    EXPECT_EQ(folder.ReadLog(), "LogStart[09:03:07.05]\r\nfirst\r\nsecond\r\nthird\r\n");

    // Earlier content stays byte for byte; a missing final line end is supplied first.
    os::WriteFileAtomic(folder.LogPath(), "old\r\ntail without end");
    WebInterface::WebLogBuffer.Add("fourth");
    WebInterface::Timer2Timer();
    EXPECT_EQ(folder.ReadLog(), "old\r\ntail without end\r\nfourth\r\n");

    // A deleted file comes back with a new start line.
    std::filesystem::remove(folder.LogPath());
    // The new start line carries the time of the flush that recreates the file.
    FixNow(At(10, 0, 0, 120));
    WebInterface::WebLogBuffer.Add("fifth");
    WebInterface::Timer2Timer();
    EXPECT_EQ(folder.ReadLog(), "LogStart[10:00:00.120]\r\nfifth\r\n");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(appCls, 0);
}

TEST_F(WebLogTest, WhileLoggingIsOffTheFlushLeavesLinesWaiting) {
    // Logging is off by default in the fresh settings, so the flush neither writes nor drops the
    // line.
    WebInterface::WebLogBuffer.Add("waiting");
    WebInterface::Timer2Timer();
    EXPECT_FALSE(os::FileExists(folder.LogPath()));

    SettingsStore::SetWSLogState(true);
    WebInterface::Timer2Timer();
    const std::vector<std::string> lines = text::SplitLines(folder.ReadLog());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("LogStart[", 0), 0u);
    EXPECT_EQ(lines[1], "waiting");
}

TEST_F(WebLogTest, UnwritableFileKeepsLinesUntilItCanBeWrittenAgain) {
    SettingsStore::SetWSLogState(true);
    WebInterface::Timer2Timer();
    const std::string start = folder.ReadLog();
    WebInterface::WebLogBuffer.Add("a");
    WebInterface::WebLogBuffer.Add("b");
    {
        Unwritable ro(folder);
        // Two failed flushes in a row, with a line added in between, must neither lose nor reorder
        // anything. No box is expected.
        WebInterface::Timer2Timer();
        WebInterface::WebLogBuffer.Add("c");
        WebInterface::Timer2Timer();
    }
    EXPECT_EQ(folder.ReadLog(), start);
    EXPECT_TRUE(boxes.empty());
    WebInterface::WebLogBuffer.Add("d");
    WebInterface::Timer2Timer();
    EXPECT_EQ(folder.ReadLog(), start + "a\r\nb\r\nc\r\nd\r\n");
}

TEST_F(WebLogTest, LogFileThatCannotBeCreatedShowsTheBoxAndEndsTheProgram) {
    SettingsStore::SetWSLogState(true);
    WebInterface::WebLogBuffer.Add("kept");
    // A directory at the log path makes creation fail with EEXIST, which is the error the expected
    // message reports.
    std::filesystem::create_directory(folder.LogPath());  // the name is taken by a folder

    WebInterface::Timer2Timer();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Ошибка создания файла лога (" + os::SysErrorMessage(EEXIST) + "). Программа завершает работу.");
    EXPECT_EQ(appCls, 1);

    // The flush went on, failed to write and kept the line for a later attempt.
    std::filesystem::remove(folder.LogPath());
    WebInterface::Timer2Timer();
    const std::vector<std::string> lines = text::SplitLines(folder.ReadLog());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "kept");
    // The box appears only once even though the second flush also had to create the file.
    EXPECT_EQ(boxes.size(), 1u);
}

// The exit routine's flush: what waits is written as the periodic flush writes it, and whatever fails
// at that moment shows nothing and ends nothing.
TEST_F(WebLogTest, ExitFlushWritesWaitingLinesAndFailsSilently) {
    int settingsBoxes = 0;
    // Counts settings failure boxes, so reading the logging switch from a broken settings file can
    // be shown to stay silent.
    SettingsStore::SetFailureSeam({[&](const std::string&) { ++settingsBoxes; }, [] {}});

    FixNow(At(9, 3, 7, 5));
    WebInterface::WebLogBuffer.Add("while off");
    // While logging is off the line stays buffered and shows up in the file after the next flush
    // once logging is on.
    WebInterface::FlushAtExit();
    EXPECT_FALSE(os::FileExists(folder.LogPath())) << "logging is off";

    SettingsStore::SetWSLogState(true);
    WebInterface::WebLogBuffer.Add("stop request");
    WebInterface::FlushAtExit();
    EXPECT_EQ(folder.ReadLog(), "LogStart[09:03:07.05]\r\nwhile off\r\nstop request\r\n");
    // A successful exit flush leaves nothing in the buffer.
    EXPECT_TRUE(WebInterface::WebLogBuffer.TakeAll().empty());

    WebInterface::WebLogBuffer.Add("appended");
    WebInterface::FlushAtExit();
    EXPECT_EQ(folder.ReadLog(), "LogStart[09:03:07.05]\r\nwhile off\r\nstop request\r\nappended\r\n");

    {
        Unwritable ro(folder);
        WebInterface::WebLogBuffer.Add("unwritable");
        WebInterface::FlushAtExit();
    }
    std::filesystem::remove(folder.LogPath());
    // Each of the four failing exit flushes below must produce no log box, no close request and no
    // settings box.
    std::filesystem::create_directory(folder.LogPath());  // cannot be created: the name is a folder's
    WebInterface::FlushAtExit();
    // The program is ending, often because the settings file failed: reading the switch shows no box.
    std::filesystem::remove(SettingsStore::IniPath());
    WebInterface::FlushAtExit();
    // The settings file exists but holds text that cannot be read as settings.
    os::WriteFileAtomic(SettingsStore::IniPath(), "no enciphered settings");
    WebInterface::FlushAtExit();
    SettingsStore::SetFailureSeam({});

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(appCls, 0);
    EXPECT_EQ(settingsBoxes, 0);
}

TEST_F(WebLogTest, EveryLineAddedDuringFlushesReachesTheFileExactlyOnce) {
    SettingsStore::SetWSLogState(true);
    constexpr int Threads = 16, Flushes = 30;
    std::atomic<bool> stop{false};
    std::vector<int> added(Threads, 0);
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t, &stop, &added] {
            while (!stop.load()) {
                WebInterface::WebLogBuffer.Add("t" + std::to_string(t) + "-" + std::to_string(added[t]++));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    // Flushes run all the while, every third one against an unwritable file, so lines are put back too.
    for (int f = 1; f <= Flushes; ++f) {
        // The existence check keeps Unwritable from throwing on a missing file. Lines taken by
        // that flush go back into the buffer.
        if (f % 3 == 0 && os::FileExists(folder.LogPath())) {
            Unwritable ro(folder);
            WebInterface::Timer2Timer();
        } else {
            WebInterface::Timer2Timer();
        }
    }
    stop = true;
    for (auto& w : writers) w.join();
    // One last flush after the writers stop writes every line still buffered.
    WebInterface::Timer2Timer();

    const std::vector<std::string> lines = text::SplitLines(folder.ReadLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("LogStart[", 0), 0u);
    std::vector<int> next(Threads, 0);  // per thread: the number its next line must carry
    for (size_t k = 1; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        const size_t dash = l.find('-');
        ASSERT_NE(dash, std::string::npos) << l;
        // The thread number sits between the leading t and the dash.
        const int t = std::stoi(l.substr(1, dash - 1));
        ASSERT_EQ(std::stoi(l.substr(dash + 1)), next[t]++) << "thread " << t;
    }
    // Matching counts per thread, together with the in-order check above, show no line was lost or
    // written twice.
    EXPECT_EQ(next, added);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
