/*
 * Tests AccessControl's login decision (Auth and its result codes), the credential check SYSLogon,
 * and how the access type, system password, domain and three user lists are kept in the settings
 * file. Each fixture makes a temporary program folder holding a settings file built from the
 * template. It installs the fake Secur32 provider with a few accepted identities and records every
 * call to the interactive logon seam and the relogin button seam. Its destructor clears both
 * seams, removes the fake and deletes the folder. Parameterized cases cover the decision codes,
 * and one test flips the access type while other threads decide.
 */
#include "access/AccessControl.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "FakeSecur32.h"
#include "platform/Exception.h"
#include "platform/auth/Logon.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"

namespace {

using fake::Secur32;

// One recorded call to the interactive logon, with its arguments as received.
struct LogonCall {
    std::string user, domain, password;
};

// A program folder with a fresh settings file from the template, a fake domain provider and a
// recording interactive logon.
class AccessFixture {
public:
    AccessFixture() {
        // mkdtemp rewrites the XXXXXX part in place, so the pattern must be a writable array, not
        // a string literal.
        char pattern[] = "/tmp/velmor-access-XXXXXX";
        m_folder = mkdtemp(pattern);
        os::SetProgramFolder(m_folder);
        // The template lines are joined and passed through CrCf before being written, so the file
        // holds the transformed text rather than plain lines.
        const std::string stored = SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1);
        os::WriteFileAtomic(SettingsStore::IniPath(), stored + "\r\n");

        Secur32::Install();
        // Bob and jbob are accepted too. That way the case-sensitivity and whole-entry cases pass
        // the credential check and are refused by list matching (code 4), not as bad credentials
        // (code 7).
        Secur32::Accept("CORP", "bob", "pw");
        Secur32::Accept("CORP", "Bob", "pw");
        Secur32::Accept("CORP", "jbob", "pw");
        Secur32::Accept("CORP", "a", "pw");
        Secur32::Accept("CORP", "b", "pw");
        // Records every call under the lock, because Auth may run on several threads at once. It
        // accepts only the password "pw" and throws once LogonThrows has been called.
        auth::SetLogonCheckSeam([this](const std::string& user, const std::string& domain, const std::string& password) {
            std::lock_guard lock(m_lock);
            m_logons.push_back({user, domain, password});
            if (m_logonThrows) throw Exception("logon fault");
            return password == "pw";
        });
        // Each call appends the requested enabled state, so an empty record means the button was
        // never touched.
        AccessControl::SetReloginButtonSeam([this](bool enabled) {
            std::lock_guard lock(m_lock);
            m_button.push_back(enabled);
        });
    }
    ~AccessFixture() {
        auth::SetLogonCheckSeam({});
        AccessControl::SetReloginButtonSeam({});
        Secur32::Remove();
        std::filesystem::remove_all(m_folder);
    }

    std::vector<LogonCall> Logons() {
        std::lock_guard lock(m_lock);
        return m_logons;
    }
    std::vector<bool> ButtonStates() {
        std::lock_guard lock(m_lock);
        return m_button;
    }
    void ClearRecords() {
        std::lock_guard lock(m_lock);
        m_logons.clear();
        m_button.clear();
    }
    void LogonThrows() { m_logonThrows = true; }

private:
    std::string m_folder;
    std::mutex m_lock;
    std::vector<LogonCall> m_logons;
    std::vector<bool> m_button;
    // Atomic because the logon seam reads it on whatever thread is running Auth.
    std::atomic<bool> m_logonThrows = false;
};

class AccessControlTest : public testing::Test {
protected:
    AccessFixture fixture;
};

