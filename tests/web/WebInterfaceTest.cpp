/*
 * Runs WebInterface's request handler on a live loopback server and checks its answers over real
 * HTTP exchanges. ServedHandlerTest starts and stops the server and swaps the exit timer for a
 * counting seam. WebInterfaceTest adds requests that carry an Origin header. CrossSiteTest adds a
 * seeded catalogue database and checks which changing requests are served. The tests share global
 * state: WebLogBuffer, the SettingsStore settings and seams, and the fixed clock. Each fixture
 * resets these in SetUp and TearDown, and the last test calls the handler directly to check the
 * order of turns at the settings store.
 */
#include "web/WebInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "access/AccessControl.h"
#include "platform/http/HttpTestClient.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/CatalogueDb.h"
#include "web/HtmlStorage.h"
#include "web/WebTestFolder.h"
#include "web/WebUsers.h"

namespace {

using httptest::Answer;

// Every error page ends with this back link, so the expected bodies below are built by
// concatenation.
const std::string BackLink = R"html(<br><br><a href="javascript:history.back(1)" title="Назад">Назад</a></html>)html";
const std::string Forbidden = "<html>Нет доступа." + BackLink;
const std::string DatabaseError =
    "<html>При обращении к базе данных произошли ошибки. Вероятно некорректно заданы вводимые параметры." + BackLink;
const std::string Moved = "<html>Перенаправление...</html>";
const std::string StopConfirmation =
    R"html(<html><h1>Вы действительно желаете остановить данный веб-сервер, и завершить работу процесса VELMOR?</h1>)html"
    R"html(<form method="POST" action="terminate_exe.htm"><p align="center"><input type="submit" value="     Да     " style="font-size: 14pt"></p></form>)html"
    R"html(<form method="POST" action="index.htm"><p align="center"><input type="submit" value="    Нет    " style="font-size: 14pt"></p></form>)html" +
    BackLink;
const std::string StopAccepted =
    R"html(<html>Запрос на завершение работы приложения принят.<br><br><a href="javascript:history.back(1)" title="Назад"><font color="silver">Назад</font></a></html>)html";

// The request handler served on a free loopback port, the exit timer's arming counted.
class ServedHandlerTest : public testing::Test {
protected:
    // Drains the log buffer so lines from earlier tests are not counted. It replaces the exit
    // timer with a counter and binds port 0, which leaves the choice to the system, so the real
    // port is read back after activation.
    void Serve() {
        WebInterface::WebLogBuffer.TakeAll();
        WebInterface::SetExitTimerSeam([this] { ++armed; });
        server.Bindings.Add(0);
        server.OnCommandGet = WebInterface::IdHTTPServer1CommandGet;
        server.SetActive(true);
        port = server.LocalPort();
    }
    // Clearing the seam matters because it captures this: a later test's request would otherwise
    // bump the atomic of a fixture that no longer exists.
    void StopServing() {
        server.SetActive(false);
        WebInterface::SetExitTimerSeam({});
    }

    http::TIdHTTPServer server;
    uint16_t port = 0;
    // Counts how often a stop request armed the exit timer. It is read by the test after each
    // exchange returns.
    std::atomic<int> armed{0};
};

class WebInterfaceTest : public ServedHandlerTest {
protected:
    void SetUp() override { Serve(); }
    // Drops any fixed clock so later tests see real time again.
    void TearDown() override {
        StopServing();
        os::SetFixedNow(nullptr);
    }

    // As a script asks: it names the server in an Origin header, which the paths that change something need.
    Answer Ask(const std::string& method, const std::string& target, const WebUser& user = {}) {
        // Host and Origin both name localhost without a port, so they match each other. The
        // cross-site cases show that an Origin without a port is refused against a Host that has
        // one.
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\n";
        // A user without withAuth sends no Authorization header; otherwise Basic carries base64 of
        // name:password.
        if (user.withAuth) request += "Authorization: Basic " + httptest::Base64(user.name + ":" + user.password) + "\r\n";
        return httptest::Exchange(port, request + "\r\n");
    }
    Answer Get(const std::string& target, const WebUser& user = {}) { return Ask("GET", target, user); }

