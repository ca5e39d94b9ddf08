#include "web/WebInterface.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "access/AccessControl.h"
#include "platform/db/ConnectionPool.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"
#include "settings/FairLock.h"
#include "settings/SettingsStore.h"
#include "web/CataloguePages.h"
#include "web/HtmlStorage.h"

namespace {

using Answer = void (*)(http::RequestInfo&, http::ResponseInfo&);

const std::string Realm = "Вход в VELMOR";
const std::string BackLink = R"html(<br><br><a href="javascript:history.back(1)" title="Назад">Назад</a></html>)html";

// Access levels as bits of a row's level set.
constexpr unsigned L1 = 1u << 1, L2 = 1u << 2, L3 = 1u << 3;
constexpr unsigned AnyLevel = L1 | L2 | L3;

void RedirectTo(http::ResponseInfo& res, const char* target) {
    res.Redirect(target);
    res.ContentText = "<html>Перенаправление...</html>";
}

void ToIndex(http::RequestInfo&, http::ResponseInfo& res) { RedirectTo(res, "/index.htm"); }
void ToRashod(http::RequestInfo&, http::ResponseInfo& res) { RedirectTo(res, "/rashod_exe.htm"); }
void ToPlan(http::RequestInfo&, http::ResponseInfo& res) { RedirectTo(res, "/plan_exe.htm"); }

// A template's lines, each followed by CR LF; built once, as the templates never change.
template <const std::vector<std::string>& (*Lines)()>
void Template(http::RequestInfo&, http::ResponseInfo& res) {
    static const std::string body = text::LinesText(Lines());
    res.ContentText = body;
}

void StopConfirmation(http::RequestInfo&, http::ResponseInfo& res) {
    res.ContentText =
        R"html(<html><h1>Вы действительно желаете остановить данный веб-сервер, и завершить работу процесса VELMOR?</h1>)html"
        R"html(<form method="POST" action="terminate_exe.htm"><p align="center"><input type="submit" value="     Да     " style="font-size: 14pt"></p></form>)html"
        R"html(<form method="POST" action="index.htm"><p align="center"><input type="submit" value="    Нет    " style="font-size: 14pt"></p></form>)html" +
        BackLink;
}

struct Row {
    const char* path;
    unsigned levels;
    Answer answer;
    bool database;  // a failure in the page is answered with the database error page
    bool changes;   // stores or stops something: served only to requests from this site's pages
};

// Scheme, host and port of a URL ("http://user@Host:31313/x" gives "http", "host", 31313), the port
// defaulting to the scheme's; nothing for what is no such URL (an Origin of "null", a bad port).
struct Endpoint {
    std::string scheme, host;
    unsigned port = 0;
    bool operator==(const Endpoint&) const = default;
};

std::optional<Endpoint> UrlEndpoint(std::string_view url) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    Endpoint e;
    e.scheme = text::LowerCase(url.substr(0, schemeEnd));
    std::string_view authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    const size_t close = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    std::string_view port;
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
    }
    e.host = text::LowerCase(authority);
    if (e.host.empty()) return std::nullopt;
    if (port.empty()) {
        if (e.scheme == "http") e.port = 80;
        else if (e.scheme == "https") e.port = 443;
        else return std::nullopt;
        return e;
    }
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), e.port);
    if (error != std::errc() || end != port.data() + port.size() || e.port > 65535) return std::nullopt;
    return e;
}

// A browser may send a lab member's remembered credentials with a request that another site's page makes,
// and over plain HTTP to a network address it may send neither fetch metadata nor an Origin nor (under a
// no-referrer policy) a Referer. So a request that stores or stops something must show that it comes from
// this site's own pages: by fetch metadata, else by its Origin, else by its Referer, naming the server the
// request was sent to. A script names the server in an Origin header.
bool FromOwnPages(const http::RequestInfo& req) {
    const std::string site = text::LowerCase(req.Header("Sec-Fetch-Site"));
    if (!site.empty()) return site == "same-origin" || site == "none";
    std::string source = req.Header("Origin");
    if (source.empty()) source = req.Header("Referer");
    const std::string host = req.Header("Host");
    if (source.empty() || host.empty()) return false;
    const std::optional<Endpoint> from = UrlEndpoint(source);
    return from && from == UrlEndpoint("http://" + host);
}

}  // namespace