// One decision scenario: the access type, the domain setting, the three user lists in stored form
// (entries ending in ';'), the credentials, and the code Auth must return.
struct DecisionCase {
    const char* name;
    uint8_t type;
    std::string domain;
    std::string users1, users2, users3;  // stored form
    std::string user, password;
    uint8_t expected;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class AuthDecision : public testing::TestWithParam<DecisionCase> {
protected:
    AccessFixture fixture;
};

TEST_P(AuthDecision, GivesTheCode) {
    const DecisionCase& c = GetParam();
    AccessControl::SetAccessType(c.type);
    AccessControl::SetWinAuthDomain(c.domain);
    SettingsStore::WriteCf(SettingsStore::WinAuthUsers1, c.users1);
    SettingsStore::WriteCf(SettingsStore::WinAuthUsers2, c.users2);
    SettingsStore::WriteCf(SettingsStore::WinAuthUsers3, c.users3);

    // Identities lists what the fake provider was asked. A type-3 decision with a user name asks
    // exactly once, even when the domain setting is empty; every other case asks nothing.
    EXPECT_EQ(AccessControl::Auth(c.user, c.password), c.expected);
    // Only a domain decision with a user name asks for a credential check.
    const bool checked = c.type == 3 && !c.user.empty();
    EXPECT_EQ(Secur32::Identities().size(), checked ? 1u : 0u);
}

// Type 1 gives 3 for anything. Type 2 gives 3 for the system password with any user, otherwise 8.
// Type 3 gives 6 for an empty user, 7 for refused credentials, 4 when accepted but in no list, and
// otherwise the level of the list that matched. An exact entry at any level beats a star at a
// higher one, and among equal kinds the highest level wins. Text after the last ';' is no entry:
// in "a;b" only a is listed.
const DecisionCase decisionCases[] = {
    {"NoAuthorizationAcceptsAnything", 1, "CORP", "", "", "", "", "", 3},
    {"NoAuthorizationIgnoresCredentials", 1, "CORP", "", "", "", "bob", "wrong", 3},
    {"SystemPasswordWithAnyUser", 2, "CORP", "", "", "", "nobody", "velmor", 3},
    {"WrongSystemPassword", 2, "CORP", "", "", "", "bob", "Velmor", 8},
    {"EmptySystemPassword", 2, "CORP", "", "", "", "", "", 8},
    {"DomainEmptyUser", 3, "CORP", "bob;", "", "", "", "pw", 6},
    {"DomainWrongPassword", 3, "CORP", "bob;", "", "", "bob", "wrong", 7},
    {"DomainUnknownUser", 3, "CORP", "*;", "", "", "carl", "pw", 7},
    {"DomainEmptySettingRefuses", 3, "", "*;", "", "", "bob", "pw", 7},
    {"AcceptedButInNoList", 3, "CORP", "alice;", "", "", "bob", "pw", 4},
    {"OwnEntryWinsOverStarInAHigherList", 3, "CORP", "bob;", "", "*;", "bob", "pw", 1},
    {"HighestOwnEntryWins", 3, "CORP", "bob;", "", "bob;", "bob", "pw", 3},
    {"HighestStarWins", 3, "CORP", "*;", "*;", "", "bob", "pw", 2},
    {"EntryAmongOthers", 3, "CORP", "", "alice;bob;carl;", "", "bob", "pw", 2},
    {"WholeEntriesOnly", 3, "CORP", "jbob;", "", "", "bob", "pw", 4},
    {"NoPartOfAnEntry", 3, "CORP", "bob;", "", "", "jbob", "pw", 4},
    {"CaseSensitive", 3, "CORP", "bob;", "", "", "Bob", "pw", 4},
    {"TextAfterTheLastSeparatorIsNoEntry", 3, "CORP", "a;b", "", "", "b", "pw", 4},
    {"EntryBeforeAnUnterminatedOne", 3, "CORP", "a;b", "", "", "a", "pw", 1},
};

// The case name becomes the test name suffix, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, AuthDecision, testing::ValuesIn(decisionCases),
                         [](const testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

// A '^' anywhere in the domain sends the check to the interactive logon with every '^' removed
// ("co^rp^" becomes "corp"), and the provider is not asked. Without a marker only the provider is
// asked. The empty-domain row gets false even though the provider accepts that identity.
TEST_F(AccessControlTest, MarkerSelectsTheInteractiveLogonWithTheMarkerRemoved) {
    const struct {
        std::string domain, user;
        bool interactive;
        std::string domainSeen;
        bool expected;
    } cases[] = {
        {"^corp", "bob", true, "corp", true},
        {"co^rp^", "bob", true, "corp", true},
        {"^", "bob", true, "", true},  // the domain as passed is not empty
        {"CORP", "bob", false, "CORP", true},
        {"", "bob", false, "", false},  // the check says yes, the empty domain says no
        {"CORP", "", false, "CORP", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain + "/" + c.user);
        fixture.ClearRecords();
        // Reinstalling resets the recorded identities before each case.
        Secur32::Install();
        Secur32::Accept("", "bob", "pw");
        Secur32::Accept("CORP", "", "pw");
        Secur32::Accept("CORP", "bob", "pw");

        EXPECT_EQ(AccessControl::SYSLogon(c.domain, c.user, "pw"), c.expected);
        const auto logons = fixture.Logons();
        const auto identities = Secur32::Identities();
        if (c.interactive) {
            ASSERT_EQ(logons.size(), 1u);
            EXPECT_EQ(logons[0].domain, c.domainSeen);
            EXPECT_TRUE(identities.empty());
        } else {
            EXPECT_TRUE(logons.empty());
            ASSERT_EQ(identities.size(), 1u);
            EXPECT_EQ(identities[0].domain, c.domainSeen);
        }
    }
}

// Longer parts than any account has are refused before either check sees them; 256 bytes still reach
// the check (the domain counted as passed, marker included).
TEST_F(AccessControlTest, OverlongCredentialPartsAreRefusedBeforeAnyCheck) {
    const std::string at256(256, 'x'), at257(257, 'x');
    const struct {
        std::string domain, user, password;
        bool checked;
    } cases[] = {
        {"CORP", at256, "pw", true},
        {"CORP", at257, "pw", false},
        {"CORP", std::string(1000, 'x'), "pw", false},
        {"CORP", "bob", at256, true},
        {"CORP", "bob", at257, false},
        {std::string(256, 'D'), "bob", "pw", true},
        {std::string(257, 'D'), "bob", "pw", false},
        {"^" + std::string(255, 'D'), "bob", "pw", true},
        {"^" + std::string(256, 'D'), "bob", "pw", false},
        {"^corp", at257, "pw", false},
        {"^corp", "bob", at257, false},
    };
    for (const auto& c : cases) {
        // The trace shows the three lengths, so a failing row is identifiable without printing
        // kilobytes of 'x'.
        SCOPED_TRACE(std::to_string(c.domain.size()) + "/" + std::to_string(c.user.size()) + "/" +
                     std::to_string(c.password.size()));
        fixture.ClearRecords();
        Secur32::Install();
        Secur32::Accept(c.domain, c.user, c.password);
        EXPECT_EQ(AccessControl::SYSLogon(c.domain, c.user, c.password), c.checked);
        EXPECT_EQ(Secur32::Identities().size() + fixture.Logons().size(), c.checked ? 1u : 0u);
    }

    // The login decision counts such a refusal as refused credentials.
    fixture.ClearRecords();
    Secur32::Install();
    AccessControl::SetAccessType(3);
    AccessControl::SetWinAuthDomain("CORP");
    AccessControl::SetWinAuthUsers(3, "*\r\n");
    // A 901-character user name is refused before the provider is asked, so the decision becomes 7
    // with no identity recorded.
    EXPECT_EQ(AccessControl::Auth(std::string(901, 'a'), "pw"), 7);
    EXPECT_TRUE(Secur32::Identities().empty());
}

// Auth does not trim: the user " Bob " is passed as is and matches the level-2 entry " Bob "
// exactly, giving 2. Only the '^' marker is stripped from the domain.
TEST_F(AccessControlTest, DecisionPassesTheCredentialsUnchanged) {
    AccessControl::SetAccessType(3);
    AccessControl::SetWinAuthDomain("^Corp");
    AccessControl::SetWinAuthUsers(2, " Bob \r\n");
    EXPECT_EQ(AccessControl::Auth(" Bob ", "pw"), 2);
    const auto logons = fixture.Logons();
    ASSERT_EQ(logons.size(), 1u);
    EXPECT_EQ(logons[0].user, " Bob ");
    EXPECT_EQ(logons[0].domain, "Corp");
    EXPECT_EQ(logons[0].password, "pw");
}

// An exception from the logon check becomes code 5 instead of leaving Auth.
TEST_F(AccessControlTest, FaultWhileDecidingADomainLoginGivesCode5) {
    AccessControl::SetAccessType(3);
    AccessControl::SetWinAuthDomain("^corp");
    fixture.LogonThrows();
    EXPECT_EQ(AccessControl::Auth("bob", "pw"), 5);
}

// Unlike a logon fault, a WinAuth line that cannot be read as a boolean propagates out of Auth as
// EConvertError.
TEST_F(AccessControlTest, UnreadableAccessTypeReachesTheCaller) {
    SettingsStore::WriteCf(SettingsStore::WinAuth, "maybe");
    EXPECT_THROW(AccessControl::Auth("bob", "pw"), EConvertError);
}

// Types 1 to 3 each set one of the three lines to True and the others to False. The relogin button
// is disabled for 1 and enabled for 2 and 3. Types 0 and 4 write all three as False, never touch
// the button, and read back as 1.
TEST_F(AccessControlTest, SetAccessTypeWritesThreeLinesAndSwitchesTheReloginButton) {
    const struct {
        uint8_t type;
        const char *line3, *line6, *line12;
        std::vector<bool> button;
        uint8_t readBack;
    } cases[] = {
        {2, "False", "True", "False", {true}, 2},
        {1, "True", "False", "False", {false}, 1},
        {3, "False", "False", "True", {true}, 3},
        {0, "False", "False", "False", {}, 1},
        {4, "False", "False", "False", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        fixture.ClearRecords();
        AccessControl::SetAccessType(c.type);
        EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::FullAccessForAll), c.line3);
        EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::PasswordOnly), c.line6);
        EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::WinAuth), c.line12);
        EXPECT_EQ(fixture.ButtonStates(), c.button);
        EXPECT_EQ(AccessControl::GetAccessType(), c.readBack);
    }
}

