// The running program as a real browser uses it: its own pages store a movement and stop the program,
// while pages of another origin, which the browser serves the lab member's credentials along with,
// store nothing, stop nothing and cannot show the program's pages in a frame.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "e2e/Chromium.h"
#include "e2e/RunningProgram.h"
#include "platform/http/HttpServer.h"
#include "platform/http/HttpTestClient.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/CatalogueDb.h"

namespace {

// An IPv4 address of this machine that is not loopback, or empty.
std::string NetworkAddress() {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return {};
    std::string found;
    for (const ifaddrs* a = all; a && found.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
            !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
            found = text;
    }
    freeifaddrs(all);
    return found;
}

class BrowserTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string browser = Chromium::Program();
        if (browser.empty()) GTEST_SKIP() << "Chromium is not installed (/usr/bin/chromium): no browser to drive";

        catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant,is_equipment) VALUES (7,'Соль',10,'False')");
        port = FreePort();
        std::vector<std::string> lines = SettingsStore::DefaultIniStorage();  // access type 1: no password
        lines[SettingsStore::BDName] = catalogue.Alias();
        lines[SettingsStore::WSPort] = std::to_string(port);
        lines[SettingsStore::WSState] = "-1";
        lines[SettingsStore::WSLogState] = "-1";
        lines[SettingsStore::AutoHideState] = "-1";  // no login dialog in the way
        ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(), SettingsStore::CrCf(text::LinesText(lines), 1)));
        StartProgram();

        // Another site's pages, served from another port of this machine.
        attacker.OnCommandGet = [this](http::RequestInfo& req, http::ResponseInfo& res) {
            res.ContentType = "text/html; charset=utf-8";
            std::lock_guard l(pagesLock);
            const auto page = pages.find(req.Document);
            if (page != pages.end()) res.ContentText = page->second;
            else res.ResponseNo = 404;
        };
        attacker.Bindings.Add(0);
        attacker.SetActive(true);

        chromium = std::make_unique<Chromium>(browser, catalogue.Folder().file("profile"));
        tab = chromium->OpenTab();
        ASSERT_FALSE(tab.isEmpty()) << "the browser opens a tab";
    }
    void TearDown() override { attacker.SetActive(false); }

    void StartProgram() {
        program.emplace(catalogue.Folder().path(), std::vector<std::string>{});
        ASSERT_TRUE(BrowserEventually([&] { return httptest::Request(port, "GET", "/index.htm").answered; }))
            << "the start-up step switches the server on";
    }

    std::string Program(const std::string& host) const { return "http://" + host + ":" + std::to_string(port); }
    int Movements() const { return std::stoi(catalogue.Scalar("SELECT count(*) FROM BALANSE")); }
    std::string Stock() const { return catalogue.Scalar("SELECT R_current_quant FROM REACTIV WHERE R_code=7"); }
    // The tab's page as text, in the program's code page.
    std::string PageText() { return text::FromUtf8(chromium->Evaluate(tab, "document.body.innerText").toString().toStdString()); }

    // Serves `html` as another site's page on `host` and opens it in the tab, from a blank page so that
    // nothing of the page before can be taken for it; the page's address.
    std::string OpenAttackerPage(const std::string& host, const std::string& html) {
        chromium->Navigate(tab, "about:blank");
        EXPECT_TRUE(chromium->WaitFor(tab, "location.href === 'about:blank'"));
        std::string path;
        {
            std::lock_guard l(pagesLock);
            path = "/page" + std::to_string(pages.size());
            pages[path] = html;
        }
        const std::string url = "http://" + host + ":" + std::to_string(attacker.LocalPort()) + path;
        chromium->Navigate(tab, url);
        return url;
    }

    using Fields = std::vector<std::pair<std::string, std::string>>;

    // Another site's page on attackerHost sends one request to the program at programHost in the way
    // `kind` names, with no Referer; true once the program's answer has reached the browser.
    bool Attack(const std::string& attackerHost, const std::string& programHost, const std::string& kind,
                const std::string& path, const Fields& fields) {
        const std::string target = Program(programHost) + path;
        std::string query, inputs;
        for (const auto& [name, value] : fields) {
            query += (query.empty() ? "" : "&") + name + "=" + value;
            inputs += "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">";
        }
        const std::string url = query.empty() ? target : target + "?" + query;
        std::string body;
        if (kind == "form")
            body = "<form method=\"GET\" action=\"" + target + "\">" + inputs +
                   "</form><script>document.forms[0].submit()</script>";
        else if (kind == "link")
            body = "<a href=\"" + url + "\" rel=\"noreferrer\">offer</a><script>document.links[0].click()</script>";
        else if (kind == "image")
            body = "<img src=\"" + url + "\" onload=\"document.title = 'done'\" onerror=\"document.title = 'done'\">";
        else
            body = "<script>fetch('" + url + "', {mode: 'no-cors'}).finally(() => { document.title = 'done'; })</script>";
        const std::string page = OpenAttackerPage(
            attackerHost, "<html><head><meta name=\"referrer\" content=\"no-referrer\"></head><body>" + body + "</body></html>");
        if (kind == "form" || kind == "link")
            return chromium->WaitFor(tab, "document.readyState === 'complete' && location.href.startsWith('" + target + "')");
        return chromium->WaitFor(tab, "location.href === '" + page + "' && document.title === 'done'");
    }

    static constexpr const char* Kinds[] = {"form", "link", "image", "fetch"};

    // Every way another site's page reaches the program stores no movement.
    void MovementAttacksFrom(const std::string& attackerHost, const std::string& programHost) {
        for (const char* kind : Kinds) {
            SCOPED_TRACE(kind);
            ASSERT_TRUE(Attack(attackerHost, programHost, kind, "/vvod_exe.htm",
                               {{"R_code", "7"}, {"is_rashod", "False"}, {"BS_ioquant", "5"}}));
            EXPECT_EQ(Movements(), 0);
            EXPECT_EQ(Stock(), "10");
        }
    }

    // Every way another site's page reaches the program stops nothing.
    void StopAttacksFrom(const std::string& attackerHost, const std::string& programHost) {
        for (const char* kind : Kinds) {
            SCOPED_TRACE(kind);
            ASSERT_TRUE(Attack(attackerHost, programHost, kind, "/terminate_exe.htm", {}));
            // An accepted stop ends the program a second after its answer. Three seconds on it still
            // runs unless a stop got through; a slow machine could only hide a stop, never invent one.
            const auto since = Clock::now();
            while (program->Running() && Clock::now() - since < std::chrono::seconds(3))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(program->Running()) << "the program was stopped";
            if (!program->Running()) StartProgram();  // so that the remaining ways are tried too
        }
    }

    CatalogueDb catalogue;
    uint16_t port = 0;
    std::optional<RunningProgram> program;
    std::mutex pagesLock;
    std::map<std::string, std::string> pages;
    http::TIdHTTPServer attacker;
    std::unique_ptr<Chromium> chromium;
    QString tab;
};

