/*
 * Tests the settings store, which keeps all settings as one enciphered line in the file at IniPath
 * and reads and writes it by line number through ReadCf/WriteCf, typed accessors and CrCf (mode 1
 * enciphers, 0 deciphers). The fixture's failure seam collects box texts and counts exit-routine
 * calls, so a failure is checked rather than ending the test process. Each test writes its own
 * file, mostly the default template enciphered. The store's random waits go through the os sleep
 * hook, which tests record or silence. Kills, hangs, exits, namespaces and dropped capabilities
 * run in forked children so the test process is left alone.
 */
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "platform/Exception.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "support/ChildProcess.h"
#include "support/OrdinaryUser.h"
#include "support/TempFolder.h"

namespace {

// Written from the stored format alone, not from the store's code: key byte, then per plain byte the
// XORed byte and three fillers, all as two hex digits, then two decimal digits.
std::string EncipherIndependently(const std::string& plain, unsigned seed) {
    // Seeding makes the output the same for a given seed. The draws come in a fixed order: the
    // key, then three fillers per byte, then two digits.
    std::mt19937 rng(seed);
    auto hex = [](int b) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
        return std::string(buf);
    };
    // rng() % 255 gives 0..254, so the key is 1..255 and never 0; every plain byte is changed by
    // the XOR.
    const int key = 1 + static_cast<int>(rng() % 255);
    std::string out = hex(key);
    // Each plain byte takes four hex pairs, eight characters. For "abc" that gives 2 + 3 * 8 + 2 =
    // 28, the size the store's own output is checked against below.
    for (unsigned char c : plain) {
        out += hex(c ^ key);
        // The three fillers come from different ranges (0..255, 32..159, 64..127); the store must
        // ignore them whatever they are.
        out += hex(static_cast<int>(rng() % 256));
        out += hex(32 + static_cast<int>(rng() % 128));
        out += hex(64 + static_cast<int>(rng() % 64));
    }
    out += std::to_string(rng() % 10) + std::to_string(rng() % 10);
    return out;
}

// The default template joined into one text. Most tests encipher it to make a valid file.
std::string TemplateText() { return text::LinesText(SettingsStore::DefaultIniStorage()); }

class SettingsStoreTest : public ::testing::Test {
protected:
    // The lambdas capture this fixture. Box texts go to `boxes` and each exit-routine call adds
    // one to `appCls`.
    void SetUp() override {
        boxes.clear();
        appCls = 0;
        SettingsStore::SetFailureSeam({[this](const std::string& t) { boxes.push_back(t); }, [this] { ++appCls; }});
    }
    // The seam is emptied so the store does not call lambdas that capture a destroyed fixture.
    void TearDown() override { SettingsStore::SetFailureSeam({}); }

    void WriteIni(const std::string& content) { ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(), content)); }
    // Raw stored bytes, for byte-for-byte comparisons before and after an access.
    std::string IniBytes() {
        std::string s;
        os::ReadFile(SettingsStore::IniPath(), s);
        return s;
    }

    // The settings file lives in this folder, as the folder listings below check.
    TempFolder folder;
    std::vector<std::string> boxes;
    int appCls = 0;
};

// Records the waits asked of os::Sleep, from any thread, while alive.
class WaitRecorder {
public:
    // The hook replaced here is kept in previous_ and put back by the destructor. Copying is
    // deleted because the hook captures `this`.
    WaitRecorder()
        : previous_(os::test::SetSleepHook([this](uint32_t ms) {
              std::lock_guard guard(lock_);
              waits_.push_back(ms);
          })) {}
    ~WaitRecorder() { os::test::SetSleepHook(previous_); }
    WaitRecorder(const WaitRecorder&) = delete;
    WaitRecorder& operator=(const WaitRecorder&) = delete;

    // The waits asked since the last call.
    std::vector<uint32_t> Take() {
        std::lock_guard guard(lock_);
        // The list is emptied as it is returned, so each case in a loop sees only its own waits.
        return std::exchange(waits_, {});
    }

private:
    std::mutex lock_;
    std::vector<uint32_t> waits_;
    std::function<void(uint32_t)> previous_;
};