    WebTestFolder folder;
    // Until a test calls PasswordOnly or DomainLogins, requests without credentials are served, as
    // the first requests of the header test show.
    WebUsers users;
};

// A page's expected body is its lines joined the same way the server sends them.
std::string Page(const std::vector<std::string>& lines) { return text::LinesText(lines); }

// Every row of the page table at every level, and paths outside it.
TEST_F(WebInterfaceTest, PageTableAnswersByPathAndLevel) {
    // One expected answer per access level. A location is expected only on 302 redirects; other
    // answers carry no Location header.
    struct Expect {
        int status;
        std::string body;
        std::string location;
    };
    const Expect start{200, Page(HtmlStorage::HTMLStorage_index()), ""};
    const Expect entry{200, Page(HtmlStorage::HTMLStorage_vvod()), ""};
    const Expect search{200, Page(HtmlStorage::HTMLStorage_poisk()), ""};
    const Expect byName{200, Page(HtmlStorage::HTMLStorage_name2code()), ""};
    const Expect no{403, Forbidden, ""};
    const Expect db{400, DatabaseError, ""};
    // Without a database the movement page answers its own error page.
    const Expect movementFailed{
        200, "<html>При попытке добавления сведений возникли ошибки. Возможно, введенные данные неверны." + BackLink, ""};
    const Expect stopAsk{200, StopConfirmation, ""};
    const Expect stop{200, StopAccepted, ""};
    auto to = [&](const char* target) { return Expect{302, Moved, target}; };
    const struct Row {
        const char* path;
        Expect level1, level2, level3;
    } rows[] = {
        {"/", to("/index.htm"), to("/index.htm"), to("/index.htm")},
        {"/index.htm", start, start, start},
        {"/vvod.htm", no, entry, entry},
        {"/poisk.htm", search, search, search},
        {"/rashod.htm", to("/rashod_exe.htm"), to("/rashod_exe.htm"), to("/rashod_exe.htm")},
        {"/plan.htm", to("/plan_exe.htm"), to("/plan_exe.htm"), to("/plan_exe.htm")},
        {"/name2code.htm", byName, byName, byName},
        {"/terminate.htm", no, no, stopAsk},
        {"/terminate_exe.htm", no, no, stop},
        {"/poisk_exe.htm?R_code=1", db, db, db},
        {"/vvod_exe.htm", no, movementFailed, movementFailed},
        {"/name2code_exe.htm", db, db, db},
        {"/plan_exe.htm", db, db, db},
        {"/rashod_exe.htm", db, db, db},
        {"/INDEX.HTM", no, no, no},
        {"/index.htm?from=link", start, start, start},
        {"/index.html", no, no, no},
        {"/missing.htm", no, no, no},
        {"", to("/index.htm"), to("/index.htm"), to("/index.htm")},
    };
    users.DomainLogins();
    const WebUser level[] = {users.Level(1), users.Level(2), users.Level(3)};
    for (const Row& row : rows) {
        const Expect* expected[] = {&row.level1, &row.level2, &row.level3};
        for (int l = 0; l < 3; ++l) {
            // A request line needs a target, so the empty row is sent as "/" and must get the same
            // redirect.
            const std::string target = *row.path ? row.path : "/";
            const Answer a = Get(target, level[l]);
            SCOPED_TRACE(std::string(row.path) + " at level " + std::to_string(l + 1));
            EXPECT_EQ(a.status, expected[l]->status);
            EXPECT_EQ(a.body, expected[l]->body);
            EXPECT_EQ(a.Header("Location"), expected[l]->location);
            // With domain logins no level is ever challenged.
            EXPECT_EQ(a.Header("WWW-Authenticate"), "");
        }
    }
    // The level-3 terminate.htm request only asks for confirmation; only terminate_exe.htm at
    // level 3 arms the timer.
    EXPECT_EQ(armed.load(), 1);  // only the level-3 stop request
}

TEST_F(WebInterfaceTest, AnswersCarryTheFixedHeadersInOrder) {
    // The headers are compared as an ordered vector, so the order and the count both matter. After
    // these four come Content-Length, Cache-control, Server, any extras such as Location, and the
    // two framing headers last.
    const std::vector<std::pair<std::string, std::string>> fixed = {
        {"Connection", "close"},
        {"Content-Encoding", "CP1251"},
        {"Content-Language", "ru"},
        {"Content-Type", "text/html; charset=windows-1251"},
    };
    auto expectFixed = [&](const Answer& a, const std::vector<std::pair<std::string, std::string>>& extra) {
        auto expected = fixed;
        // Content-Length is the body's byte count, for example the full index page for a 200
        // answer.
        expected.emplace_back("Content-Length", std::to_string(a.body.size()));
        expected.emplace_back("Cache-control", "no-cache");
        expected.emplace_back("Server", "VELMOR 1.1");
        expected.insert(expected.end(), extra.begin(), extra.end());
        // No page may be framed by another site, where a disguised click could submit it.
        expected.emplace_back("X-Frame-Options", "DENY");
        expected.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
        EXPECT_EQ(a.headers, expected) << a.statusLine;
    };
    const Answer start = Get("/index.htm");
    EXPECT_EQ(start.statusLine, "HTTP/1.1 200 OK");
    expectFixed(start, {});
    const Answer moved = Get("/plan.htm");
    EXPECT_EQ(moved.statusLine, "HTTP/1.1 302 Moved Temporarily");
    expectFixed(moved, {{"Location", "/plan_exe.htm"}});
    // An unknown path is a 403 with the same fixed headers, not a 404.
    const Answer denied = Get("/nothing");
    EXPECT_EQ(denied.statusLine, "HTTP/1.1 403 Forbidden");
    expectFixed(denied, {});
    const Answer failed = Get("/plan_exe.htm");
    EXPECT_EQ(failed.statusLine, "HTTP/1.1 400 Bad Request");
    expectFixed(failed, {});

    users.PasswordOnly();
    const Answer challenge = Get("/index.htm");
    EXPECT_EQ(challenge.statusLine, "HTTP/1.1 401 Unauthorized");
    expectFixed(challenge, {{"WWW-Authenticate", "Basic realm=\"Вход в VELMOR\""}});
    // The realm goes out in Windows-1251.
    EXPECT_NE(challenge.raw.find("WWW-Authenticate: Basic realm=\"\xC2\xF5\xEE\xE4 \xE2 VELMOR\"\r\n"), std::string::npos);
    EXPECT_EQ(challenge.body, "<html>Вход в VELMOR</html>");
}

TEST_F(WebInterfaceTest, RefusedCredentialsGetTheChallengeForEveryPath) {
    users.PasswordOnly();
    // Every path, including the stop path and unknown ones, is refused with 401 before any page
    // runs, whether credentials are missing or wrong.
    for (const char* path : {"/", "/index.htm", "/terminate_exe.htm", "/poisk_exe.htm", "/nothing"}) {
        for (const WebUser& who : {WebUser{}, WebUser{"any", "wrong", true}}) {
            const Answer a = Get(path, who);
            EXPECT_EQ(a.status, 401) << path;
            EXPECT_EQ(a.body, "<html>Вход в VELMOR</html>");
            EXPECT_EQ(a.Header("Location"), "");
        }
    }
    // No stop request got through, so the timer was never armed.
    EXPECT_EQ(armed.load(), 0);
    // The correct system password passes and "/" redirects as usual.
    EXPECT_EQ(Get("/", users.SystemPassword()).status, 302);

    // A domain user whom no list names is challenged again.
    users.DomainLogins();
    EXPECT_EQ(Get("/index.htm", users.Unlisted()).status, 401);
    EXPECT_EQ(Get("/index.htm", users.Level(1)).status, 200);
}

TEST_F(WebInterfaceTest, PostAndHeadAreServedLikeGet) {
    // A POST body is read but ignored; the index page is answered as for GET.
    const Answer posted = httptest::Exchange(
        port,
        "POST /index.htm HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nx=1");
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, Page(HtmlStorage::HTMLStorage_index()));