// On loopback the browser vouches for its own pages by fetch metadata; at the network address by Origin.
TEST_F(BrowserTest, OwnMovementFormStoresOneMovementAndTheCardShowsTheNewStock) {
    std::vector<std::string> hosts = {"127.0.0.1"};
    if (const std::string address = NetworkAddress(); !address.empty()) hosts.push_back(address);
    int stored = 0;
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        chromium->Navigate(tab, Program(host) + "/vvod.htm");
        ASSERT_TRUE(chromium->WaitFor(tab, "document.readyState === 'complete' && location.pathname === '/vvod.htm'"));
        chromium->Evaluate(tab, "(() => { const f = document.forms[0]; f.R_code.value = '7'; f.is_rashod.value = 'False'; "
                                "f.BS_ioquant.value = '3'; f.querySelector('input[type=submit]').click(); })()");
        ASSERT_TRUE(chromium->WaitFor(tab, "document.readyState === 'complete' && location.pathname === '/vvod_exe.htm'"));
        ++stored;
        EXPECT_EQ(Movements(), stored);
        const std::string stock = std::to_string(10 + 3 * stored);
        EXPECT_EQ(Stock(), stock);

        chromium->Navigate(tab, Program(host) + "/poisk.htm");
        ASSERT_TRUE(chromium->WaitFor(tab, "document.readyState === 'complete' && location.pathname === '/poisk.htm'"));
        chromium->Evaluate(tab, "document.forms[0].R_code.value = '7'; document.forms[0].querySelector('input[type=submit]').click()");
        ASSERT_TRUE(chromium->WaitFor(tab, "document.readyState === 'complete' && location.pathname === '/poisk_exe.htm'"));
        EXPECT_NE(PageText().find("Текущее количество: " + stock), std::string::npos) << PageText();
    }
}