// Counts per access follow from a decipher asking one wait and an encipher three. A write is 1 + 3
// = 4. The decipher case enciphers first, so it gets 3 + 1.
TEST_F(SettingsStoreTest, EveryAccessAsksForItsWaitsOfFiveToFifteenMilliseconds) {
    // The file is written before the recorder exists, so these waits are not counted.
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));
    WaitRecorder recorder;
    const struct {
        const char* what;
        std::function<void()> access;
        size_t waits;
    } cases[] = {
        {"a read: one decipher", [] { SettingsStore::ReadCf(30); }, 1},
        {"a typed read", [] { SettingsStore::GetWSPort(); }, 1},
        {"a write: a decipher and an encipher", [] { SettingsStore::WriteCf(30, "DB"); }, 4},
        {"a typed write", [] { SettingsStore::SetWSState(true); }, 4},
        {"encipher alone", [] { SettingsStore::CrCf("abc", 1); }, 3},
        {"decipher alone", [] { SettingsStore::CrCf(SettingsStore::CrCf("abc", 1), 0); }, 3 + 1},
    };
    for (const auto& c : cases) {
        c.access();
        const std::vector<uint32_t> waits = recorder.Take();
        EXPECT_EQ(waits.size(), c.waits) << c.what;
        for (uint32_t ms : waits) {
            EXPECT_GE(ms, 5u) << c.what;
            EXPECT_LE(ms, 15u) << c.what;
        }
    }
    EXPECT_TRUE(boxes.empty());

    // Each whole number of the range is drawn.
    std::set<uint32_t> drawn;
    // 400 encipherings ask 1,200 waits. The set must be exactly the eleven values 5 to 15: no gaps
    // and nothing outside.
    for (int i = 0; i < 400; ++i) SettingsStore::CrCf("abc", 1);
    for (uint32_t ms : recorder.Take()) drawn.insert(ms);
    EXPECT_EQ(drawn, (std::set<uint32_t>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(SettingsStoreTest, ReadsAFileEncipheredIndependently) {
    // The file is made by the helper above, not by CrCf, so this checks that the store reads the
    // format itself, not only its own output.
    WriteIni(EncipherIndependently(TemplateText(), 7));
    EXPECT_EQ(SettingsStore::ReadCf(0), "> Тип доступа");
    EXPECT_EQ(SettingsStore::ReadCf(3), "True");
    EXPECT_EQ(SettingsStore::GetBDName(), "VELMOR");
    EXPECT_EQ(SettingsStore::GetWSPort(), 31313);
    EXPECT_EQ(SettingsStore::ReadCf(53), ">> При старте сворачиваться в трей:");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsStoreTest, FirstStartFormAndLaterFormReadAlike) {
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));  // as the start-up step writes it: no line end
    EXPECT_EQ(SettingsStore::ReadCf(15), "localhost");
    // A typed write rewrites the whole file, which then ends in CR LF. Reads must agree on both
    // forms.
    SettingsStore::SetWSState(true);
    const std::string after = IniBytes();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
    EXPECT_EQ(SettingsStore::ReadCf(15), "localhost");
    // A true flag is stored as "-1", as the typed accessors test also shows. The template's "True"
    // text reads as true as well.
    EXPECT_EQ(SettingsStore::ReadCf(42), "-1");
    EXPECT_TRUE(SettingsStore::GetWSState());
}

TEST_F(SettingsStoreTest, StoredLineHasEightCharactersPerPlainByteAndDiffersEachTime) {
    // 2 key characters + 3 bytes * 8 + 2 digits = 28.
    EXPECT_EQ(SettingsStore::CrCf("abc", 1).size(), 28u);
    const std::string plain = TemplateText();
    const std::string a = SettingsStore::CrCf(plain, 1), b = SettingsStore::CrCf(plain, 1);
    EXPECT_EQ(a.size(), 8 * plain.size() + 4);
    // Two encipherings of the same text must differ, so a fixed key and fixed fillers would fail
    // here.
    EXPECT_NE(a, b);
    EXPECT_EQ(SettingsStore::CrCf(a, 0), plain);
    // A trailing CR LF after the stored line is accepted.
    EXPECT_EQ(SettingsStore::CrCf(b + "\r\n", 0), plain);
}

