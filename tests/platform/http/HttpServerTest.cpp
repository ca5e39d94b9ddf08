#include "platform/http/HttpServer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "platform/Exception.h"
#include "platform/http/HttpTestClient.h"
#include "platform/http/RequestItems.h"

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

    http::NameValues params;
    http::DecodeParams("R_code=12&&is_rashod=True&flag&R_CODE=99&BS_comment=%E0+%22b%22", params);
    const http::NameValues expected = {
        {"R_code", "12"}, {"is_rashod", "True"}, {"flag", ""}, {"R_CODE", "99"}, {"BS_comment", "а \"b\""}};
    EXPECT_EQ(params, expected);

    http::RequestInfo req;
    req.Params = params;
    EXPECT_EQ(req.Param("r_code"), "12");  // any letter case, the first pair wins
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
    const std::string mib(1024 * 1024, 'z');
    const Answer fits = httptest::Exchange(
        port, "POST /fits HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(mib.size()) + "\r\n\r\n" + mib);
    EXPECT_EQ(fits.body, "doc:/fits");
    ASSERT_EQ(Last().Params.size(), 1u);
    EXPECT_EQ(Last().Params[0].first.size(), mib.size());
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
    const int idle1 = httptest::ConnectFrom(port, "127.0.0.1");
    const int idle2 = httptest::ConnectFrom(port, "127.0.0.1");
    ASSERT_GE(idle1, 0);
    ASSERT_GE(idle2, 0);
    auto requestFrom = [this](const char* address) {
        const int fd = httptest::ConnectFrom(port, address);
        if (fd < 0) return Ending::ClosedUnanswered;
        httptest::SendAll(fd, "GET /x HTTP/1.1\r\n\r\n");
        const Ending e = WaitForEnd(fd);
        ::close(fd);
        return e;
    };
    EXPECT_EQ(requestFrom("127.0.0.1"), Ending::ClosedUnanswered) << "third from one address";
    EXPECT_EQ(requestFrom("127.0.0.2"), Ending::Answered) << "another address";
    const int idle3 = httptest::ConnectFrom(port, "127.0.0.3");
    ASSERT_GE(idle3, 0);
    EXPECT_EQ(requestFrom("127.0.0.4"), Ending::ClosedUnanswered) << "fourth in all";
    EXPECT_EQ(served.load(), 1);

    // A slot freed by a client that leaves is taken by the next one from that address.
    ::close(idle1);
    Ending next = Ending::ClosedUnanswered;
    for (int attempt = 0; attempt < 200 && next != Ending::Answered; ++attempt) {
        next = requestFrom("127.0.0.1");
        if (next != Ending::Answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(next, Ending::Answered);
    ::close(idle2);
    ::close(idle3);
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

}  // namespace