    // HEAD answers with an empty body, yet its Content-Length is that of the full vvod page.
    const Answer head = httptest::Request(port, "HEAD", "/vvod.htm");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(Page(HtmlStorage::HTMLStorage_vvod()).size()));

    // Two requests give identical bodies.
    EXPECT_EQ(Get("/poisk.htm").raw, Get("/poisk.htm").raw);
}

TEST_F(WebInterfaceTest, StopRequestIsAnsweredAndHandsTheExitTimerToTheMainThread) {
    // The confirmation page alone does not arm the timer.
    const Answer ask = Get("/terminate.htm");
    EXPECT_EQ(ask.body, StopConfirmation);
    EXPECT_EQ(armed.load(), 0);

    // Each stop request arms the timer once, by POST or by GET, and the request is answered before
    // the program exits.
    const Answer stop = Ask("POST", "/terminate_exe.htm");
    EXPECT_EQ(stop.status, 200);
    EXPECT_EQ(stop.body, StopAccepted);
    EXPECT_EQ(armed.load(), 1);
    // A GET stops as well; a second request arms the timer again.
    EXPECT_EQ(Get("/terminate_exe.htm").body, StopAccepted);
    EXPECT_EQ(armed.load(), 2);
}

TEST_F(WebInterfaceTest, EveryRequestLeavesOneLogLineWhileLoggingIsOn) {
    text::DateParts p;
    // The fixed clock makes the line prefix predictable: hour 9, minute 3, second 7 and 5 ms print
    // as "09:03:07.05".
    p.year = 2024, p.month = 3, p.day = 1, p.hour = 9, p.minute = 3, p.second = 7, p.msec = 5;
    const text::TDateTime at = text::EncodeDateTime(p);
    os::SetFixedNow(&at);

    Get("/index.htm");
    // Logging is off at first, so a served request leaves nothing in the buffer.
    EXPECT_TRUE(WebInterface::WebLogBuffer.TakeAll().empty());

    SettingsStore::SetWSLogState(true);
    users.PasswordOnly();
    const std::string request = "GET /poisk.htm?R_code=%31 HTTP/1.1\r\n"
                                "Authorization: Basic " + httptest::Base64("Мария:тайна") + "\r\n"
                                "Referer: http://host/index.htm\r\n"
                                "X-Forwarded-For: 10.1.2.3\r\n"
                                "X-Real-IP: 10.9.9.9\r\n"
                                "User-Agent: Браузер/2\r\n\r\n";
    EXPECT_EQ(httptest::Exchange(port, request).status, 401);  // refused, still logged
    Get("/index.htm");
    const std::vector<std::string> lines = WebInterface::WebLogBuffer.TakeAll();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "09:03:07.05> Login[Мария@127.0.0.1] RawHttpCmd[GET /poisk.htm?R_code=%31 HTTP/1.1] "
              "Ref[http://host/index.htm] X-Forwarded-For[10.1.2.3] X-Real-IP[10.9.9.9] UserAgent[Браузер/2]");
    // Headers the request lacks appear as empty brackets, and a request without credentials logs
    // an empty login.
    EXPECT_EQ(lines[1],
              "09:03:07.05> Login[@127.0.0.1] RawHttpCmd[GET /index.htm HTTP/1.1] Ref[] X-Forwarded-For[] "
              "X-Real-IP[] UserAgent[]");

    // Requests the server refuses never reach the handler, so they leave no line.
    EXPECT_FALSE(httptest::Exchange(port, "DELETE /index.htm HTTP/1.1\r\n\r\n").answered);
    EXPECT_FALSE(httptest::Exchange(port, "GET /index.htm HTTP/1.1\r\nAuthorization: Bearer x\r\n\r\n").answered);
    EXPECT_TRUE(WebInterface::WebLogBuffer.TakeAll().empty());
}