TEST_F(SettingsStoreTest, FillersAndClosingDigitsCarryNothing) {
    std::string stored = SettingsStore::CrCf("Hello", 1);
    // Group g starts at 2 + g * 8: its enciphered byte at offset 0, its fillers at 2, 4 and 6.
    // Group 1's fillers are at 12, 14 and 16.
    for (size_t group = 0; group < 5; ++group)
        for (size_t filler = 1; filler <= 3; ++filler) stored.replace(2 + group * 8 + filler * 2, 2, "7e");
    stored.replace(stored.size() - 2, 2, "99");
    EXPECT_EQ(SettingsStore::CrCf(stored, 0), "Hello");
}

TEST_F(SettingsStoreTest, LineBeyondTheTextFailsAndLeavesTheFileAlone) {
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));
    const std::string before = IniBytes();
    EXPECT_EQ(SettingsStore::ReadCf(60), "");
    SettingsStore::WriteCf(60, "x");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind("Ошибка чтения файла настроек (", 0), 0u);
    EXPECT_EQ(boxes[0].substr(boxes[0].size() - 30), "). Программа завершает работу.");
    EXPECT_EQ(boxes[1].rfind("Ошибка чтения-записи файла настроек (", 0), 0u);
    EXPECT_EQ(appCls, 2);
    EXPECT_EQ(IniBytes(), before);
}

// The deciphering alone refuses what the scrambler refuses, without ending anything.
TEST_F(SettingsStoreTest, DecipherAloneReadsAStoredLineAndRefusesADamagedOne) {
    // Decipher is CrCf's reading half without the seam: it gives nullopt instead of a box.
    const std::string good = EncipherIndependently("Hello\r\n", 3);
    EXPECT_EQ(SettingsStore::Decipher(good), "Hello\r\n");
    EXPECT_EQ(SettingsStore::Decipher(good + "\r\n"), "Hello\r\n");
    // The damaged lines are: empty, CR LF alone, two stored lines joined, and nine characters
    // followed by a character that is not a hex digit.
    for (const std::string& damaged : {std::string(), std::string("\r\n"), good + "\r\n" + good, good.substr(0, 9) + "G"})
        EXPECT_EQ(SettingsStore::Decipher(damaged), std::nullopt) << damaged;
}

TEST_F(SettingsStoreTest, MissingFileIsAReadFailure) {
    // No file is written here, so the read fails with one box naming the system's ENOENT message
    // and one exit-routine call.
    EXPECT_EQ(SettingsStore::ReadCf(3), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(os::SysErrorMessage(ENOENT)), std::string::npos);
    EXPECT_EQ(appCls, 1);
}

TEST_F(SettingsStoreTest, DamagedFileEndsTheProcessThroughTheScramblerBox) {
    const std::string good = SettingsStore::CrCf(TemplateText(), 1);
    // The damaged contents are: an empty file, two lines, and a non-hex character replacing
    // position 40.
    const std::string damaged[] = {"", good + "\r\n" + good, good.substr(0, 40) + "G" + good.substr(41)};
    for (const auto& content : damaged) {
        WriteIni(content);
        const std::string pidFile = folder.file("child.pid");
        // The exit code is the dying process's own id (as far as the exit status carries it).
        auto exitedWithOwnPid = [&](int status) {
            std::string pid;
            // An exit status carries only the low 8 bits, so the pid is masked with 0xFF before
            // comparing.
            return WIFEXITED(status) && os::ReadFile(pidFile, pid) && WEXITSTATUS(status) == (std::stoi(pid) & 0xFF);
        };
        // The block runs in a child that records its pid first. Its seam prints one line for the
        // scrambler's box text and another for the exit routine. The regex takes only the
        // scrambler line, so the child must end through that box, skipping the exit routine and
        // never reaching _Exit(200).
        EXPECT_EXIT(
            {
                os::WriteFileAtomic(pidFile, std::to_string(os::GetCurrentProcessId()));
                SettingsStore::SetFailureSeam({[](const std::string& t) {
                                                   if (t.rfind("Ошибка шифрования (", 0) == 0 &&
                                                       t.find("). Программа аварийно завершает работу.") !=
                                                           std::string::npos)
                                                       std::fputs("scrambler box\n", stderr);
                                               },
                                               [] { std::fputs("exit routine\n", stderr); }});
                SettingsStore::ReadCf(3);
                std::_Exit(200);
            },
            exitedWithOwnPid, "^scrambler box\n$")
            << content.size();
    }
}