// The WinAuth line is tested first, so the third row gives 3 even though PasswordOnly is also
// true. FullAccessForAll is never consulted: the last row has it True and still gives 1. "1", "-1"
// and any case of true count as true.
TEST_F(AccessControlTest, GetAccessTypeReadsLines12Then6) {
    const struct {
        const char *line3, *line6, *line12;
        uint8_t expected;
    } cases[] = {
        {"False", "False", "False", 1},
        {"True", "1", "0", 2},
        {"False", "TRUE", "-1", 3},
        {"True", "false", "false", 1},
    };
    for (const auto& c : cases) {
        SettingsStore::WriteCf(SettingsStore::FullAccessForAll, c.line3);
        SettingsStore::WriteCf(SettingsStore::PasswordOnly, c.line6);
        SettingsStore::WriteCf(SettingsStore::WinAuth, c.line12);
        EXPECT_EQ(AccessControl::GetAccessType(), c.expected) << c.line3 << c.line6 << c.line12;
    }
}

// The stored form is uppercase hex with each byte's leading zero dropped: the bytes 08 and 0c
// appear as 8 and C.
TEST_F(AccessControlTest, SystemPasswordIsStoredAsTheSaltedDigest) {
    EXPECT_TRUE(AccessControl::CheckSysPassword("velmor"));  // the template's initial password
    AccessControl::SetSysPassword("Пароль");
    // md5 of the Windows-1251 bytes of "ПарольKOTBUN58": 661633f26dd9d12b60089f0c9397e644
    EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::SysPasswordHash), "663CD4AC2D289F78665795892B56CB");
    EXPECT_TRUE(AccessControl::CheckSysPassword("Пароль"));
    EXPECT_FALSE(AccessControl::CheckSysPassword("пароль"));
    EXPECT_FALSE(AccessControl::CheckSysPassword("Пароль "));
    EXPECT_FALSE(AccessControl::CheckSysPassword("velmor"));
}