// Reads an escaped log value back into its bytes.
std::string Unescaped(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && s[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
            i += s[i] == '\\';
        }
    }
    return out;
}

TEST_F(WebInterfaceTest, ControlCharactersInLoggedValuesAreEscapedSoARequestIsOneLine) {
    SettingsStore::SetWSLogState(true);
    users.PasswordOnly();
    // No ":" in the name: Basic credentials split there.
    const std::string user = std::string("Мария\r\n09.00> Login[admin@10.0.0.1]") + '\0' + "\x01\x1F\x7F\tD\\x0D";
    const std::string request = "GET /index.htm?a=%0D%0A HTTP/1.1\r\n"
                                "Authorization: Basic " + httptest::Base64(user + ":тайна") + "\r\n"
                                "User-Agent: Браузер\\2\r\n\r\n";
    EXPECT_EQ(httptest::Exchange(port, request).status, 401);
    // Writes the buffered lines into the log file that folder.ReadLog reads.
    WebInterface::Timer2Timer();

    const std::string log = folder.ReadLog();
    const std::vector<std::string> lines = text::SplitLines(log);
    // Two lines and exactly two line feeds show that the escaped CR LF added no break; the
    // request's line is the second.
    ASSERT_EQ(lines.size(), 2u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    EXPECT_EQ(log.find('\0'), std::string::npos);
    const std::string& line = lines[1];
    // CR, LF, NUL, 0x01, 0x1F and 0x7F become \xHH, the tab stays, and each backslash is doubled.
    // So the user's own "\\x0D" cannot be read back as an escape.
    const std::string escapedUser = "Мария\\x0D\\x0A09.00> Login[admin@10.0.0.1]\\x00\\x01\\x1F\\x7F\tD\\\\x0D";
    EXPECT_EQ(line.substr(line.find("> ")), "> Login[" + escapedUser + "@127.0.0.1] RawHttpCmd[GET /index.htm?a=%0D%0A HTTP/1.1] "
                                            "Ref[] X-Forwarded-For[] X-Real-IP[] UserAgent[Браузер\\\\2]");
    // The round trip shows the escaping loses nothing.
    EXPECT_EQ(Unescaped(escapedUser), user);
}

TEST_F(WebInterfaceTest, FailureBeforeThePagesBecomesAnInternalServerError) {
    std::atomic<int> boxes{0};
    // The first seam function receives each failure message instead of a message box, and boxes
    // counts those calls.
    SettingsStore::SetFailureSeam({[&](const std::string&) { ++boxes; }, [] {}});
    // Without the ini file, reading a boolean setting fails before any page is chosen. The
    // failure's message becomes the body of a 500, and the framing headers are still sent.
    std::filesystem::remove(SettingsStore::IniPath());
    const Answer a = Get("/index.htm");
    SettingsStore::SetFailureSeam({});
    EXPECT_EQ(a.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(a.body, "'' is not a valid boolean value");
    EXPECT_EQ(a.Header("X-Frame-Options"), "DENY");
    EXPECT_EQ(a.Header("Content-Security-Policy"), "frame-ancestors 'none'");
    EXPECT_GE(boxes.load(), 1);
}

// A browser sends the lab member's remembered credentials also with requests that another site's page
// makes, and over plain HTTP to a network address it may send no fetch metadata, no Origin and no
// Referer. What would store a movement or stop the program is served only when the headers show the
// program's own pages (or a script naming the server).
class CrossSiteTest : public ServedHandlerTest {
protected:
    // Writes the default settings, points them at the test catalogue and turns logging on before
    // serving, so the first request already sees them. Item 7 exists so that a served movement for
    // R_code 7 stores one row.
    void SetUp() override {
        os::WriteFileAtomic(SettingsStore::IniPath(),
                            SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));
        SettingsStore::SetBDName(catalogue.Alias());
        SettingsStore::SetWSLogState(true);
        catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant,is_equipment) VALUES (7,'Соль',10,'False')");
        Serve();
    }
    void TearDown() override { StopServing(); }
    // Each served vvod_exe request adds one BALANSE row, so the change in this count shows whether
    // a movement was stored.
    int Movements() const { return std::stoi(catalogue.Scalar("SELECT count(*) FROM BALANSE")); }

    CatalogueDb catalogue;
    WebUsers users;
};