TEST_F(SettingsStoreTest, TypedAccessorsConvertAsStored) {
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));
    // A typed getter reads the template's text forms as well as the stored "-1"/"0".
    EXPECT_FALSE(SettingsStore::GetWSLogState());  // template "False"
    SettingsStore::SetWSLogState(true);
    EXPECT_EQ(SettingsStore::ReadCf(39), "-1");
    SettingsStore::SetAutoHideState(false);
    EXPECT_EQ(SettingsStore::ReadCf(54), "0");
    SettingsStore::SetWSPort(8080);
    EXPECT_EQ(SettingsStore::GetWSPort(), 8080);
    // An empty or non-numeric stored value makes the typed getter throw EConvertError rather than
    // return a default.
    SettingsStore::WriteCf(SettingsStore::FullShowState, "");
    EXPECT_THROW(SettingsStore::GetFullShowState(), EConvertError);
    SettingsStore::WriteCf(SettingsStore::WSPort, "port");
    EXPECT_THROW(SettingsStore::GetWSPort(), EConvertError);
    SettingsStore::SetBDName("Склад");
    EXPECT_EQ(SettingsStore::GetBDName(), "Склад");
    EXPECT_EQ(SettingsStore::ReadCf(47), ">> Зарезервировано:");  // reserved lines carried through
    EXPECT_EQ(SettingsStore::ReadCf(48), "0");
    EXPECT_TRUE(boxes.empty());
}

// The settings file's bytes, mode and identity, to compare before and after a save.
struct FileState {
    // If stat fails, mode and inode stay 0. Only the permission bits (07777) are kept.
    explicit FileState(const std::string& path) {
        os::ReadFile(path, bytes);
        struct stat st {};
        ::stat(path.c_str(), &st);
        mode = st.st_mode & 07777;
        inode = st.st_ino;
    }
    std::string bytes;
    mode_t mode = 0;
    ino_t inode = 0;
};

// The save must keep the 0640 mode, and afterwards the folder holds only velmor.ini, so any file
// used while saving is gone.
TEST_F(SettingsStoreTest, SaveKeepsTheFilesProtectionAndLeavesNoTemporaryFile) {
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));
    ASSERT_EQ(::chmod(SettingsStore::IniPath().c_str(), 0640), 0);
    SettingsStore::SetBDName("Склад");
    EXPECT_EQ(SettingsStore::GetBDName(), "Склад");
    EXPECT_EQ(FileState(SettingsStore::IniPath()).mode, 0640u);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"velmor.ini"});
    EXPECT_TRUE(boxes.empty());
}

// The 0444 file must make the save fail with EACCES in the read-write box and one exit-routine
// call. Bytes and mode stay as they were, and the next read still sees the old value.
TEST_F(SettingsStoreTest, ReadOnlyFileIsNotReplacedAndTheWriteFails) {
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));
    ASSERT_EQ(::chmod(SettingsStore::IniPath().c_str(), 0444), 0);
    const FileState before(SettingsStore::IniPath());
    SettingsStore::SetWSState(true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Ошибка чтения-записи файла настроек (" + os::SysErrorMessage(EACCES) +
                            "). Программа завершает работу.");
    EXPECT_EQ(appCls, 1);
    const FileState after(SettingsStore::IniPath());
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.mode, 0444u);
    EXPECT_FALSE(SettingsStore::GetWSState()) << "the file still reads";
}