TEST_F(BrowserTest, StopPagesYesEndsTheProgramAndTheLogKeepsTheStopRequest) {
    chromium->Navigate(tab, Program("localhost") + "/terminate.htm");
    ASSERT_TRUE(chromium->WaitFor(tab, "document.readyState === 'complete' && location.pathname === '/terminate.htm'"));
    const std::string yes = text::FromUtf8(
        chromium->Evaluate(tab, "document.forms[0].querySelector('input[type=submit]').value").toString().toStdString());
    EXPECT_EQ(yes, "     Да     ");
    chromium->Evaluate(tab, "document.forms[0].querySelector('input[type=submit]').click()");
    ASSERT_TRUE(chromium->WaitFor(tab, "document.readyState === 'complete' && location.pathname === '/terminate_exe.htm'"));
    EXPECT_NE(PageText().find("Запрос на завершение работы приложения принят."), std::string::npos);

    ASSERT_TRUE(BrowserEventually([&] { return !program->Running(); })) << "the program ends";
    EXPECT_TRUE(WIFEXITED(program->Status()));
    EXPECT_EQ(WEXITSTATUS(program->Status()), 0);
    std::string log;
    ASSERT_TRUE(os::ReadFile(catalogue.Folder().file("velmor.log"), log));
    EXPECT_NE(log.find("RawHttpCmd[POST /terminate_exe.htm HTTP/1.1] Ref[" + Program("localhost") + "/terminate.htm]"),
              std::string::npos)
        << log;
}

// Chromium calls another port of the same host the same site.
TEST_F(BrowserTest, PagesOnAnotherPortStoreNothing) { MovementAttacksFrom("127.0.0.1", "127.0.0.1"); }
TEST_F(BrowserTest, PagesOnAnotherPortStopNothing) { StopAttacksFrom("127.0.0.1", "127.0.0.1"); }

TEST_F(BrowserTest, PagesOnLocalhostAgainst127StoreNothing) { MovementAttacksFrom("localhost", "127.0.0.1"); }
TEST_F(BrowserTest, PagesOnLocalhostAgainst127StopNothing) { StopAttacksFrom("localhost", "127.0.0.1"); }

// To a plain-HTTP address that is not loopback Chromium sends no fetch metadata at all.
TEST_F(BrowserTest, PagesAgainstTheNetworkAddressStoreNothing) {
    const std::string address = NetworkAddress();
    if (address.empty()) GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
    MovementAttacksFrom("127.0.0.1", address);
}
TEST_F(BrowserTest, PagesAgainstTheNetworkAddressStopNothing) {
    const std::string address = NetworkAddress();
    if (address.empty()) GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
    StopAttacksFrom("127.0.0.1", address);
}

TEST_F(BrowserTest, StopPageInAnotherOriginsFrameDoesNotRender) {
    for (const char* attackerHost : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(attackerHost);
        const std::string stopPage = Program("127.0.0.1") + "/terminate.htm";
        const std::string page =
            OpenAttackerPage(attackerHost, "<html><body><iframe src=\"" + stopPage + "\"></iframe></body></html>");
        ASSERT_TRUE(chromium->WaitFor(tab, "location.href === '" + page + "' && document.readyState === 'complete'"));
        std::string shown;
        ASSERT_TRUE(BrowserEventually([&] { return !(shown = chromium->FrameShowing(tab, stopPage)).empty(); }))
            << "the frame gets an answer";
        EXPECT_NE(shown, stopPage) << "the stop page was shown in the frame";
    }
    EXPECT_TRUE(program->Running());
}

}  // namespace