void WebInterface::IdHTTPServer1CommandGet(http::RequestInfo& ARequestInfo, http::ResponseInfo& AResponseInfo) {
    static const auto stopAccepted = [](http::RequestInfo&, http::ResponseInfo& res) {
        res.ContentText =
            R"html(<html>Запрос на завершение работы приложения принят.<br><br><a href="javascript:history.back(1)" title="Назад"><font color="silver">Назад</font></a></html>)html";
        RequestExitTimer();
    };
    static const Row PageTable[] = {
        {"/", AnyLevel, ToIndex, false, false},
        {"/index.htm", AnyLevel, Template<HtmlStorage::HTMLStorage_index>, false, false},
        {"/vvod.htm", L2 | L3, Template<HtmlStorage::HTMLStorage_vvod>, false, false},
        {"/poisk.htm", AnyLevel, Template<HtmlStorage::HTMLStorage_poisk>, false, false},
        {"/rashod.htm", AnyLevel, ToRashod, false, false},
        {"/plan.htm", AnyLevel, ToPlan, false, false},
        {"/name2code.htm", AnyLevel, Template<HtmlStorage::HTMLStorage_name2code>, false, false},
        {"/terminate.htm", L3, StopConfirmation, false, false},
        {"/terminate_exe.htm", L3, stopAccepted, false, true},
        {"/poisk_exe.htm", AnyLevel, web::PoiskExe, true, false},
        {"/vvod_exe.htm", L2 | L3, web::VvodExe, true, true},
        {"/name2code_exe.htm", AnyLevel, web::Name2CodeExe, true, false},
        {"/plan_exe.htm", AnyLevel, web::PlanExe, true, false},
        {"/rashod_exe.htm", AnyLevel, web::RashodExe, true, false},
    };

    http::RequestInfo& req = ARequestInfo;
    http::ResponseInfo& res = AResponseInfo;

    // The settings store is held across its waits, so its lock is granted in turn by client address:
    // one machine's many requests cost another's one turn each round, not their whole queue.
    const TurnKey turn(req.RemoteIP);

    // No page may be shown inside another site's frame, where a disguised click could submit it; set
    // first, so that the answer to a failure carries them too.
    res.CustomHeaders = http::FrameHeaders();

    if (SettingsStore::GetWSLogState())
        WebLogBuffer.Add(TSTMP() + "> Login[" + req.AuthUsername + "@" + req.RemoteIP + "] RawHttpCmd[" +
                         req.RawHTTPCommand + "] Ref[" + req.Header("Referer") + "] X-Forwarded-For[" +
                         req.Header("X-Forwarded-For") + "] X-Real-IP[" + req.Header("X-Real-IP") + "] UserAgent[" +
                         req.Header("User-Agent") + "]");

    res.ResponseNo = 200;
    res.Server = "VELMOR 1.1";
    res.CacheControl = "no-cache";
    res.ContentEncoding = "CP1251";
    res.ContentLanguage = "ru";
    res.ContentType = "text/html; charset=windows-1251";

    const uint8_t level = AccessControl::Auth(req.AuthUsername, req.AuthPassword);
    if (level > 3) {
        res.AuthRealm = Realm;
        res.ContentText = "<html>" + Realm + "</html>";
        return;
    }

    for (const Row& row : PageTable) {
        if (req.Document != row.path || !(row.levels & (1u << level))) continue;
        if (row.changes && !FromOwnPages(req)) break;
        if (!row.database) {
            row.answer(req, res);
            return;
        }
        try {
            // The page's queries share a pooled connection; a page that only reads sees one snapshot,
            // the movement takes the write lock itself.
            const db::PooledHold hold(row.changes ? db::PooledHold::Reads::Live : db::PooledHold::Reads::Snapshot);
            row.answer(req, res);
        } catch (const std::exception&) {
            // Once a large page has begun to go out, only breaking off the connection tells the failure.
            if (res.Started()) throw;
            res.ResponseNo = 400;
            res.ContentText =
                "<html>При обращении к базе данных произошли ошибки. Вероятно некорректно заданы вводимые параметры." +
                BackLink;
        }
        return;
    }
    res.ResponseNo = 403;
    res.ContentText = "<html>Нет доступа." + BackLink;
}