// The 0555 folder allows no new file beside the settings file; the 0666 file can still be written.
// Run returns the lambda's result: 0 only when the write raised no box and read back 8080.
TEST_F(SettingsStoreTest, FolderTheUserMayNotWriteStillTakesTheSettingInTheFile) {
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));
    ASSERT_EQ(::chmod(SettingsStore::IniPath().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    const FileState before(SettingsStore::IniPath());
    const int result = OrdinaryUser().Run([this] {
        SettingsStore::SetWSPort(8080);
        return boxes.empty() && SettingsStore::GetWSPort() == 8080 ? 0 : 1;
    });
    ::chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(result, 0) << "the write stores without a box";
    EXPECT_EQ(SettingsStore::GetWSPort(), 8080);
    const FileState after(SettingsStore::IniPath());
    // The same inode shows the file was written over, not replaced.
    EXPECT_EQ(after.inode, before.inode) << "rewritten in place";
    EXPECT_EQ(after.mode, 0666u);
    // One plain character fewer is 8 stored ones fewer; the write adds CR LF. No old tail is left.
    EXPECT_EQ(after.bytes.size(), before.bytes.size() + 2 - 8);
}

// The names in the program folder once they are only the settings file, or after 10 s.
std::set<std::string> NamesSettled(const std::string& folder) {
    // Polls up to 2,000 times at 5 ms each, 10 s in all.
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename().string());
        return found;
    };
    for (int i = 0; i < 2000 && names() != std::set<std::string>{"velmor.ini"}; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return names();
}

TEST_F(SettingsStoreTest, KilledWritesLeaveAWholeFileAndNoOtherFile) {
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        const pid_t writer = fork();
        if (writer == 0) {
            // This loop never ends, so the child never returns into gtest; only the SIGKILL ends
            // it.
            for (int i = 0;; ++i) SettingsStore::SetWSPort(static_cast<uint32_t>(1000 + i % 9000));
        }
        ASSERT_GT(writer, 0);
        ::usleep(static_cast<useconds_t>(200 + rng() % 3000));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        SCOPED_TRACE(round);
        std::string stored;
        ASSERT_TRUE(os::ReadFile(SettingsStore::IniPath(), stored));
        std::vector<std::string> lines;
        EXPECT_NO_THROW(lines = text::SplitLines(SettingsStore::CrCf(stored, 0)));
        ASSERT_EQ(lines.size(), 55u);
        EXPECT_EQ(lines[15], "localhost");
        EXPECT_EQ(NamesSettled(folder.path()), std::set<std::string>{"velmor.ini"}) << "after 10 s";
    }
}

// Only an exact-case "-showconf" as the first argument after the program name makes the read dump
// its text beside the settings file.
TEST_F(SettingsStoreTest, ShowconfDumpsOnlyWhenItIsTheExactFirstArgument) {
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));
    const std::string dump = folder.file("velmor.ini.show");
    const struct { std::vector<const char*> args; bool dumps; } cases[] = {
        {{"velmor", "-showconf"}, true},
        {{"velmor", "-SHOWCONF"}, false},
        {{"velmor", "-x", "-showconf"}, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dump);
        // SetArgs replaces the arguments the store sees. The list is emptied after the loop so
        // later tests see none.
        os::SetArgs(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data()));
        SettingsStore::ReadCf(30);
        SettingsStore::WriteCf(30, "DB2");
        EXPECT_EQ(os::FileExists(dump), c.dumps);
        if (c.dumps) {
            std::string shown;
            os::ReadFile(dump, shown);
            EXPECT_EQ(shown, TemplateText());  // the read's text; the write after it leaves the dump alone
        }
        SettingsStore::WriteCf(30, "VELMOR");
    }
    os::SetArgs(0, nullptr);
}

TEST_F(SettingsStoreTest, ConcurrentReadersAndWritersNeverSeeHalfAFileOrLoseAWrite) {
    WriteIni(SettingsStore::CrCf(TemplateText(), 1));
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    const uint8_t lines[] = {18, 21, 24};
    for (int w = 0; w < 3; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < 4; ++i) SettingsStore::WriteCf(lines[w], "w" + std::to_string(w) + "_" + std::to_string(i));
        });
    for (int r = 0; r < 3; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < 6; ++i)
                if (SettingsStore::ReadCf(15) != "localhost") bad = true;
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(bad);
    EXPECT_TRUE(boxes.empty());
    for (int w = 0; w < 3; ++w) EXPECT_EQ(SettingsStore::ReadCf(lines[w]), "w" + std::to_string(w) + "_3");
}