// Stored lists hold ';'-terminated entries, while the in-memory form holds CRLF-terminated lines.
// Spaces and empty entries survive both ways: " x ;Y;;" becomes three lines, the last one empty.
TEST_F(AccessControlTest, UserListsConvertBetweenStoredAndInMemoryForm) {
    AccessControl::SetWinAuthUsers(1, "a\r\nb\r\n");
    EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::WinAuthUsers1), "a;b;");
    SettingsStore::WriteCf(SettingsStore::WinAuthUsers2, " x ;Y;;");
    EXPECT_EQ(AccessControl::GetWinAuthUsers(2), " x \r\nY\r\n\r\n");

    // A level of 0 or 7 reads and writes the same list as level 3.
    AccessControl::SetWinAuthUsers(0, "z\r\n");  // any other level is list 3
    EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::WinAuthUsers3), "z;");
    EXPECT_EQ(AccessControl::GetWinAuthUsers(7), "z\r\n");
    EXPECT_EQ(AccessControl::GetWinAuthUsers(3), "z\r\n");
}

TEST_F(AccessControlTest, DomainIsStoredUnchanged) {
    // The template's domain is localhost. Setting the domain stores the text without trimming it
    // or removing the marker.
    EXPECT_EQ(AccessControl::GetWinAuthDomain(), "localhost");
    AccessControl::SetWinAuthDomain(" ^Корп ");
    EXPECT_EQ(AccessControl::GetWinAuthDomain(), " ^Корп ");
}

