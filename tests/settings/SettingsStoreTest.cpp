#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <random>
#include <thread>

#include "platform/Exception.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "support/TempFolder.h"

namespace {

// Written from the stored format alone, not from the store's code: key byte, then per plain byte the
// XORed byte and three fillers, all as two hex digits, then two decimal digits.
std::string EncipherIndependently(const std::string& plain, unsigned seed) {
    std::mt19937 rng(seed);
    auto hex = [](int b) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
        return std::string(buf);
    };
    const int key = 1 + static_cast<int>(rng() % 255);
    std::string out = hex(key);
    for (unsigned char c : plain) {
        out += hex(c ^ key);
        out += hex(static_cast<int>(rng() % 256));
        out += hex(32 + static_cast<int>(rng() % 128));
        out += hex(64 + static_cast<int>(rng() % 64));
    }
    out += std::to_string(rng() % 10) + std::to_string(rng() % 10);
    return out;
}

std::string TemplateText() { return text::LinesText(SettingsStore::DefaultIniStorage()); }

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        appCls = 0;
        SettingsStore::SetFailureSeam({[this](const std::string& t) { boxes.push_back(t); }, [this] { ++appCls; }});
    }
    void TearDown() override { SettingsStore::SetFailureSeam({}); }

    void WriteIni(const std::string& content) { ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(), content)); }
    std::string IniBytes() {
        std::string s;
        os::ReadFile(SettingsStore::IniPath(), s);
        return s;
    }

    TempFolder folder;
    std::vector<std::string> boxes;
    int appCls = 0;
};

TEST_F(SettingsStoreTest, ReadsAFileEncipheredIndependently) {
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
    SettingsStore::SetWSState(true);
    const std::string after = IniBytes();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
    EXPECT_EQ(SettingsStore::ReadCf(15), "localhost");
    EXPECT_EQ(SettingsStore::ReadCf(42), "-1");
    EXPECT_TRUE(SettingsStore::GetWSState());
}

TEST_F(SettingsStoreTest, StoredLineHasEightCharactersPerPlainByteAndDiffersEachTime) {
    EXPECT_EQ(SettingsStore::CrCf("abc", 1).size(), 28u);
    const std::string plain = TemplateText();
    const std::string a = SettingsStore::CrCf(plain, 1), b = SettingsStore::CrCf(plain, 1);
    EXPECT_EQ(a.size(), 8 * plain.size() + 4);
    EXPECT_NE(a, b);
    EXPECT_EQ(SettingsStore::CrCf(a, 0), plain);
    EXPECT_EQ(SettingsStore::CrCf(b + "\r\n", 0), plain);
}

TEST_F(SettingsStoreTest, FillersAndClosingDigitsCarryNothing) {
    std::string stored = SettingsStore::CrCf("Hello", 1);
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
    const std::string good = EncipherIndependently("Hello\r\n", 3);
    EXPECT_EQ(SettingsStore::Decipher(good), "Hello\r\n");
    EXPECT_EQ(SettingsStore::Decipher(good + "\r\n"), "Hello\r\n");
    for (const std::string& damaged : {std::string(), std::string("\r\n"), good + "\r\n" + good, good.substr(0, 9) + "G"})
        EXPECT_EQ(SettingsStore::Decipher(damaged), std::nullopt) << damaged;
}

TEST_F(SettingsStoreTest, MissingFileIsAReadFailure) {
    EXPECT_EQ(SettingsStore::ReadCf(3), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(os::SysErrorMessage(ENOENT)), std::string::npos);
    EXPECT_EQ(appCls, 1);
}

TEST_F(SettingsStoreTest, DamagedFileEndsTheProcessThroughTheScramblerBox) {
    const std::string good = SettingsStore::CrCf(TemplateText(), 1);
    const std::string damaged[] = {"", good + "\r\n" + good, good.substr(0, 40) + "G" + good.substr(41)};
    for (const auto& content : damaged) {
        WriteIni(content);
        const std::string pidFile = folder.file("child.pid");
        // The exit code is the dying process's own id (as far as the exit status carries it).
        auto exitedWithOwnPid = [&](int status) {
            std::string pid;
            return WIFEXITED(status) && os::ReadFile(pidFile, pid) && WEXITSTATUS(status) == (std::stoi(pid) & 0xFF);
        };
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
    EXPECT_FALSE(SettingsStore::GetWSLogState());  // template "False"
    SettingsStore::SetWSLogState(true);
    EXPECT_EQ(SettingsStore::ReadCf(39), "-1");
    SettingsStore::SetAutoHideState(false);
    EXPECT_EQ(SettingsStore::ReadCf(54), "0");
    SettingsStore::SetWSPort(8080);
    EXPECT_EQ(SettingsStore::GetWSPort(), 8080);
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

}  // namespace
