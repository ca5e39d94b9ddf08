// The web server as the program's start-up step switches it on, and the web stop request ending the
// program about a second after its answer.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/RunningProgram.h"
#include "platform/http/HttpTestClient.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/TempFolder.h"

namespace {

TEST(EndToEnd, StopRequestIsAnsweredFirstAndTheProgramEndsAboutASecondLater) {
    TempFolder folder;
    const uint16_t port = FreePort();
    std::vector<std::string> lines = SettingsStore::DefaultIniStorage();
    lines[SettingsStore::WSPort] = std::to_string(port);
    lines[SettingsStore::WSState] = "-1";
    lines[SettingsStore::AutoHideState] = "-1";  // no login dialog in the way
    lines[SettingsStore::WSLogState] = "-1";
    ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(), SettingsStore::CrCf(text::LinesText(lines), 1)));

    RunningProgram program(folder.path(), {});
    httptest::Answer index;
    ASSERT_TRUE(Eventually([&] {
        index = httptest::Request(port, "GET", "/index.htm");
        return index.answered;
    })) << "the start-up step switches the server on";
    EXPECT_EQ(index.status, 200);

    // The exit timer is armed only after the request has come in, so the program cannot end sooner
    // than its interval after the request was sent (less the little by which Qt may fire a timer early).
    // A slow machine only makes the gap longer; the test takes no upper figure.
    const auto sentAt = Clock::now();
    // A script names the server in an Origin header.
    const std::string server = "127.0.0.1:" + std::to_string(port);
    const httptest::Answer stop = httptest::Exchange(
        port, "POST /terminate_exe.htm HTTP/1.1\r\nHost: " + server + "\r\nOrigin: http://" + server + "\r\n\r\n");
    ASSERT_TRUE(stop.answered) << "the answer comes before the end";
    EXPECT_EQ(stop.status, 200);
    EXPECT_NE(stop.body.find("Запрос на завершение работы приложения принят."), std::string::npos);

    ASSERT_TRUE(Eventually([&] { return !program.Running(); }));
    EXPECT_GE(Clock::now() - sentAt, std::chrono::milliseconds(900)) << "the exit timer waits a second";
    EXPECT_TRUE(WIFEXITED(program.Status()));
    EXPECT_EQ(WEXITSTATUS(program.Status()), 0);

    // The exit routine flushed the log: the stop request's own line is in the file.
    std::string log;
    ASSERT_TRUE(os::ReadFile(folder.file("velmor.log"), log));
    EXPECT_NE(log.find("RawHttpCmd[POST /terminate_exe.htm HTTP/1.1]"), std::string::npos) << log;
}

// Domain accounts checked by the program's own NTLM provider, registered at start, against a user file.
TEST(EndToEnd, WebRequestsLogInWithDomainAccounts) {
    TempFolder folder;
    const std::string users = folder.file("ntlm-users");
    ASSERT_TRUE(os::WriteFileAtomic(users, "CORP:alice:Secret1\nCORP:bob:Secret2\n"));
    const uint16_t port = FreePort();
    std::vector<std::string> lines = SettingsStore::DefaultIniStorage();
    lines[SettingsStore::FullAccessForAll] = "False";
    lines[SettingsStore::WinAuth] = "True";
    lines[SettingsStore::WinAuthDomain] = "CORP";
    lines[SettingsStore::WinAuthUsers1] = "bob;";
    lines[SettingsStore::WinAuthUsers3] = "alice;";
    lines[SettingsStore::WSPort] = std::to_string(port);
    lines[SettingsStore::WSState] = "-1";
    lines[SettingsStore::AutoHideState] = "-1";
    ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(), SettingsStore::CrCf(text::LinesText(lines), 1)));

    RunningProgram program(folder.path(), {}, {"NTLM_USER_FILE=" + users});
    ASSERT_TRUE(Eventually([&] {
        return httptest::Request(port, "GET", "/index.htm").answered;
    }));
    const struct {
        const char* user;
        const char* password;
        const char* path;
        int status;
    } cases[] = {
        {"alice", "Secret1", "/terminate.htm", 200},  // level 3
        {"bob", "Secret2", "/index.htm", 200},        // level 1
        {"bob", "Secret2", "/vvod.htm", 403},
        {"alice", "wrong", "/index.htm", 401},
        {"carol", "Secret1", "/index.htm", 401},
    };
    for (const auto& c : cases)
        EXPECT_EQ(httptest::Request(port, "GET", c.path, c.user, c.password, true).status, c.status)
            << c.user << " " << c.password << " " << c.path;
}

TEST(EndToEnd, PortInUseLeavesTheServerOffAndSwitchesTheSettingOff) {
    TempFolder folder;
    // Hold the port on all addresses so the program cannot bind it.
    int holder = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_any;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
    const uint16_t port = ntohs(addr.sin6_port);

    std::vector<std::string> lines = SettingsStore::DefaultIniStorage();
    lines[SettingsStore::WSPort] = std::to_string(port);
    lines[SettingsStore::WSState] = "-1";
    lines[SettingsStore::AutoHideState] = "-1";
    ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(), SettingsStore::CrCf(text::LinesText(lines), 1)));

    RunningProgram program(folder.path(), {});
    EXPECT_TRUE(Eventually([&] { return SettingsStore::ReadCf(SettingsStore::WSState) == "0"; }));
    close(holder);
}

}  // namespace