// Two programs each change their own line 200 times, and before each change check that their last one
// is still there: a save that wrote back a copy loaded before the other's save would undo it. One case
// has the second program reach the file through a link from a folder of its own.
TEST_F(SettingsStoreTest, ProgramsSavingAtOnceNeverUndoEachOther) {
    // The relative link "../velmor.ini" lets the second case reach the same file by another path.
    std::filesystem::create_directory(folder.file("other"));
    std::filesystem::create_symlink("../velmor.ini", folder.file("other/velmor.ini"));
    const struct {
        const char* what;
        std::string folders[2];
    } cases[] = {
        {"both in the same folder", {folder.path(), folder.path()}},
        {"the second through a link", {folder.path(), folder.file("other")}},
    };
    // Each program writes only its own line, so any change to it comes from a save of the other
    // program's stale copy.
    const uint8_t lines[2] = {SettingsStore::WSPort, SettingsStore::WSLogState};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni(SettingsStore::CrCf(TemplateText(), 1));
        pid_t programs[2];
        for (int p = 0; p < 2; ++p) {
            programs[p] = StartChild(
                [&, p] {
                    os::SetProgramFolder(c.folders[p]);
                    // The waits are the scrambler's own; leaving them out only makes the saves come faster.
                    os::test::SetSleepHook([](uint32_t) {});
                    int undone = 0;
                    // `last` starts as the line's current value, so the first check compares like
                    // with like.
                    std::string last = SettingsStore::ReadCf(lines[p]);
                    for (int i = 0; i < 200; ++i) {
                        if (SettingsStore::ReadCf(lines[p]) != last) ++undone;
                        last = "p" + std::to_string(p) + "_" + std::to_string(i);
                        SettingsStore::WriteCf(lines[p], last);
                    }
                    // One more check after the final write, so 201 checks in all.
                    if (SettingsStore::ReadCf(lines[p]) != last) ++undone;
                    return !boxes.empty() ? 201 : undone;
                },
                300);
        }
        // Each child returns its count of undone changes, which must be 0.
        for (int p = 0; p < 2; ++p) EXPECT_EQ(WaitChild(programs[p]), 0) << "changes undone in program " << p;
        EXPECT_EQ(SettingsStore::ReadCf(lines[0]), "p0_199");
        EXPECT_EQ(SettingsStore::ReadCf(lines[1]), "p1_199");
        EXPECT_EQ(SettingsStore::ReadCf(15), "localhost");
    }
    EXPECT_TRUE(boxes.empty());
}

// A settings file that is a link stays one: the save replaces the file it leads to, beside that file.
TEST_F(SettingsStoreTest, SaveThroughALinkReplacesWhatItLeadsTo) {
    std::filesystem::create_directory(folder.file("conf"));
    const std::string real = folder.file("conf/velmor.ini");
    ASSERT_TRUE(os::WriteFileAtomic(real, SettingsStore::CrCf(TemplateText(), 1)));
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink("conf/velmor.ini", SettingsStore::IniPath());
    SettingsStore::SetBDName("Склад");
    EXPECT_TRUE(std::filesystem::is_symlink(SettingsStore::IniPath()));
    EXPECT_EQ(SettingsStore::GetBDName(), "Склад");
    std::string stored;
    ASSERT_TRUE(os::ReadFile(real, stored));
    EXPECT_EQ(text::SplitLines(SettingsStore::CrCf(stored, 0))[30], "Склад");
    EXPECT_EQ(FileState(real).mode, 0640u);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("conf")))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"velmor.ini"});
    EXPECT_TRUE(boxes.empty());
}

// Something other than a file in the settings file's place is a failure to read, with its reason,
// and never a wait: each case runs in a child, so a hang ends it.
TEST_F(SettingsStoreTest, NoFileInItsPlaceFailsTheReadAndTheWrite) {
    // Each case pairs what is put in the file's place with the error expected in both boxes: a
    // FIFO and a link to /dev/zero give EINVAL, a folder gives EISDIR.
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        int error;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }, EINVAL},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, EISDIR},
        {"a link to a device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears whatever the previous case left, folder included.
        std::filesystem::remove_all(SettingsStore::IniPath());
        c.make(SettingsStore::IniPath());
        const std::string reason = "(" + os::SysErrorMessage(c.error) + "). Программа завершает работу.";
        // Per the message below, a negative result means the child hung past its limit or died.
        const int result = RunInChild(
            [&] {
                // The read must return empty and the write must then still run, giving exactly the
                // read box and the read-write box with two exit-routine calls.
                if (!SettingsStore::ReadCf(3).empty()) return 1;
                SettingsStore::SetWSState(true);
                const bool asExpected = boxes == std::vector<std::string>{"Ошибка чтения файла настроек " + reason,
                                                                          "Ошибка чтения-записи файла настроек " + reason};
                return asExpected && appCls == 2 ? 0 : 2;
            },
            20);
        EXPECT_EQ(result, 0) << (result < 0 ? "hung or died" : "boxes other than the read and read-write ones");
    }
}