// Codes above 8 leave the text untouched, and each code from 0 to 8 has a different text. Reading
// texts never changes the global AuthECode.
TEST(AccessControl, ResultCodeTexts) {
    std::string text = "unchanged";
    AccessControl::GetAuthECodeText(9, text);
    EXPECT_EQ(text, "unchanged");
    AccessControl::GetAuthECodeText(255, text);
    EXPECT_EQ(text, "unchanged");

    AccessControl::GetAuthECodeText(0, text);
    EXPECT_EQ(text, "Нет доступа: Вход не выполнен.");
    AccessControl::GetAuthECodeText(2, text);
    EXPECT_EQ(text, "Успешный вход: Чтение и запись данных разрешены.");
    AccessControl::GetAuthECodeText(7, text);
    EXPECT_EQ(text, "Нет доступа: Имя пользователя или пароль неверны.");

    std::set<std::string> texts;
    for (uint8_t code = 0; code <= 8; ++code) {
        AccessControl::GetAuthECodeText(code, text);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 9u);
    EXPECT_EQ(AuthECode, 0);
}

// Switching between types 2 and 3 passes through lines that read as type 1 (6 and 12 both false);
// a decision running meanwhile must see 2 or 3, never the mixture.
TEST_F(AccessControlTest, DecisionOnAnotherThreadNeverSeesAHalfWrittenAccessType) {
    AccessControl::SetAccessType(2);
    std::atomic<bool> switching = true;
    std::mutex seenLock;
    std::multiset<int> seen;
    auto decide = [&] {
        while (switching) {
            // With the wrong password, type 2 gives 8 and type 3 gives 7. A 3 could only come from
            // reading the intermediate all-false state as type 1.
            const int code = AccessControl::Auth("bob", "wrong");
            std::lock_guard lock(seenLock);
            seen.insert(code);
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) readers.emplace_back(decide);
    for (int i = 0; i < 20; ++i) {
        AccessControl::SetAccessType(3);
        AccessControl::SetAccessType(2);
    }
    switching = false;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(seen.count(3), 0u);  // type 1 would have let the wrong password in
    EXPECT_GT(seen.count(8) + seen.count(7), 0u);
}

}  // namespace