TEST_F(CrossSiteTest, ChangesAreServedOnlyToRequestsFromTheProgramsOwnPages) {
    const std::string p = std::to_string(port);
    const std::string here = "localhost:" + p;
    const std::string own = "http://" + here;
    // A movement by GET carries its fields in the query string; it is stored when served, as the
    // Referer-with-user-information case shows.
    const std::string movement = "/vvod_exe.htm?R_code=7&is_rashod=False&BS_ioquant=1";
    const struct Case {
        const char* name;
        const char* method;
        std::string target;
        std::string host;     // the Host header; none when empty
        std::string headers;  // further header lines
        bool served;
    } cases[] = {
        // What a browser sends for another site's form, link, image or fetch.
        {"no headers at all (network address, no-referrer page)", "GET", movement, "192.0.2.2:" + p, "", false},
        {"stop link, no headers at all", "GET", "/terminate_exe.htm", here, "", false},
        {"posted without any header", "POST", "/vvod_exe.htm", here, "", false},
        {"posted without Host", "POST", "/vvod_exe.htm", "", "", false},
        {"same-site page (other port)", "GET", movement, "127.0.0.1:" + p, "Sec-Fetch-Site: same-site\r\n", false},
        {"stop from a same-site page", "GET", "/terminate_exe.htm", here, "Sec-Fetch-Site: same-site\r\n", false},
        {"cross-site page", "GET", movement, "127.0.0.1:" + p, "Sec-Fetch-Site: cross-site\r\n", false},
        {"same-site form naming its origin", "POST", "/vvod_exe.htm", here,
         "Origin: http://localhost:8080\r\nSec-Fetch-Site: same-site\r\n", false},
        {"fetch metadata outweighs an own Referer", "POST", "/terminate_exe.htm", here,
         "Referer: " + own + "/terminate.htm\r\nSec-Fetch-Site: same-site\r\n", false},
        {"unknown fetch metadata", "POST", "/vvod_exe.htm", here, "Sec-Fetch-Site: sideways\r\nOrigin: " + own + "\r\n", false},
        {"Origin: null", "POST", "/vvod_exe.htm", here, "Origin: null\r\n", false},
        {"Origin of another site", "POST", "/vvod_exe.htm", here, "Origin: http://evil.example\r\n", false},
        {"Origin with another port", "POST", "/vvod_exe.htm", here, "Origin: http://localhost:8080\r\n", false},
        {"Origin with another scheme", "POST", "/vvod_exe.htm", here, "Origin: https://" + here + "\r\n", false},
        {"Origin with no port against Host with one", "POST", "/vvod_exe.htm", here, "Origin: http://localhost\r\n", false},
        {"Origin with a port that is none", "POST", "/vvod_exe.htm", "localhost:99999", "Origin: http://localhost:99999\r\n", false},
        {"stop posted under another name of the host", "POST", "/terminate_exe.htm", here,
         "Origin: http://127.0.0.1:" + p + "\r\n", false},
        {"Origin elsewhere outweighs an own Referer", "POST", "/vvod_exe.htm", here,
         "Origin: http://evil.example\r\nReferer: " + own + "/vvod.htm\r\n", false},
        {"own Origin without Host", "POST", "/vvod_exe.htm", "", "Origin: " + own + "\r\n", false},
        {"[::1] against another port", "POST", "/vvod_exe.htm", "[::1]:" + p, "Origin: http://[::1]:8080\r\n", false},
        {"[::1] against another address", "POST", "/vvod_exe.htm", "[::1]:" + p, "Origin: http://[::2]:" + p + "\r\n", false},
        {"Referer of another site", "GET", "/terminate_exe.htm", here, "Referer: http://evil.example/\r\n", false},
        {"Referer hiding its host behind user information", "GET", movement, here,
         "Referer: http://" + here + "@evil.example/vvod.htm\r\n", false},
        {"HTTPS page through a proxy, no fetch metadata", "POST", "/vvod_exe.htm", "lab.example",
         "Origin: https://lab.example\r\n", false},

        {"own entry page", "POST", "/vvod_exe.htm", here,
         "Origin: " + own + "\r\nReferer: " + own + "/vvod.htm\r\nSec-Fetch-Site: same-origin\r\n", true},
        {"address typed by the user", "GET", "/terminate_exe.htm", here, "Sec-Fetch-Site: none\r\n", true},
        {"fetch metadata in capitals", "POST", "/vvod_exe.htm", here, "Sec-Fetch-Site: Same-Origin\r\n", true},
        {"script naming the server", "POST", "/vvod_exe.htm", here, "Origin: " + own + "\r\n", true},
        {"stop by a script naming the server", "GET", "/terminate_exe.htm", here, "Origin: " + own + "\r\n", true},
        {"host names in capitals", "POST", "/vvod_exe.htm", "LocalHost:" + p, "Origin: http://LOCALHOST:" + p + "\r\n", true},
        {"scheme in capitals", "POST", "/vvod_exe.htm", here, "Origin: HTTP://" + here + "\r\n", true},
        {"default port in the Origin", "POST", "/vvod_exe.htm", "lab.example", "Origin: http://lab.example:80\r\n", true},
        {"default port in the Host", "POST", "/vvod_exe.htm", "lab.example:80", "Origin: http://lab.example\r\n", true},
        {"[::1]", "POST", "/vvod_exe.htm", "[::1]:" + p, "Origin: http://[::1]:" + p + "\r\n", true},
        {"own confirmation page by Referer", "POST", "/terminate_exe.htm", here, "Referer: " + own + "/terminate.htm\r\n", true},
        {"Referer with user information", "GET", movement, here, "Referer: http://user:pw@" + here + "/vvod.htm\r\n", true},
        {"HTTPS page through a proxy", "POST", "/vvod_exe.htm", "lab.example",
         "Origin: https://lab.example\r\nSec-Fetch-Site: same-origin\r\n", true},
        // Paths that change nothing stay open to links from anywhere.
        {"start page linked from elsewhere", "GET", "/index.htm", here,
         "Referer: http://evil.example/\r\nSec-Fetch-Site: cross-site\r\n", true},
        {"item card without any header", "GET", "/poisk_exe.htm?R_code=7", here, "", true},
    };
    // This form is 37 bytes, sent as the Content-Length of each POST.
    const std::string form = "R_code=7&is_rashod=False&BS_ioquant=1";
    // The check is the same whoever asks: under every access type with a level-3 user's credentials.
    struct AccessType {
        int type;
        WebUser user;
    };
    // Type 1 sends no credentials, type 2 sends the system password, and type 3 sends a level-3
    // domain user, so each type is allowed to change something.
    for (const AccessType& access : {AccessType{1, {}}, AccessType{2, users.SystemPassword()},
                                     AccessType{3, users.Level(3)}}) {
        if (access.type == 1) AccessControl::SetAccessType(1);
        if (access.type == 2) users.PasswordOnly();
        if (access.type == 3) users.DomainLogins();
        WebInterface::WebLogBuffer.TakeAll();
        for (const Case& c : cases) {
            // Matched by prefix, so the movement with a query string counts as well.
            const bool changesStock = c.target.rfind("/vvod_exe.htm", 0) == 0;
            const bool stops = c.target == "/terminate_exe.htm";
            const int movementsBefore = Movements();
            const int armedBefore = armed.load();
            std::string request = std::string(c.method) + " " + c.target + " HTTP/1.1\r\n";
            if (!c.host.empty()) request += "Host: " + c.host + "\r\n";
            if (access.user.withAuth)
                request += "Authorization: Basic " + httptest::Base64(access.user.name + ":" + access.user.password) + "\r\n";
            request += c.headers;
            if (std::string(c.method) == "POST")
                request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(form.size()) + "\r\n\r\n" + form;
            else
                request += "\r\n";
            const Answer a = httptest::Exchange(port, request);
            SCOPED_TRACE(std::string(c.name) + ", access type " + std::to_string(access.type));
            EXPECT_EQ(a.status, c.served ? 200 : 403);
            // A refused request gets the plain 403 page and stores or stops nothing, as the next
            // two counts check.
            if (!c.served) {
                EXPECT_EQ(a.body, Forbidden);
            }
            EXPECT_EQ(Movements() - movementsBefore, changesStock && c.served ? 1 : 0) << "stored";
            EXPECT_EQ(armed.load() - armedBefore, stops && c.served ? 1 : 0) << "stopped";
        }
        // Each one logged like any other request.
        EXPECT_EQ(WebInterface::WebLogBuffer.TakeAll().size(), std::size(cases));
    }
}


