#include "platform/http/HttpServer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/http/HttpTestClient.h"
#include "platform/http/RequestItems.h"
#include "support/ChildProcess.h"
#include "support/TmpDir.h"

namespace {

using httptest::Answer;

// A gate a handler can wait at until the test opens it.
class Gate {
public:
    void Open() {
        std::lock_guard l(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

class HttpServerTest : public testing::Test {
protected:
    void Start(http::CommandEvent event) {
        server.Bindings.Clear();
        server.Bindings.Add(0);
        server.OnCommandGet = std::move(event);
        server.SetActive(true);
        port = server.LocalPort();
        ASSERT_NE(port, 0);
    }

    // Serves every request with a body naming its document.
    void StartEcho() {
        Start([this](http::RequestInfo& req, http::ResponseInfo& res) {
            {
                std::lock_guard l(lock);
                last = req;
            }
            ++served;
            res.ContentText = "doc:" + req.Document;
        });
    }

    http::RequestInfo Last() {
        std::lock_guard l(lock);
        return last;
    }

    // Serves "/hold" once `release` is opened, counting in `held` the holds begun; the rest at once.
    void StartHolding() {
        Start([this](http::RequestInfo& req, http::ResponseInfo& res) {
            if (req.Document == "/hold") {
                ++held;
                release.Wait();
            }
            res.ContentText = "doc:" + req.Document;
        });
    }
    std::future<Answer> HoldFrom(const char* from) {
        return std::async(std::launch::async,
                          [this, from] { return httptest::ExchangeFrom(port, from, "GET /hold HTTP/1.1\r\n\r\n"); });
    }

    // Before the server, which waits for held requests when it goes.
    Gate release;
    std::atomic<int> held{0};
    http::TIdHTTPServer server;
    uint16_t port = 0;
    std::mutex lock;
    http::RequestInfo last;
    std::atomic<int> served{0};
};

TEST(RequestItemsTest, DecodesPathsAndParameters) {
    struct Case {
        const char* in;
        bool plus;
        std::string out;
    };
    const Case cases[] = {
        {"/index.htm", false, "/index.htm"},
        {"/a%20b+c", false, "/a b+c"},
        {"a+b%2Bc", true, "a b+c"},
        {"%C2%E2%EE%E4", true, "Ввод"},
        {"x%00y", true, "xy"},       // a zero byte is dropped
        {"x%4y%", true, "x4y"},      // so is a "%" without two hex digits
        {"%zz", true, "zz"},
        {"%e9", true, "\xE9"},
    };
    for (const Case& c : cases) EXPECT_EQ(http::UrlDecode(c.in, c.plus), c.out) << c.in;

    const std::string_view form = "R_code=12&&is_rashod=True&flag&R_CODE=99&BS_comment=%E0+%22b%22&%C8%EC%FF=x";
    const struct {
        const char* name;
        bool found;
        std::string value;
    } lookups[] = {
        {"R_code", true, "12"},
        {"r_code", true, "12"},  // any letter case, the first pair wins
        {"is_rashod", true, "True"},
        {"flag", true, ""},  // a name without "=" has an empty value
        {"BS_comment", true, "а \"b\""},
        {"имя", true, "x"},  // names are decoded before they are compared
        {"missing", false, ""},
        {"", false, ""},  // the empty pair between "&&" is no parameter
    };
    for (const auto& l : lookups) {
        std::string value = "before";
        EXPECT_EQ(http::FindParam(form, l.name, value), l.found) << l.name;
        EXPECT_EQ(value, l.found ? l.value : "before") << l.name;
    }

    http::RequestInfo req;
    req.FormText = "a=form&b=form";
    req.QueryText = "b=query&c=query";
    EXPECT_EQ(req.Param("A"), "form");
    EXPECT_EQ(req.Param("b"), "form");  // the body's pairs before the query string's
    EXPECT_EQ(req.Param("c"), "query");
    EXPECT_EQ(req.Param("missing"), "");

    EXPECT_TRUE(http::IsFormContentType("application/x-www-form-urlencoded"));
    EXPECT_TRUE(http::IsFormContentType("Application/X-WWW-Form-Urlencoded; charset=windows-1251"));
    EXPECT_FALSE(http::IsFormContentType("multipart/form-data; boundary=x"));
}

TEST(RequestItemsTest, DecodesBasicCredentials) {
    std::string user, password;
    ASSERT_TRUE(http::DecodeBasic(httptest::Base64("Иван:па:роль"), user, password));
    EXPECT_EQ(user, "Иван");
    EXPECT_EQ(password, "па:роль");  // split at the first colon only
    ASSERT_TRUE(http::DecodeBasic(httptest::Base64("alone"), user, password));
    EXPECT_EQ(user, "alone");
    EXPECT_EQ(password, "");
    EXPECT_FALSE(http::DecodeBasic("not base64!", user, password));
}

TEST_F(HttpServerTest, HandsTheRequestItemsToTheEvent) {
    StartEcho();
    const std::string body = "R_code=5&R_name=%EA%E8%F1%EB%EE%F2%E0&R_code=6";
    const std::string request =
        "POST /poisk_exe.htm?R_name=query&extra=%31 HTTP/1.1\r\n"
        "Host: localhost\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " + std::to_string(body.size()) + "\r\n"
        "Authorization: Basic " + httptest::Base64("Пётр:секрет") + "\r\n"
        "Referer: http://localhost/poisk.htm\r\n"
        "User-Agent: Тест/1.0\r\n"
        "X-Forwarded-For: 10.0.0.7\r\n"
        "\r\n" + body;
    const Answer a = httptest::Exchange(port, request);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "doc:/poisk_exe.htm");

    const http::RequestInfo r = Last();
    EXPECT_EQ(r.Command, "POST");
    EXPECT_EQ(r.RawHTTPCommand, "POST /poisk_exe.htm?R_name=query&extra=%31 HTTP/1.1");
    EXPECT_EQ(r.RemoteIP, "127.0.0.1");
    EXPECT_EQ(r.AuthUsername, "Пётр");
    EXPECT_EQ(r.AuthPassword, "секрет");
    // The body's pairs come before the query string's; the first of a name wins.
    EXPECT_EQ(r.Param("R_code"), "5");
    EXPECT_EQ(r.Param("R_name"), "кислота");
    EXPECT_EQ(r.Param("extra"), "1");
    EXPECT_EQ(r.Header("referer"), "http://localhost/poisk.htm");
    EXPECT_EQ(r.Header("User-Agent"), "Тест/1.0");
    EXPECT_EQ(r.Header("X-Forwarded-For"), "10.0.0.7");
    EXPECT_EQ(r.Header("X-Real-IP"), "");

    // Without the form content type the body is not parsed; the path is URL-decoded, the query is not part of it.
    httptest::Exchange(port,
                       "POST /%E8%ED%E4%E5%EA%F1.htm?a=1 HTTP/1.0\r\nContent-Type: text/plain\r\n"
                       "Content-Length: 3\r\n\r\nb=2");
    const http::RequestInfo p = Last();
    EXPECT_EQ(p.Document, "/индекс.htm");
    EXPECT_EQ(p.Param("a"), "1");
    EXPECT_EQ(p.Param("b"), "");
    EXPECT_EQ(p.AuthUsername, "");
    EXPECT_EQ(p.RawHTTPCommand, "POST /%E8%ED%E4%E5%EA%F1.htm?a=1 HTTP/1.0");
}

TEST_F(HttpServerTest, WritesHeadersInFixedOrderAndClosesTheConnection) {
    Start([](http::RequestInfo& req, http::ResponseInfo& res) {
        res.Server = "VELMOR 1.1";
        res.CacheControl = "no-cache";
        res.ContentEncoding = "CP1251";
        res.ContentLanguage = "ru";
        res.ContentType = "text/html; charset=windows-1251";
        if (req.Document == "/") {
            res.Redirect("/index.htm");
            res.ContentText = "<html>Перенаправление...</html>";
        } else if (req.Document == "/login") {
            res.AuthRealm = "Вход в VELMOR";
            res.ContentText = "<html>Вход в VELMOR</html>";
        } else if (req.Document == "/fail") {
            throw Exception("Ошибка чтения");
        } else {
            res.ResponseNo = req.Document == "/bad" ? 400 : 200;
            res.ContentText = "<html>Страница</html>";
        }
    });

    const Answer ok = httptest::Request(port, "GET", "/page");
    EXPECT_EQ(ok.raw,
              "HTTP/1.1 200 OK\r\n"
              "Connection: close\r\n"
              "Content-Encoding: CP1251\r\n"
              "Content-Language: ru\r\n"
              "Content-Type: text/html; charset=windows-1251\r\n"
              "Content-Length: 21\r\n"
              "Cache-control: no-cache\r\n"
              "Server: VELMOR 1.1\r\n"
              "\r\n"
              "<html>Страница</html>");

    const Answer redirect = httptest::Request(port, "GET", "/");
    EXPECT_EQ(redirect.statusLine, "HTTP/1.1 302 Moved Temporarily");
    EXPECT_EQ(redirect.headers.back(), std::make_pair(std::string("Location"), std::string("/index.htm")));

    const Answer challenge = httptest::Request(port, "GET", "/login");
    EXPECT_EQ(challenge.statusLine, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(challenge.headers.back(),
              std::make_pair(std::string("WWW-Authenticate"), std::string("Basic realm=\"Вход в VELMOR\"")));
    EXPECT_EQ(challenge.body, "<html>Вход в VELMOR</html>");
    EXPECT_EQ(challenge.Header("Location"), "");

    const Answer bad = httptest::Request(port, "POST", "/bad");
    EXPECT_EQ(bad.statusLine, "HTTP/1.1 400 Bad Request");

    const Answer failed = httptest::Request(port, "GET", "/fail");
    EXPECT_EQ(failed.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(failed.body, "Ошибка чтения");
    EXPECT_EQ(failed.Header("Content-Length"), "13");

    // HEAD: the same headers, Content-Length of the body a GET gets, no body.
    const Answer head = httptest::Request(port, "HEAD", "/page");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Length"), "21");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.headers, ok.headers);
}

TEST_F(HttpServerTest, ClosesWithoutAnswerForOtherMethodsSchemesAndOversizedRequests) {
    StartEcho();
    const std::string big(2 * 1024 * 1024, 'x');
    const std::string hugeHeader = "X-Filler: " + std::string(20 * 1024, 'y') + "\r\n";
    const std::string refused[] = {
        "DELETE /index.htm HTTP/1.1\r\nHost: x\r\n\r\n",
        "PUT /index.htm HTTP/1.1\r\nContent-Length: 1\r\n\r\nx",
        "get /index.htm HTTP/1.1\r\n\r\n",
        "GET /index.htm HTTP/1.1\r\nAuthorization: Bearer abc.def\r\n\r\n",
        "GET /index.htm HTTP/1.1\r\nAuthorization: Digest username=\"a\"\r\n\r\n",
        "POST /index.htm HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(big.size()) + "\r\n\r\n" + big,
        "POST /index.htm HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n200000\r\n" + big.substr(0, 0x200000) +
            "\r\n0\r\n\r\n",
        "GET /index.htm HTTP/1.1\r\n" + hugeHeader + "\r\n",
        "this is not http\r\n\r\n",
    };
    for (const std::string& r : refused) {
        const Answer a = httptest::Exchange(port, r);
        EXPECT_FALSE(a.answered) << r.substr(0, 40);
        // Other clients are served all the while.
        EXPECT_EQ(httptest::Request(port, "GET", "/next").body, "doc:/next");
    }
    EXPECT_EQ(served.load(), static_cast<int>(std::size(refused)));

    // Just under the limits is served.
    const std::string mib = "a=" + std::string(1024 * 1024 - 2, 'z');
    const Answer fits = httptest::Exchange(
        port, "POST /fits HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(mib.size()) + "\r\n\r\n" + mib);
    EXPECT_EQ(fits.body, "doc:/fits");
    EXPECT_EQ(Last().Param("a").size(), mib.size() - 2);
}

TEST_F(HttpServerTest, AnswersExpectContinueBeforeTheBody) {
    StartEcho();
    const int fd = httptest::Connect(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(httptest::SendAll(fd,
                                  "POST /form HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                  "Content-Length: 3\r\nExpect: 100-continue\r\n\r\n"));
    char buf[64];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(httptest::SendAll(fd, "a=1"));
    const Answer a = httptest::Parse(httptest::ReadAll(fd));
    ::close(fd);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(Last().Param("a"), "1");

    // An HTTP/1.0 client knows no interim answer: it gets its answer alone.
    const int plain = httptest::Connect(port);
    ASSERT_GE(plain, 0);
    ASSERT_TRUE(httptest::SendAll(plain,
                                  "POST /old HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                  "Content-Length: 3\r\nExpect: 100-continue\r\n\r\n"));
    // Once another request is answered, the server has read the head alone.
    ASSERT_EQ(httptest::Request(port, "GET", "/other").body, "doc:/other");
    ASSERT_TRUE(httptest::SendAll(plain, "b=2"));
    const Answer old = httptest::Parse(httptest::ReadAll(plain));
    ::close(plain);
    EXPECT_EQ(old.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(old.body, "doc:/old");
}

TEST_F(HttpServerTest, SilentAndHalfSentClientsDoNotHoldOthers) {
    StartEcho();
    const int silent = httptest::Connect(port);
    const int halfway = httptest::Connect(port);
    ASSERT_GE(silent, 0);
    ASSERT_GE(halfway, 0);
    ASSERT_TRUE(httptest::SendAll(halfway, "POST /slow HTTP/1.1\r\nContent-Length: 100\r\n\r\nab"));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(httptest::Request(port, "GET", "/other").status, 200);
    // Switching off ends the connections whose request has not arrived, without an answer.
    server.SetActive(false);
    EXPECT_EQ(httptest::ReadAll(silent), "");
    EXPECT_EQ(httptest::ReadAll(halfway), "");
    ::close(silent);
    ::close(halfway);
    EXPECT_EQ(served.load(), 20);
}

TEST_F(HttpServerTest, SwitchingOffLetsARunningRequestFinish) {
    Gate entered, release;
    Start([&](http::RequestInfo&, http::ResponseInfo& res) {
        entered.Open();
        release.Wait();
        res.ContentText = "finished";
    });
    auto client = std::async(std::launch::async, [this] { return httptest::Request(port, "GET", "/long"); });
    entered.Wait();
    auto off = std::async(std::launch::async, [this] { server.SetActive(false); });
    // Once the listener is closed, new connections are refused (a connect racing the close may be reset).
    for (;;) {
        const int fd = httptest::Connect(port);
        if (fd < 0 && errno == ECONNREFUSED) break;
        if (fd >= 0) ::close(fd);
        std::this_thread::yield();
    }
    release.Open();
    off.get();
    const Answer a = client.get();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "finished");
    EXPECT_FALSE(server.Active());
}

// A request that waits for the switching thread (as a box asked for on a worker does) is served by the
// wait hook, so switching off cannot hang on it; while the hook runs, the server already counts as off.
TEST_F(HttpServerTest, SwitchingOffRunsTheWaitHookUntilTheRequestsEnd) {
    Gate entered, served;
    Start([&](http::RequestInfo&, http::ResponseInfo& res) {
        entered.Open();
        served.Wait();
        res.ContentText = "served";
    });
    auto client = std::async(std::launch::async, [this] { return httptest::Request(port, "GET", "/wait"); });
    entered.Wait();
    int hookRuns = 0;
    bool activeInHook = true;
    server.OnWaitForConnections = [&] {
        ++hookRuns;
        activeInHook = server.Active();
        served.Open();
    };
    server.SetActive(false);
    EXPECT_GE(hookRuns, 1);
    EXPECT_FALSE(activeInHook);
    const Answer a = client.get();
    EXPECT_EQ(a.body, "served");

    hookRuns = 0;
    StartEcho();
    server.SetActive(false);
    EXPECT_EQ(hookRuns, 0) << "nothing to wait for";
}

TEST_F(HttpServerTest, RequestsBeyondTheWorkersWaitForAFreeOne) {
    server.Workers = 1;
    Gate release;
    std::atomic<int> running{0}, most{0}, calls{0};
    Start([&](http::RequestInfo&, http::ResponseInfo& res) {
        const int now = ++running;
        most = std::max(most.load(), now);
        if (++calls == 1) release.Wait();
        res.ContentText = "ok";
        --running;
    });
    auto first = std::async(std::launch::async, [this] { return httptest::Request(port, "GET", "/1"); });
    while (calls.load() == 0) std::this_thread::yield();
    auto second = std::async(std::launch::async, [this] { return httptest::Request(port, "GET", "/2"); });
    auto third = std::async(std::launch::async, [this] { return httptest::Request(port, "GET", "/3"); });
    release.Open();
    EXPECT_EQ(first.get().body, "ok");
    EXPECT_EQ(second.get().body, "ok");
    EXPECT_EQ(third.get().body, "ok");
    EXPECT_EQ(most.load(), 1);
}

// The event runs on a worker, not on the thread that switched the server on, and requests run side by
// side: each one is answered only once both are inside the event.
TEST_F(HttpServerTest, EventRunsOffTheSwitchingThreadBesideOtherRequests) {
    server.Workers = 4;
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    std::set<std::thread::id> threads;
    Start([&](http::RequestInfo& req, http::ResponseInfo& res) {
        std::unique_lock l(m);
        threads.insert(std::this_thread::get_id());
        ++inside;
        cv.notify_all();
        // Bounded only so that a server running one request at a time fails instead of hanging.
        const bool together = cv.wait_for(l, std::chrono::seconds(20), [&] { return inside >= 2; });
        res.ContentText = together ? req.Document : "alone";
    });
    auto first = std::async(std::launch::async, [this] { return httptest::Request(port, "GET", "/first"); });
    auto second = std::async(std::launch::async, [this] { return httptest::Request(port, "GET", "/second"); });
    EXPECT_EQ(first.get().body, "/first");
    EXPECT_EQ(second.get().body, "/second");
    std::lock_guard l(m);
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Five hundred clients that stop halfway through their request (head or body) tie up no worker: with
// one worker and deadlines far away, a complete request is still answered at once.
TEST_F(HttpServerTest, HalfSentRequestsHoldNoWorker) {
    server.Workers = 1;
    server.MaxConnectionsPerAddress = 1000;
    server.HeadTimeout = std::chrono::minutes(5);
    server.RequestTimeout = std::chrono::minutes(5);
    StartEcho();
    std::vector<int> slow;
    for (int i = 0; i < 500; ++i) {
        const int fd = httptest::Connect(port);
        ASSERT_GE(fd, 0);
        slow.push_back(fd);
        ASSERT_TRUE(httptest::SendAll(fd, i % 2 ? "GET /slow HTTP/1.1\r\nHost: x\r\nUser-Ag"
                                                : "POST /slow HTTP/1.1\r\nContent-Length: 10\r\n\r\nab"));
    }
    const Answer a = httptest::Request(port, "GET", "/normal");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "doc:/normal");
    server.SetActive(false);
    EXPECT_EQ(served.load(), 1);
    for (int fd : slow) {
        EXPECT_EQ(httptest::ReadAll(fd), "");
        ::close(fd);
    }
}

// How a connection ended: the server closed it, or nothing came before the client's own timeout.
enum class Ending { ClosedUnanswered, Answered, StillOpen };

Ending WaitForEnd(int fd) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n > 0) return Ending::Answered;
    if (n == 0 || errno == ECONNRESET) return Ending::ClosedUnanswered;
    return Ending::StillOpen;
}

TEST_F(HttpServerTest, ConnectionsOverTheCapsAreClosedAtOnce) {
    server.MaxConnectionsPerAddress = 2;
    server.MaxConnections = 3;
    server.HeadTimeout = std::chrono::minutes(5);
    server.RequestTimeout = std::chrono::minutes(5);
    StartEcho();
    // Two connections from one address that are sending their heads: neither makes room for a third.
    const int idle1 = httptest::ConnectFrom(port, "127.0.0.1");
    const int idle2 = httptest::ConnectFrom(port, "127.0.0.1");
    ASSERT_GE(idle1, 0);
    ASSERT_GE(idle2, 0);
    for (int fd : {idle1, idle2}) ASSERT_TRUE(httptest::SendAll(fd, "GET /x HTTP/1.1\r\nUser-Ag"));
    auto requestFrom = [this](const char* address) {
        const int fd = httptest::ConnectFrom(port, address);
        if (fd < 0) return Ending::ClosedUnanswered;
        httptest::SendAll(fd, "GET /x HTTP/1.1\r\n\r\n");
        const Ending e = WaitForEnd(fd);
        ::close(fd);
        return e;
    };
    EXPECT_EQ(requestFrom("127.0.0.2"), Ending::Answered) << "another address";
    EXPECT_EQ(requestFrom("127.0.0.1"), Ending::ClosedUnanswered) << "third from one address";

    // A slot freed by a client that leaves is taken by the next one from that address.
    ::close(idle1);
    Ending next = Ending::ClosedUnanswered;
    for (int attempt = 0; attempt < 200 && next != Ending::Answered; ++attempt) {
        next = requestFrom("127.0.0.1");
        if (next != Ending::Answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(next, Ending::Answered);

    // All three taken: the fourth in all takes the place of the connection longest sending its head.
    const int idle3 = httptest::ConnectFrom(port, "127.0.0.3");
    const int idle4 = httptest::ConnectFrom(port, "127.0.0.3");
    ASSERT_GE(idle3, 0);
    ASSERT_GE(idle4, 0);
    EXPECT_EQ(requestFrom("127.0.0.4"), Ending::Answered) << "fourth in all";
    EXPECT_EQ(WaitForEnd(idle2), Ending::ClosedUnanswered) << "the longest sending its head";
    EXPECT_EQ(served.load(), 3);
    ::close(idle2);
    ::close(idle3);
    ::close(idle4);
}

// A request whose head, or whose whole, does not arrive in time is closed unanswered.
TEST_F(HttpServerTest, SlowHeadsAndBodiesMeetTheirDeadlines) {
    server.HeadTimeout = std::chrono::milliseconds(200);
    server.RequestTimeout = std::chrono::milliseconds(600);
    StartEcho();
    const struct {
        const char* name;
        std::string start;
        std::string trickle;  // sent a byte every 50 ms; the request completes with its last byte
    } cases[] = {
        {"silent", "", ""},
        {"head trickled", "GET /h HTTP/1.1\r\n", std::string(60, 'a') + ": b\r\n\r\n"},
        {"body trickled", "POST /b HTTP/1.1\r\nContent-Length: 60\r\n\r\n", std::string(60, 'a')},
    };
    for (const auto& c : cases) {
        const int fd = httptest::Connect(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::SendAll(fd, c.start));
        auto sender = std::async(std::launch::async, [fd, &c] {
            for (char ch : c.trickle) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (::send(fd, &ch, 1, MSG_NOSIGNAL) != 1) return;
            }
        });
        EXPECT_EQ(WaitForEnd(fd), Ending::ClosedUnanswered) << c.name;
        sender.get();
        ::close(fd);
    }
    EXPECT_EQ(served.load(), 0);
}

TEST_F(HttpServerTest, ListensOnIPv6AndIPv4) {
    StartEcho();
    const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (probe < 0) GTEST_SKIP() << "no IPv6 on this machine";
    ::close(probe);
    const Answer a = httptest::Exchange(port, "GET /six HTTP/1.1\r\n\r\n", true);
    if (!a.answered) GTEST_SKIP() << "IPv6 loopback unavailable";
    EXPECT_EQ(a.body, "doc:/six");
    EXPECT_EQ(Last().RemoteIP, "::1");
    EXPECT_EQ(httptest::Request(port, "GET", "/four").body, "doc:/four");
    EXPECT_EQ(Last().RemoteIP, "127.0.0.1");
}

TEST_F(HttpServerTest, BindingFailuresRaiseAndLeaveTheServerOff) {
    StartEcho();
    http::TIdHTTPServer other;
    other.Bindings.Add(port);
    errno = 0;
    EXPECT_THROW(other.SetActive(true), Exception);
    EXPECT_EQ(errno, EADDRINUSE);
    EXPECT_FALSE(other.Active());

    EXPECT_THROW(other.Bindings.Add(70000), Exception);
    EXPECT_THROW(other.Bindings.Add(-1), Exception);

    // Off and on again on the same port, as the settings dialog does.
    server.SetActive(false);
    server.Bindings.Clear();
    server.Bindings.Add(port);
    server.SetActive(true);
    EXPECT_EQ(server.LocalPort(), port);
    EXPECT_EQ(httptest::Request(port, "GET", "/again").body, "doc:/again");
}

// Memory of this process: what is resident, and the peak since ResetPeak, in KiB.
long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
long PeakGrowthKiB(long baseKiB) { return StatusKiB("VmHWM:") - baseKiB; }

// The server's own answer when it cannot take a request: a short text in the pages' code page that says
// when to try again, kept out of other sites' frames like every page.
void ExpectBusy(const Answer& a, const char* what) {
    EXPECT_EQ(a.statusLine, "HTTP/1.1 503 Service Unavailable") << what;
    EXPECT_EQ(a.body, "<html>Сервер занят. Повторите запрос через несколько секунд.</html>") << what;
    EXPECT_EQ(a.Header("Content-Type"), "text/html; charset=windows-1251") << what;
    EXPECT_EQ(a.Header("Retry-After"), "5") << what;
    EXPECT_EQ(a.Header("X-Frame-Options"), "DENY") << what;
    EXPECT_EQ(a.Header("Content-Security-Policy"), "frame-ancestors 'none'") << what;
}

// Sends head, then total bytes of filler in pieces, then tail, and reads the answer; stops sending
// when the server closes the connection.
struct Flooded {
    bool allSent = false;
    Answer answer;
};
Flooded Flood(uint16_t port, const std::string& head, size_t total, char filler, const std::string& tail) {
    Flooded f;
    const int fd = httptest::Connect(port);
    if (fd < 0) return f;
    const std::string piece(64 * 1024, filler);
    bool ok = httptest::SendAll(fd, head);
    for (size_t sent = 0; ok && sent < total; sent += piece.size())
        ok = httptest::SendAll(fd, std::string_view(piece).substr(0, std::min(piece.size(), total - sent)));
    f.allSent = ok && httptest::SendAll(fd, tail);
    f.answer = httptest::Parse(httptest::ReadAll(fd));
    ::close(fd);
    return f;
}

// Whatever a client sends, the server holds no more than a head, a read buffer and a body.
TEST_F(HttpServerTest, MemoryStaysFlatWhateverTheRequestCarries) {
    StartEcho();
    const std::string chunked = "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string pairs = "R_code=1";
    while (pairs.size() + 2 <= 1024 * 1024) pairs += "&a";
    const struct {
        const char* name;
        std::string head;
        size_t filler;
        std::string tail;
        int status;  // 0: closed unanswered
    } cases[] = {
        {"400 MB chunk extension", chunked + "1;e=", 400'000'000, "\r\nx\r\n0\r\n\r\n", 0},
        {"50 MB of trailers", chunked + "1\r\nx\r\n0\r\nX-T: ", 50'000'000, "\r\n\r\n", 0},
        // Every pair decoded up front cost some 60 bytes per two bytes of body.
        {"1 MiB of short form pairs",
         "POST /f HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             std::to_string(pairs.size()) + "\r\n\r\n" + pairs,
         0, "", 200},
    };
    for (const auto& c : cases) {
        const int servedBefore = served.load();
        const long base = StatusKiB("VmRSS:");
        ResetPeak();
        const Flooded f = Flood(port, c.head, c.filler, 'x', c.tail);
        EXPECT_LT(PeakGrowthKiB(base), 16 * 1024) << c.name;
        EXPECT_EQ(f.answer.status, c.status) << c.name;
        EXPECT_EQ(served.load() - servedBefore, c.status ? 1 : 0) << c.name;
        if (c.status) {
            EXPECT_EQ(Last().Param("R_code"), "1");
        } else {
            EXPECT_FALSE(f.allSent) << c.name << ": refused before the end";
        }
    }
}

// The head, every chunk's extensions and the trailers together stay within the header limit.
TEST_F(HttpServerTest, ChunkExtensionsAndTrailersShareTheHeaderLimit) {
    StartEcho();
    const std::string kib(1024, 'e');
    auto chunks = [&](int count, const std::string& extension) {
        std::string body;
        for (int i = 0; i < count; ++i) body += "1;" + extension + "\r\nx\r\n";
        return body;
    };
    auto trailers = [&](int count) {
        std::string t;
        for (int i = 0; i < count; ++i) t += "X-T" + std::to_string(i) + ": " + kib + "\r\n";
        return t;
    };
    const std::string head = "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n";
    const struct {
        const char* name;
        std::string request;
        bool served;
    } cases[] = {
        {"some of each", head + "\r\n" + chunks(2, kib) + "0\r\n" + trailers(2) + "\r\n", true},
        {"extensions over the limit in all", head + "\r\n" + chunks(9, kib) + "0\r\n\r\n", false},
        {"trailers over the limit in all", head + "\r\n" + chunks(1, "") + "0\r\n" + trailers(9) + "\r\n", false},
        {"a large head and an extension", head + "X-H: " + std::string(6 * 1024, 'h') + "\r\n\r\n" +
                                              chunks(2, kib) + "0\r\n\r\n",
         false},
    };
    for (const auto& c : cases) {
        const int servedBefore = served.load();
        const Answer a = httptest::Exchange(port, c.request);
        EXPECT_EQ(a.status, c.served ? 200 : 0) << c.name;
        EXPECT_EQ(served.load() - servedBefore, c.served ? 1 : 0) << c.name;
    }
}

// A page of at least `size` bytes in rows of numbers, handed over row by row as the catalogue pages do.
void WritePage(http::ResponseInfo& res, size_t size) {
    for (size_t row = 0, written = 0; written < size; ++row) {
        const std::string line = std::to_string(row) + ";";
        res.ContentText += line;
        written += line.size();
        res.Pass();
    }
}

std::string ExpectedPage(size_t size) {
    std::string page;
    for (size_t row = 0; page.size() < size; ++row) page += std::to_string(row) + ";";
    return page;
}

// An answer larger than a piece leaves as it is made: chunked to an HTTP/1.1 client, ended by the close
// for HTTP/1.0; HEAD gets the same head alone. A small answer is sent whole with its length, as ever.
TEST_F(HttpServerTest, LargeAnswersLeaveInPieces) {
    constexpr size_t Large = 3 * http::ResponseInfo::PieceSize + 123;
    Start([](http::RequestInfo& req, http::ResponseInfo& res) {
        res.Server = "VELMOR 1.1";
        res.ContentType = "text/html; charset=windows-1251";
        WritePage(res, req.Document == "/large" ? Large : 100);
    });
    const struct {
        const char* name;
        std::string request;
        size_t size;
        std::string framing;  // Transfer-Encoding
        bool body;
    } cases[] = {
        {"HTTP/1.1", "GET /large HTTP/1.1\r\nHost: x\r\n\r\n", Large, "chunked", true},
        {"HTTP/1.0", "GET /large HTTP/1.0\r\n\r\n", Large, "", true},
        {"HEAD", "HEAD /large HTTP/1.1\r\nHost: x\r\n\r\n", Large, "chunked", false},
        {"small", "GET /small HTTP/1.1\r\nHost: x\r\n\r\n", 100, "", true},
    };
    for (const auto& c : cases) {
        const Answer a = httptest::Exchange(port, c.request);
        const std::string page = ExpectedPage(c.size);
        EXPECT_EQ(a.statusLine, "HTTP/1.1 200 OK") << c.name;
        EXPECT_EQ(a.Header("Transfer-Encoding"), c.framing) << c.name;
        EXPECT_EQ(a.Header("Content-Length"), c.size == Large ? "" : std::to_string(page.size())) << c.name;
        EXPECT_EQ(a.Header("Server"), "VELMOR 1.1") << c.name;
        EXPECT_EQ(a.Header("Content-Type"), "text/html; charset=windows-1251") << c.name;
        if (c.body) {
            EXPECT_FALSE(a.cutOff) << c.name;
            EXPECT_EQ(a.body, page) << c.name;
        } else {
            EXPECT_EQ(a.raw.substr(a.raw.find("\r\n\r\n") + 4), "") << c.name;
        }
    }
}

// A page that fails once its head has gone out is cut off: the client never sees a complete answer.
// One that fails before that is answered 500, as ever.
TEST_F(HttpServerTest, APageBrokenOffAfterItsHeadIsCutOff) {
    Start([](http::RequestInfo& req, http::ResponseInfo& res) {
        WritePage(res, req.Document == "/late" ? 2 * http::ResponseInfo::PieceSize : 100);
        throw Exception("Ошибка чтения");
    });
    const Answer late = httptest::Exchange(port, "GET /late HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(!late.answered || late.cutOff);
    EXPECT_EQ(late.raw.find("Ошибка чтения"), std::string::npos);
    const Answer early = httptest::Exchange(port, "GET /early HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(early.status, 500);
    EXPECT_EQ(early.body, "Ошибка чтения");
}

// Hands over a page of 100 MB in rows of 1 KiB; counts the bytes handed over, and the pages that
// ended because their client had gone.
struct HundredMegabytes {
    std::atomic<size_t> passed{0};
    std::atomic<int> lost{0};
    std::atomic<int> finished{0};

    void operator()(http::ResponseInfo& res) {
        const std::string row(1024, 'r');
        try {
            for (int i = 0; i < 100 * 1024; ++i) {
                res.ContentText += row;
                passed += row.size();
                res.Pass();
            }
        } catch (const http::ConnectionLost&) {
            ++lost;
            throw;
        }
        ++finished;
    }
};

// Whether `done` holds within 60 s (bounded only to catch a hang).
template <class Done>
bool WaitUntil(Done done) {
    for (int round = 0; !done() && round < 1200; ++round) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

// Clients that ask for a large page and never read it hold a piece each in memory, not the page: past
// their address's share of the spools their pages wait; when they leave, their pages stop being made.
TEST_F(HttpServerTest, ClientsThatDoNotReadHoldASmallBufferEach) {
    constexpr int Clients = 8;
    server.RunningPerAddress = Clients;
    server.SpoolBudgetPerAddress = 1024 * 1024;
    HundredMegabytes page;
    Start([&](http::RequestInfo&, http::ResponseInfo& res) { page(res); });
    const long base = StatusKiB("VmRSS:");
    ResetPeak();
    std::vector<int> clients;
    for (int i = 0; i < Clients; ++i) {
        const int fd = httptest::Connect(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::SendAll(fd, "GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
        clients.push_back(fd);
    }
    // Until the pages have stopped growing for half a second.
    size_t seen = 0;
    int still = 0;
    WaitUntil([&] {
        const size_t now = page.passed.load();
        still = now == seen ? still + 1 : 0;
        seen = now;
        return still >= 10;
    });
    EXPECT_LT(PeakGrowthKiB(base), 16 * 1024);
    EXPECT_EQ(page.finished.load(), 0) << "a page went out whole to a client that does not read";
    for (int fd : clients) ::close(fd);
    WaitUntil([&] { return page.lost.load() == Clients; });
    EXPECT_EQ(page.lost.load(), Clients);
}

// The write deadline holds for an answer in pieces: a client that stops reading is cut off, and a page
// that waits for it (past its address's share of the spools) stops being made.
TEST_F(HttpServerTest, AClientThatStopsReadingMeetsTheWriteDeadline) {
    server.WriteTimeout = std::chrono::milliseconds(300);
    server.SpoolBudgetPerAddress = 1024 * 1024;
    HundredMegabytes page;
    Start([&](http::RequestInfo&, http::ResponseInfo& res) { page(res); });
    const int fd = httptest::Connect(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(httptest::SendAll(fd, "GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
    WaitUntil([&] { return page.lost.load() + page.finished.load() > 0; });
    EXPECT_EQ(page.lost.load(), 1);
    ::close(fd);
}

// A client that keeps reading gets the whole answer however long it takes, far beyond the write
// deadline, which counts only the time it takes no byte.
TEST_F(HttpServerTest, AClientThatKeepsReadingGetsTheWholeAnswer) {
    constexpr size_t Size = 16 * 1024 * 1024;
    server.WriteTimeout = std::chrono::milliseconds(10000);
    Start([](http::RequestInfo&, http::ResponseInfo& res) { WritePage(res, Size); });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int small = 64 * 1024;  // so that the buffers between hold little of the page
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(httptest::SendAll(fd, "GET /page HTTP/1.1\r\nHost: x\r\n\r\n"));
    // About 1.6 MB a second: some ten seconds for the page.
    std::string raw;
    char buf[32 * 1024];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
        raw.append(buf, static_cast<size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(n, 0) << std::strerror(errno);
    ::close(fd);
    const Answer a = httptest::Parse(raw);
    const std::string page = ExpectedPage(Size);
    EXPECT_FALSE(a.cutOff);
    EXPECT_EQ(a.body.size(), page.size());
    EXPECT_TRUE(a.body == page);
}

// Past the budget for bodies in flight, and past the queue's limit, a request is answered 503 at
// once; the ones already taken in are served.
TEST_F(HttpServerTest, BodyBudgetAndQueueLimitAnswer503AtOnce) {
    server.Workers = 1;
    server.QueueLimit = 2;
    server.BodyBudget = 1024 * 1024 + 512 * 1024;
    Gate entered, release;
    Start([&](http::RequestInfo& req, http::ResponseInfo& res) {
        ++served;
        if (req.Document == "/hold") {
            entered.Open();
            release.Wait();
        }
        res.ContentText = "served";
    });
    const std::string mib(1024 * 1024, 'b');
    auto post = [](const char* path, size_t length, const std::string& body) {
        return std::string("POST ") + path + " HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body;
    };
    auto hold = std::async(std::launch::async, [&] { return httptest::Exchange(port, post("/hold", mib.size(), mib)); });
    entered.Wait();

    // The running request holds 1 MiB of the budget: another such body is refused as it arrives.
    ExpectBusy(Flood(port, post("/big", mib.size(), ""), mib.size(), 'b', "").answer, "over the budget");

    // Two of six requests find room in the queue; the other four are answered while the worker is busy.
    std::vector<std::future<Answer>> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(std::async(std::launch::async, [&] { return httptest::Request(port, "GET", "/q"); }));
    auto ready = [&] {
        return std::count_if(six.begin(), six.end(), [](auto& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    };
    WaitUntil([&] { return ready() >= 4; });
    EXPECT_EQ(ready(), 4);
    EXPECT_EQ(served.load(), 1);
    release.Open();
    std::map<int, int> statuses;
    for (auto& f : six) {
        const Answer a = f.get();
        ++statuses[a.status];
        if (a.status != 200) ExpectBusy(a, "over the queue's limit");
    }
    EXPECT_EQ(statuses, (std::map<int, int>{{200, 2}, {503, 4}}));
    EXPECT_EQ(hold.get().status, 200);

    // The budget is given back once the requests have run.
    EXPECT_EQ(httptest::Exchange(port, post("/big", mib.size(), mib)).status, 200);
}

// Requests whose clients hung up while they waited are dropped unrun: a normal request after them is
// answered, and switching off does not wait for them.
TEST_F(HttpServerTest, AbandonedRequestsAreDroppedUnrun) {
    constexpr int Workers = 4;
    server.Workers = Workers;
    server.MaxConnectionsPerAddress = 4096;
    Gate first, second;
    std::atomic<int> phase{1}, runs[3]{};
    Start([&](http::RequestInfo& req, http::ResponseInfo& res) {
        if (req.Document == "/abandoned") {
            const int p = phase.load();
            ++runs[p];
            (p == 1 ? first : second).Wait();
        }
        res.ContentText = "served";
    });
    auto abandon = [&] {
        for (int i = 0; i < 2048; ++i) {
            const int fd = httptest::Connect(port);
            ASSERT_GE(fd, 0);
            httptest::SendAll(fd, "GET /abandoned HTTP/1.1\r\nHost: x\r\n\r\n");
            ::close(fd);
        }
    };
    abandon();
    first.Open();
    // Until their turn drops them, the abandoned requests fill their address's places, and a busy
    // server answers 503: the client asks again, as a browser told Retry-After does.
    std::string normal;
    WaitUntil([&] { return (normal = httptest::Request(port, "GET", "/normal").body) == "served"; });
    EXPECT_EQ(normal, "served") << "after 60 s";
    EXPECT_LE(runs[1].load(), Workers);

    phase = 2;
    abandon();
    // Switching off drops what waits and ends once the blocked ones are let go.
    auto off = std::async(std::launch::async, [&] { server.SetActive(false); });
    second.Open();
    off.get();
    EXPECT_LE(runs[1].load(), Workers);
    EXPECT_LE(runs[2].load(), Workers);
}

// Switching off ends the connections whose request waits for a worker, unanswered, without waiting
// for the running requests; then it waits for those.
TEST_F(HttpServerTest, SwitchingOffDropsWaitingRequestsAndWaitsForRunningOnes) {
    server.Workers = 2;
    Gate release;
    std::atomic<int> runs{0};
    Start([&](http::RequestInfo&, http::ResponseInfo& res) {
        ++runs;
        release.Wait();
        res.ContentText = "finished";
    });
    std::vector<std::future<Answer>> running;
    for (int i = 0; i < 2; ++i)
        running.push_back(std::async(std::launch::async, [&] { return httptest::Request(port, "GET", "/run"); }));
    WaitUntil([&] { return runs.load() == 2; });
    std::vector<int> waiting;
    for (int i = 0; i < 3; ++i) {
        const int fd = httptest::Connect(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::SendAll(fd, "GET /wait HTTP/1.1\r\nHost: x\r\n\r\n"));
        waiting.push_back(fd);
    }
    auto off = std::async(std::launch::async, [&] { server.SetActive(false); });
    for (int fd : waiting) {
        EXPECT_EQ(WaitForEnd(fd), Ending::ClosedUnanswered);
        ::close(fd);
    }
    release.Open();
    off.get();
    for (auto& r : running) EXPECT_EQ(r.get().body, "finished");
    EXPECT_EQ(runs.load(), 2);
}

// Bodies are charged as their bytes arrive, never at the length a head announces, and one address holds
// at most its share: heads announcing large bodies that never come keep no one out.
TEST_F(HttpServerTest, BodiesAreChargedAsTheyArriveAndOneAddressHoldsItsShare) {
    server.BodyBudget = 1024 * 1024;
    server.BodyBudgetPerAddress = 256 * 1024;
    server.RequestTimeout = std::chrono::minutes(5);
    server.MinBodyRate = 0;
    std::atomic<bool> entered{false};
    Gate release;
    Start([&](http::RequestInfo& req, http::ResponseInfo& res) {
        {
            std::lock_guard l(lock);
            last = req;
        }
        if (req.Document == "/hold") {
            entered = true;
            release.Wait();
        }
        res.ContentText = "doc:" + req.Document;
    });
    const auto post = [](const char* path, const std::string& body) {
        return std::string("POST ") + path +
               " HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // Each of these announces a MiB, the whole budget, and sends a little of it.
    std::vector<int> holders;
    for (int i = 0; i < 32; ++i) {
        const int fd = httptest::ConnectFrom(port, "127.0.0.2");
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::SendAll(fd, post("/vvod_exe.htm", std::string(1024 * 1024, 'h')).substr(0, 200)));
        holders.push_back(fd);
    }
    EXPECT_EQ(httptest::ExchangeFrom(port, "127.0.0.3", post("/vvod_exe.htm", "R_code=5&R_kol=1&is_rashod=True")).status,
              200)
        << "a movement form";
    EXPECT_EQ(Last().Param("R_code"), "5");

    // A request of that address holds 200 KiB while it runs; its address then has no room for 100 KiB
    // more, which another address still has.
    auto hold = std::async(std::launch::async, [&] {
        return httptest::ExchangeFrom(port, "127.0.0.2", post("/hold", std::string(200 * 1024, 'h')));
    });
    WaitUntil([&] { return entered || hold.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    ASSERT_TRUE(entered.load()) << "the request holding 200 KiB was refused";
    const std::string hundred = "R_code=6&a=" + std::string(100 * 1024, 'x');
    ExpectBusy(httptest::ExchangeFrom(port, "127.0.0.2", post("/more", hundred)), "over the address's share");
    EXPECT_EQ(httptest::ExchangeFrom(port, "127.0.0.3", post("/other", hundred)).body, "doc:/other");
    EXPECT_EQ(Last().Param("R_code"), "6");
    release.Open();
    EXPECT_EQ(hold.get().body, "doc:/hold");
    for (int fd : holders) ::close(fd);
}

// Once its first moments are over, a body must keep arriving at the least rate; one that trickles is
// closed long before the request deadline, one that keeps up is served however long it takes.
TEST_F(HttpServerTest, ABodyBelowTheLeastRateIsClosed) {
    server.MinBodyRate = 1024;
    server.BodyRateGrace = std::chrono::milliseconds(300);
    server.RequestTimeout = std::chrono::minutes(5);
    StartEcho();
    const struct {
        const char* name;
        size_t piece;  // bytes sent every 100 ms
        Ending ending;
    } cases[] = {
        {"a byte at a time", 1, Ending::ClosedUnanswered},
        {"2 KiB at a time", 2048, Ending::Answered},
    };
    constexpr size_t Length = 16 * 1024;
    for (const auto& c : cases) {
        const int fd = httptest::ConnectFrom(port, "127.0.0.2");
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::SendAll(fd, "POST /slow HTTP/1.1\r\nContent-Length: " + std::to_string(Length) + "\r\n\r\n"));
        std::atomic<bool> stop{false};
        auto sender = std::async(std::launch::async, [&, fd] {
            const std::string piece(c.piece, 'b');
            for (size_t sent = 0; sent < Length && !stop; sent += piece.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!httptest::SendAll(fd, piece)) return;
            }
        });
        EXPECT_EQ(WaitForEnd(fd), c.ending) << c.name;
        stop = true;
        sender.get();
        ::close(fd);
    }
    EXPECT_EQ(served.load(), 1);
}

// One address runs only a few requests at once: a flood of requests that hold their workers leaves the
// others free for the other addresses.
TEST_F(HttpServerTest, OneAddressRunsAFewRequestsAtOnce) {
    server.Workers = 8;
    server.RunningPerAddress = 2;
    Gate release;
    std::atomic<int> inside{0}, most{0};
    Start([&](http::RequestInfo& req, http::ResponseInfo& res) {
        if (req.Document == "/flood") {
            const int now = ++inside;
            for (int seen = most.load(); seen < now && !most.compare_exchange_weak(seen, now);) {
            }
            release.Wait();
            --inside;
        }
        res.ContentText = "served";
    });
    std::vector<std::future<Answer>> flood;
    for (int i = 0; i < 8; ++i)
        flood.push_back(std::async(std::launch::async, [this] {
            return httptest::ExchangeFrom(port, "127.0.0.2", "GET /flood HTTP/1.1\r\n\r\n");
        }));
    WaitUntil([&] { return inside.load() == 2; });
    EXPECT_EQ(httptest::ExchangeFrom(port, "127.0.0.3", "GET /user HTTP/1.1\r\n\r\n").body, "served");
    release.Open();
    for (auto& f : flood) EXPECT_EQ(f.get().body, "served");
    EXPECT_EQ(most.load(), 2);
}

// While a flood holds every regular worker, a quiet address's one request runs at once on a reserved
// worker; the flood's waiting requests never take one.
TEST_F(HttpServerTest, AQuietAddressRunsOnAReservedWorkerWhileAFloodHoldsTheOthers) {
    server.Workers = 2;
    server.ReservedWorkers = 1;
    StartHolding();
    std::vector<std::future<Answer>> flood;
    for (int i = 0; i < 4; ++i) flood.push_back(HoldFrom("127.0.0.2"));
    WaitUntil([&] { return held.load() == 2; });
    EXPECT_EQ(httptest::ExchangeFrom(port, "127.0.0.3", "GET /user HTTP/1.1\r\n\r\n").body, "doc:/user");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(held.load(), 2) << "the flood's third request took the reserved worker";
    release.Open();
    for (auto& f : flood) EXPECT_EQ(f.get().body, "doc:/hold");
}

// Waiting requests are taken by address in turn, not by arrival; past its share of waiting requests an
// address alone is answered 503.
TEST_F(HttpServerTest, WaitingRequestsAreTakenByAddressInTurn) {
    server.Workers = 1;
    server.ReservedWorkers = 0;  // the order of the regular turns alone
    server.WaitingPerAddress = 3;
    Gate entered, release;
    std::mutex m;
    std::vector<std::string> order;
    Start([&](http::RequestInfo& req, http::ResponseInfo& res) {
        if (req.Document == "/hold") {
            entered.Open();
            release.Wait();
        } else {
            std::lock_guard l(m);
            order.push_back(req.RemoteIP);
        }
        res.ContentText = "served";
    });
    auto hold = std::async(std::launch::async,
                           [this] { return httptest::ExchangeFrom(port, "127.0.0.9", "GET /hold HTTP/1.1\r\n\r\n"); });
    entered.Wait();
    std::vector<std::future<Answer>> waiting;
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        std::vector<std::future<Answer>> four;
        for (int i = 0; i < 4; ++i)
            four.push_back(std::async(std::launch::async, [this, from] {
                return httptest::ExchangeFrom(port, from, "GET /q HTTP/1.1\r\n\r\n");
            }));
        const auto ready = [](std::future<Answer>& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        WaitUntil([&] { return std::any_of(four.begin(), four.end(), ready); });
        int busy = 0;
        for (auto& f : four) {
            if (ready(f)) {
                ExpectBusy(f.get(), from);
                ++busy;
            } else {
                waiting.push_back(std::move(f));
            }
        }
        EXPECT_EQ(busy, 1) << from;
    }
    release.Open();
    EXPECT_EQ(hold.get().status, 200);
    for (auto& f : waiting) EXPECT_EQ(f.get().status, 200);
    const std::vector<std::string> turns = {"127.0.0.2", "127.0.0.3", "127.0.0.2",
                                            "127.0.0.3", "127.0.0.2", "127.0.0.3"};
    std::lock_guard l(m);
    EXPECT_EQ(order, turns);
}

// A queue filled by busy addresses still takes a quiet address's request: the address with the most
// waiting gives up its newest.
TEST_F(HttpServerTest, AFullQueueMakesRoomForAQuietAddress) {
    server.Workers = 1;
    server.ReservedWorkers = 0;  // the order of the regular turns alone
    server.QueueLimit = 4;
    server.WaitingPerAddress = 4;
    Gate entered, release;
    Start([&](http::RequestInfo& req, http::ResponseInfo& res) {
        if (req.Document == "/hold") {
            entered.Open();
            release.Wait();
        }
        res.ContentText = "served";
    });
    auto hold = std::async(std::launch::async,
                           [this] { return httptest::ExchangeFrom(port, "127.0.0.9", "GET /hold HTTP/1.1\r\n\r\n"); });
    entered.Wait();
    // Five from one address: four fill the queue, the fifth is answered 503 once they wait.
    std::vector<std::future<Answer>> busy;
    for (int i = 0; i < 5; ++i)
        busy.push_back(std::async(std::launch::async, [this] {
            return httptest::ExchangeFrom(port, "127.0.0.2", "GET /q HTTP/1.1\r\n\r\n");
        }));
    const auto ready = [](std::future<Answer>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    WaitUntil([&] { return std::any_of(busy.begin(), busy.end(), ready); });
    auto quiet = std::async(std::launch::async,
                            [this] { return httptest::ExchangeFrom(port, "127.0.0.3", "GET /q HTTP/1.1\r\n\r\n"); });
    WaitUntil([&] { return std::count_if(busy.begin(), busy.end(), ready) == 2; });
    release.Open();
    EXPECT_EQ(hold.get().status, 200);
    EXPECT_EQ(quiet.get().status, 200);
    std::map<int, int> statuses;
    for (auto& f : busy) ++statuses[f.get().status];
    EXPECT_EQ(statuses, (std::map<int, int>{{200, 3}, {503, 2}}));
}

// A full table makes room by closing the connection that has spent longest sending its head, so
// half-sent heads never keep out whole requests; a table of whole requests closes the newcomer.
TEST_F(HttpServerTest, AFullTableClosesTheLongestSendingHeadFirst) {
    server.MaxConnections = 3;
    server.HeadTimeout = std::chrono::minutes(5);
    server.RequestTimeout = std::chrono::minutes(5);
    StartHolding();
    std::vector<std::future<Answer>> holds;
    holds.push_back(HoldFrom("127.0.0.2"));
    WaitUntil([&] { return held.load() == 1; });
    const int older = httptest::ConnectFrom(port, "127.0.0.3");
    const int newer = httptest::ConnectFrom(port, "127.0.0.4");
    ASSERT_GE(older, 0);
    ASSERT_GE(newer, 0);
    ASSERT_TRUE(httptest::SendAll(older, "GET /idle HTTP/1.1\r\nUser-Ag"));
    ASSERT_TRUE(httptest::SendAll(newer, "GET /i"));

    EXPECT_EQ(httptest::ExchangeFrom(port, "127.0.0.9", "GET /user HTTP/1.1\r\n\r\n").body, "doc:/user");
    EXPECT_EQ(WaitForEnd(older), Ending::ClosedUnanswered);
    char c;
    EXPECT_EQ(::recv(newer, &c, 1, MSG_DONTWAIT), -1) << "the newer head is still open";

    holds.push_back(HoldFrom("127.0.0.2"));
    WaitUntil([&] { return held.load() == 2; });
    holds.push_back(HoldFrom("127.0.0.5"));
    WaitUntil([&] { return held.load() == 3; });
    EXPECT_EQ(WaitForEnd(newer), Ending::ClosedUnanswered) << "made room for a whole request";
    EXPECT_FALSE(httptest::ExchangeFrom(port, "127.0.0.9", "GET /user HTTP/1.1\r\n\r\n").answered)
        << "no head left to close";
    release.Open();
    for (auto& h : holds) EXPECT_EQ(h.get().body, "doc:/hold");
    ::close(older);
    ::close(newer);
}

// At its cap an address gives up the connection that has sent nothing for longest to its newcomer, as a
// lab behind one address needs (browsers open connections ahead of need); a connection that is sending
// its head or being answered never yields.
TEST_F(HttpServerTest, AtItsCapAnAddressGivesUpItsLongestIdleConnection) {
    server.MaxConnectionsPerAddress = 3;
    server.HeadTimeout = std::chrono::minutes(5);
    server.RequestTimeout = std::chrono::minutes(5);
    StartHolding();
    auto first = HoldFrom("127.0.0.2");
    WaitUntil([&] { return held.load() == 1; });
    const int sending = httptest::ConnectFrom(port, "127.0.0.2");
    const int idle = httptest::ConnectFrom(port, "127.0.0.2");
    ASSERT_GE(sending, 0);
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(httptest::SendAll(sending, "GET /h HTTP/1.1\r\nUser-Ag"));
    // Once another address is answered, the server has read what came before.
    ASSERT_EQ(httptest::ExchangeFrom(port, "127.0.0.9", "GET /other HTTP/1.1\r\n\r\n").body, "doc:/other");

    auto second = HoldFrom("127.0.0.2");
    EXPECT_EQ(WaitForEnd(idle), Ending::ClosedUnanswered) << "the idle one made room";
    WaitUntil([&] { return held.load() == 2; });
    EXPECT_EQ(held.load(), 2);

    // Nothing idle is left: a newcomer is closed, and the connections at work are kept.
    EXPECT_FALSE(httptest::ExchangeFrom(port, "127.0.0.2", "GET /more HTTP/1.1\r\n\r\n").answered);
    char c;
    EXPECT_EQ(::recv(sending, &c, 1, MSG_DONTWAIT), -1) << "the head being sent is still open";
    release.Open();
    EXPECT_EQ(first.get().body, "doc:/hold");
    EXPECT_EQ(second.get().body, "doc:/hold");
    ::close(sending);
    ::close(idle);
}

// An answer cut at the write deadline ends in a reset, with or without a length: a client reading to the
// end of the connection never takes a cut page for a whole one.
TEST_F(HttpServerTest, AnAnswerCutAtTheWriteDeadlineEndsInAReset) {
    server.WriteTimeout = std::chrono::milliseconds(300);
    Start([](http::RequestInfo&, http::ResponseInfo& res) {
        WritePage(res, 2 * http::ResponseInfo::PieceSize);
        // The rest in one go, more than the connection's buffers take.
        res.ContentText += std::string(32 * 1024 * 1024, 'r');
    });
    for (const char* version : {"1.0", "1.1"}) {
        const int fd = httptest::Connect(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::SendAll(fd, std::string("GET /page HTTP/") + version + "\r\nHost: x\r\n\r\n"));
        // Nothing is read until the server has ended the connection.
        pollfd end{fd, POLLRDHUP, 0};
        EXPECT_EQ(::poll(&end, 1, 20000), 1) << version;
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
        }
        EXPECT_EQ(n, -1) << version << ": ended cleanly";
        EXPECT_EQ(errno, ECONNRESET) << version;
        ::close(fd);
    }
}

// A client that shuts its sending side after a whole request still gets its answer, and nothing else.
TEST_F(HttpServerTest, AClientThatShutsItsSendingSideIsAnswered) {
    server.Workers = 1;
    struct Hold {
        Gate entered, release;
    } holds[2];
    std::atomic<int> next{0};
    Start([&](http::RequestInfo& req, http::ResponseInfo& res) {
        if (req.Document == "/hold") {
            Hold& h = holds[next++];
            h.entered.Open();
            h.release.Wait();
        }
        res.ContentText = "doc:" + req.Document;
    });
    int round = 0;
    for (const char* version : {"1.0", "1.1"}) {
        // The request waits for its turn behind another, so its client's end of stream is there first.
        Hold& h = holds[round++];
        auto hold = std::async(std::launch::async, [this] { return httptest::Request(port, "GET", "/hold"); });
        h.entered.Wait();
        const int fd = httptest::Connect(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::SendAll(fd, std::string("GET /half HTTP/") + version + "\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
        h.release.Open();
        const Answer a = httptest::Parse(httptest::ReadAll(fd));
        ::close(fd);
        EXPECT_EQ(a.statusLine, "HTTP/1.1 200 OK") << version << ": the answer alone";
        EXPECT_EQ(a.body, "doc:/half") << version;
        EXPECT_EQ(hold.get().status, 200);
    }
}

// Pages named by their document, of `size` bytes each, made in pieces; which of them have been made
// whole.
struct Pages {
    explicit Pages(size_t size) : size(size) {}
    void operator()(http::RequestInfo& req, http::ResponseInfo& res) {
        WritePage(res, size);
        std::lock_guard l(lock);
        made.insert(req.Document);
    }
    bool Made(const std::string& document) {
        std::lock_guard l(lock);
        return made.count(document) > 0;
    }
    size_t size;
    std::mutex lock;
    std::set<std::string> made;
};

Answer ReadAnswer(int fd) {
    Answer a = httptest::Parse(httptest::ReadAll(fd));
    ::close(fd);
    return a;
}

// Whether the server resets the connection within 30 s while the client reads nothing.
bool ResetWithin30s(int fd) {
    pollfd end{fd, POLLRDHUP, 0};
    if (::poll(&end, 1, 30000) != 1) return false;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
    }
    return n < 0 && errno == ECONNRESET;
}

// Progress is a byte taken, as the kernel's outgoing queue shows: a reader that takes bytes slowly
// behind megabytes of kernel buffers (grown while it read fast) is never cut, though no write of the
// server completes for many deadlines; once it takes none, it is cut.
TEST_F(HttpServerTest, AReaderTakingBytesSlowlyIsNotCutAndOneThatStopsIs) {
    server.WriteTimeout = std::chrono::milliseconds(1500);
    Pages pages(64 * 1024 * 1024);
    Start(std::ref(pages));
    const int fd = httptest::ConnectFrom(port, "127.0.0.1");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(httptest::SendAll(fd, "GET /page HTTP/1.1\r\nHost: x\r\n\r\n"));
    char buf[16 * 1024];
    size_t got = 0;
    while (got < 8 * 1024 * 1024) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "after " << got << " bytes: " << std::strerror(errno);
        got += static_cast<size_t>(n);
    }
    // Some 400 KB a second for 6 s, four deadlines.
    const auto slowUntil = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < slowUntil) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "cut while reading slowly, after " << got << " bytes: " << std::strerror(errno);
        got += static_cast<size_t>(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    EXPECT_TRUE(ResetWithin30s(fd)) << "a reader that stopped was not cut";
    ::close(fd);
}

// The worker is free once the page is made, whatever its client has taken: another request runs on
// the only worker while the first client has not read a byte, and that client then gets its page whole.
TEST_F(HttpServerTest, ASlowReadersWorkerIsFreeOnceItsPageIsMade) {
    server.Workers = 1;
    server.ReservedWorkers = 0;
    Pages pages(16 * 1024 * 1024);
    Start(std::ref(pages));
    const int slow = httptest::ConnectFrom(port, "127.0.0.1", 16 * 1024);
    ASSERT_GE(slow, 0);
    ASSERT_TRUE(httptest::SendAll(slow, "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(WaitUntil([&] { return pages.Made("/slow"); })) << "the page waits for its client";
    const Answer other = httptest::ExchangeFrom(port, "127.0.0.2", "GET /other HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(other.body, ExpectedPage(pages.size));
    const Answer a = ReadAnswer(slow);
    EXPECT_FALSE(a.cutOff);
    EXPECT_TRUE(a.body == ExpectedPage(pages.size));
}

// The spools of one address hold at most its share, those of all at most the total: a page past either
// waits for its client on its worker, and still goes out whole. Pages of 20 MB, shares of 24 MiB, a
// total of 50 MiB: the kernels take up to some 3 MB of a page whatever the client's window, so one page
// fits a share and two do not, and the fourth page passes the total.
TEST_F(HttpServerTest, SpoolsStayWithinTheTotalAndTheAddressShare) {
    server.SpoolBudget = 50 * 1024 * 1024;
    server.SpoolBudgetPerAddress = 24 * 1024 * 1024;
    Pages pages(20 * 1000 * 1000);
    Start(std::ref(pages));
    std::map<std::string, int> clients;
    auto ask = [&](const char* from, const std::string& document) {
        const int fd = httptest::ConnectFrom(port, from, 16 * 1024);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::SendAll(fd, "GET " + document + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        clients[document] = fd;
    };
    ask("127.0.0.3", "/a1");
    ASSERT_TRUE(WaitUntil([&] { return pages.Made("/a1"); }));
    ask("127.0.0.3", "/a2");
    ask("127.0.0.4", "/b1");
    ASSERT_TRUE(WaitUntil([&] { return pages.Made("/b1"); }));
    ask("127.0.0.5", "/c1");
    // A page still being made and one held at the budget look alike for a while; only the second stays so.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(pages.Made("/a2")) << "past the address's share";
    EXPECT_FALSE(pages.Made("/c1")) << "past the total";
    for (const auto& [document, fd] : clients) {
        const Answer a = ReadAnswer(fd);
        EXPECT_FALSE(a.cutOff) << document;
        EXPECT_TRUE(a.body == ExpectedPage(pages.size)) << document;
    }
}

// The reserved workers go only to an address with nothing running, waiting or going out: an address
// whose earlier answer its client still takes waits for a regular worker, while a quiet one is served.
TEST_F(HttpServerTest, AnAddressWithAnAnswerGoingOutGetsNoReservedWorker) {
    server.Workers = 1;
    server.ReservedWorkers = 1;
    std::atomic<bool> againRan{false};
    Start([&](http::RequestInfo& req, http::ResponseInfo& res) {
        if (req.Document == "/hold") {
            ++held;
            release.Wait();
        }
        if (req.Document == "/again") againRan = true;
        // A page made whole before it goes out, larger than the kernels take at once.
        res.ContentText = req.Document == "/tail" ? std::string(16 * 1024 * 1024, 't') : "doc:" + req.Document;
        ++served;
    });
    auto holding = HoldFrom("127.0.0.9");
    ASSERT_TRUE(WaitUntil([&] { return held.load() == 1; }));
    const int tail = httptest::ConnectFrom(port, "127.0.0.6", 16 * 1024);
    ASSERT_GE(tail, 0);
    ASSERT_TRUE(httptest::SendAll(tail, "GET /tail HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return served.load() == 1; }));
    auto again = std::async(std::launch::async,
                            [&] { return httptest::ExchangeFrom(port, "127.0.0.6", "GET /again HTTP/1.1\r\n\r\n"); });
    EXPECT_EQ(httptest::ExchangeFrom(port, "127.0.0.7", "GET /quiet HTTP/1.1\r\n\r\n").body, "doc:/quiet");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(againRan.load()) << "ran on the reserved worker while its page still went out";
    release.Open();
    EXPECT_EQ(again.get().body, "doc:/again");
    EXPECT_EQ(holding.get().body, "doc:/hold");
    ::close(tail);
}

// A spool is a file without a name: a server ended by SIGKILL while a slow client's page waits in it
// leaves nothing in the temporary folder, also where its file system has no files without a name.
TEST_F(HttpServerTest, ACrashLeavesNoSpoolFile) {
    for (const bool unnamed : {true, false}) {
        const TmpDir tmp(VELMOR_BINARY_DIR);
        const UnnamedFiles offered(unnamed);
        int ports[2];
        ASSERT_EQ(::pipe(ports), 0);
        const pid_t child = StartChild([&] {
            Pages pages(32 * 1024 * 1024);
            Start(std::ref(pages));
            if (::write(ports[1], &port, sizeof port) != sizeof port) return 1;
            ::pause();
            return 0;
        });
        ::close(ports[1]);
        uint16_t childPort = 0;
        ASSERT_EQ(::read(ports[0], &childPort, sizeof childPort), static_cast<ssize_t>(sizeof childPort));
        ::close(ports[0]);
        const int fd = httptest::ConnectFrom(childPort, "127.0.0.1", 16 * 1024);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::SendAll(fd, "GET /page HTTP/1.1\r\nHost: x\r\n\r\n"));
        // The spool shows among the child's open files, as a removed file of the temporary folder.
        const std::string fds = "/proc/" + std::to_string(child) + "/fd";
        const bool spooled = WaitUntil([&] {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
                const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
                if (target.rfind(tmp.path() + "/", 0) == 0) return true;
            }
            return false;
        });
        EXPECT_TRUE(spooled) << unnamed;
        ::kill(child, SIGKILL);
        EXPECT_EQ(WaitChild(child), -1);
        ::close(fd);
        EXPECT_TRUE(WaitUntil([&] { return Names(tmp.path()).empty(); })) << unnamed;
    }
}

}  // namespace