// Leaves this process as the root of a user namespace of its own, in a mount namespace of its own.
bool OwnNamespaces() {
    // Linux needs "deny" in setgroups before an unprivileged process may write gid_map. Root in
    // the namespace maps to the current ids. The recursive private remount keeps the later tmpfs
    // mount from spreading outside.
    const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
    const auto put = [](const char* file, const std::string& line) {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (fd >= 0) ::close(fd);
        return ok;
    };
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && put("/proc/self/setgroups", "deny") &&
           put("/proc/self/uid_map", "0 " + uid + " 1") && put("/proc/self/gid_map", "0 " + gid + " 1") &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Drops every capability, so the permission bits bind this process as they bind an ordinary user.
bool DropCapabilities() {
    // With version 3 the data spans two structs. All zero sets empty effective, permitted and
    // inheritable sets for the calling thread (pid 0).
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The case of a folder the user may not write on a small file system that is full: the file is
// rewritten in place, and a save that lengthens it finds no room. It fails with the read-write box
// and leaves every setting readable as it was.
TEST_F(SettingsStoreTest, LengtheningSaveInPlaceOnAFullFileSystemLeavesTheFileAsItWas) {
    // 77 is a result of its own, so a missing namespace means a skip rather than a failure.
    constexpr int kNoMount = 77;
    const std::string mounted = folder.file("small");
    std::filesystem::create_directory(mounted);
    const int result = RunInChild([&]() -> int {
        if (!OwnNamespaces() || ::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=64k") != 0) return kNoMount;
        os::SetProgramFolder(mounted);
        os::test::SetSleepHook([](uint32_t) {});
        const std::string ini = SettingsStore::IniPath();
        // Mode 0666 keeps the file writable once capabilities are gone.
        if (!os::WriteFileAtomic(ini, SettingsStore::CrCf(TemplateText(), 1) + "\r\n") || ::chmod(ini.c_str(), 0666) != 0)
            return 10;
        const int filler = ::open((mounted + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(512, 'f');
        // 512-byte blocks are written until a write fails; errno must then be ENOSPC, so the file
        // system really is full.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        const int full = errno;
        ::close(filler);
        // The 0555 folder forces the in-place rewrite. Dropping capabilities makes the permission
        // bits bind this namespace root.
        if (full != ENOSPC || ::chmod(mounted.c_str(), 0555) != 0 || !DropCapabilities()) return 11;
        std::string before;
        os::ReadFile(ini, before);

        SettingsStore::SetBDName(std::string(600, 'D'));  // 4,800 stored characters more

        std::string after;
        os::ReadFile(ini, after);
        if (boxes != std::vector<std::string>{"Ошибка чтения-записи файла настроек (" + os::SysErrorMessage(ENOSPC) +
                                              "). Программа завершает работу."})
            return 12;
        // A failed lengthening save must leave the stored bytes exactly as before, not a cut or
        // partial line.
        if (after != before) return 13;
        return SettingsStore::GetBDName() == "VELMOR" && SettingsStore::ReadCf(54) == "False" && boxes.size() == 1
                   ? 0
                   : 14;
    });
    // Namespaces or a tmpfs mount may be refused where the test runs, and then it is skipped
    // rather than failed.
    if (result == kNoMount) GTEST_SKIP() << "no user and mount namespace here to mount a small file system in";
    EXPECT_EQ(result, 0) << "10, 11: set-up failed; 12: no read-write box; 13: the file changed; 14: it no longer reads";
}

}  // namespace