// The settings store is held across its waits. While a holder keeps it, four requests from one address
// queue at it, then one from a quiet address: granted in turn by address, a request at a time, the quiet
// request is answered after at most one of the earlier flood's.
TEST(SettingsTurnsTest, AQuietAddressIsServedAheadOfAnEarlierFloodsQueuedRequests) {
    WebTestFolder folder;
    std::mutex hold;
    std::condition_variable changed;
    std::optional<std::thread::id> holder;
    bool holding = false, release = false;
    // The holder thread's wait parks until release and reports holding; every other thread really
    // sleeps, so each turn takes time. The previous hook is restored at the end.
    const auto previous = os::test::SetSleepHook([&](uint32_t ms) {
        std::unique_lock lock(hold);
        if (std::this_thread::get_id() == holder) {
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            return;
        }
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));  // the real wait, so turns are long
    });
    // Reading a setting holds the store across its waits, so the parked holder keeps every request
    // queued behind it.
    std::thread holderThread([&] {
        {
            std::lock_guard lock(hold);
            holder = std::this_thread::get_id();
        }
        SettingsStore::GetWSLogState();
    });
    {
        // No request starts until the holder is parked, so all five requests queue.
        std::unique_lock lock(hold);
        changed.wait(lock, [&] { return holding; });
    }

    std::mutex answeredLock;
    std::vector<std::string> answered;
    std::vector<std::thread> requests;
    // Starts one direct handler call from the given address and spins until the store's waiting
    // count grows. That fixes the queue order: flood1 to flood4, then quiet.
    const auto ask = [&](const std::string& from, const std::string& who) {
        const size_t queued = SettingsStore::Waiting();
        // from and who are copied because ask's arguments go out of scope; the rest is captured by
        // reference.
        requests.emplace_back([&, from, who] {
            http::RequestInfo req;
            req.Document = "/index.htm";
            req.RemoteIP = from;
            http::ResponseInfo res;
            WebInterface::IdHTTPServer1CommandGet(req, res);
            std::lock_guard lock(answeredLock);
            // Refused answers are tagged so a refused quiet request can never satisfy the final
            // check.
            answered.push_back(res.ResponseNo == 200 ? who : who + " refused");
        });
        while (SettingsStore::Waiting() == queued) std::this_thread::yield();  // it waits: the next may come
    };
    for (int i = 1; i <= 4; ++i) ask("192.0.2.1", "flood" + std::to_string(i));
    ask("192.0.2.2", "quiet");
    {
        std::lock_guard lock(hold);
        release = true;
    }
    changed.notify_all();
    holderThread.join();
    for (std::thread& t : requests) t.join();
    os::test::SetSleepHook(previous);
    ASSERT_EQ(answered.size(), 5u);
    // quiet must be answered first or second; for example flood1, quiet, flood2 puts it at index
    // 1.
    EXPECT_LE(std::find(answered.begin(), answered.end(), "quiet") - answered.begin(), 1);
}

}  // namespace
