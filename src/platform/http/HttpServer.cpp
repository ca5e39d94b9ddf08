#include "platform/http/HttpServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Exception.h"
#include "platform/http/RequestItems.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"

namespace http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

constexpr uint32_t HeaderLimit = 8 * 1024;
constexpr uint64_t BodyLimit = 1024 * 1024;
constexpr auto IoTimeout = std::chrono::seconds(30);

// Blocking reads and writes on a non-blocking socket that end at a deadline. While the request is being
// read, making stopFd readable (the server going off) ends the read as well.
class DeadlineStream {
public:
    DeadlineStream(tcp::socket& socket, int stopFd) : socket_(socket), stopFd_(stopFd) {}

    void ExpiresAfter(Clock::duration d) { deadline_ = Clock::now() + d; }
    // The request has arrived: from here on it runs to its end whatever the server does.
    void IgnoreStop() { stopFd_ = -1; }

    template <class MutableBuffers>
    size_t read_some(const MutableBuffers& buffers, error_code& ec) {
        for (;;) {
            const size_t n = socket_.read_some(buffers, ec);
            if (ec != asio::error::would_block) return n;
            if (!Wait(POLLIN, ec)) return 0;
        }
    }
    template <class MutableBuffers>
    size_t read_some(const MutableBuffers& buffers) {
        error_code ec;
        const size_t n = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }
    template <class ConstBuffers>
    size_t write_some(const ConstBuffers& buffers, error_code& ec) {
        for (;;) {
            const size_t n = socket_.write_some(buffers, ec);
            if (ec != asio::error::would_block) return n;
            if (!Wait(POLLOUT, ec)) return 0;
        }
    }
    template <class ConstBuffers>
    size_t write_some(const ConstBuffers& buffers) {
        error_code ec;
        const size_t n = write_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

private:
    bool Wait(short events, error_code& ec) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) {
                ec = asio::error::timed_out;
                return false;
            }
            pollfd fds[2] = {{socket_.native_handle(), events, 0}, {stopFd_, POLLIN, 0}};
            const int r = ::poll(fds, stopFd_ >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
            if (r < 0 && errno != EINTR) {
                ec.assign(errno, boost::system::system_category());
                return false;
            }
            if (r > 0 && stopFd_ >= 0 && (fds[1].revents & POLLIN)) {
                ec = asio::error::operation_aborted;
                return false;
            }
            if (r > 0) return true;
        }
    }

    tcp::socket& socket_;
    int stopFd_;
    Clock::time_point deadline_ = Clock::now() + IoTimeout;
};

std::string_view Sv(beast::string_view s) { return {s.data(), s.size()}; }

std::string PeerAddress(const tcp::socket& socket) {
    error_code ec;
    asio::ip::address a = socket.remote_endpoint(ec).address();
    if (ec) return {};
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

RequestInfo MakeRequestInfo(const bhttp::request<bhttp::string_body>& req, const tcp::socket& socket) {
    RequestInfo info;
    info.Command = std::string(Sv(req.method_string()));
    const std::string_view target = Sv(req.target());
    info.RawHTTPCommand = info.Command + " " + std::string(target) + " HTTP/" + std::to_string(req.version() / 10) +
                          "." + std::to_string(req.version() % 10);
    const size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    // An absolute target (as a proxy sends it) names the path after the authority.
    if (const size_t scheme = path.find("://"); scheme != std::string_view::npos && path.front() != '/') {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
    }
    info.Document = UrlDecode(path, false);
    for (const auto& field : req) info.Headers.emplace_back(Sv(field.name_string()), Sv(field.value()));
    if (IsFormContentType(info.Header("Content-Type"))) DecodeParams(req.body(), info.Params);
    DecodeParams(query, info.Params);
    if (auto it = req.find(bhttp::field::authorization); it != req.end()) {
        const std::string_view value = Sv(it->value());
        DecodeBasic(value.substr(std::min(value.find(' '), value.size())), info.AuthUsername, info.AuthPassword);
    }
    info.RemoteIP = PeerAddress(socket);
    return info;
}

// The message of the exception being handled; empty for one that is no std::exception.
std::string ExceptionMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

bool IsServedMethod(std::string_view method) { return method == "GET" || method == "POST" || method == "HEAD"; }

// Only the Basic scheme is understood; any other scheme ends the connection unanswered.
bool IsAcceptedAuthorization(const bhttp::request<bhttp::string_body>& req) {
    auto it = req.find(bhttp::field::authorization);
    if (it == req.end()) return true;
    const std::string_view value = Sv(it->value());
    return text::LowerCase(value.substr(0, value.find(' '))) == "basic";
}

void Serve(tcp::socket& socket, int stopFd, const CommandEvent& event) {
    DeadlineStream stream(socket, stopFd);
    beast::flat_buffer buffer;
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(HeaderLimit);
    parser.body_limit(BodyLimit);
    error_code ec;
    bhttp::read_header(stream, buffer, parser, ec);
    if (ec) return;
    const auto& head = parser.get();
    if (!IsServedMethod(Sv(head.method_string())) || !IsAcceptedAuthorization(head)) return;
    if (!parser.is_done() && text::LowerCase(Sv(head[bhttp::field::expect])) == "100-continue") {
        asio::write(stream, asio::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")), ec);
        if (ec) return;
    }
    bhttp::read(stream, buffer, parser, ec);
    if (ec) return;
    stream.IgnoreStop();

    const auto& req = parser.get();
    RequestInfo request = MakeRequestInfo(req, socket);
    ResponseInfo response;
    try {
        if (event) event(request, response);
    } catch (...) {
        response.ResponseNo = 500;
        response.ContentText = ExceptionMessage();
        response.Location.clear();
        response.AuthRealm.clear();
    }
    const std::string answer = FormatResponse(response, request.Command != "HEAD");
    stream.ExpiresAfter(IoTimeout);
    asio::write(stream, asio::buffer(answer), ec);
    if (!ec) socket.shutdown(tcp::socket::shutdown_send, ec);
}

[[noreturn]] void RaiseSystemError(const error_code& ec) {
    os::SetLastError(ec.value());
    throw Exception(os::SysErrorMessage(ec.value()));
}

}  // namespace

struct TIdHTTPServer::Listener {
    struct Worker {
        std::thread thread;
        bool done = false;
    };

    asio::io_context ioc;  // hosts the sockets; every operation on them is synchronous
    tcp::acceptor acceptor{ioc};
    int stopFd = -1;
    uint16_t localPort = 0;
    size_t maxConnections = 1;
    CommandEvent event;
    std::thread thread;

    std::mutex lock;
    std::condition_variable freed;
    std::list<Worker> workers;  // guarded by lock
    bool stopping = false;      // guarded by lock

    ~Listener() {
        if (stopFd >= 0) ::close(stopFd);
    }

    void Open(uint16_t port) {
        error_code ec;
        // One socket for IPv6 and IPv4 where the system has IPv6; IPv4 alone otherwise.
        acceptor.open(tcp::v6(), ec);
        if (!ec) {
            acceptor.set_option(asio::ip::v6_only(false), ec);
            acceptor.set_option(asio::socket_base::reuse_address(true), ec);
            acceptor.bind(tcp::endpoint(tcp::v6(), port), ec);
            if (ec && ec != asio::error::address_in_use && ec != asio::error::access_denied) {
                error_code ignored;
                acceptor.close(ignored);
            }
        }
        if (!acceptor.is_open()) {
            ec.clear();
            acceptor.open(tcp::v4(), ec);
            if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
            if (!ec) acceptor.bind(tcp::endpoint(tcp::v4(), port), ec);
        }
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec) acceptor.non_blocking(true, ec);
        if (!ec) localPort = acceptor.local_endpoint(ec).port();
        if (ec) RaiseSystemError(ec);
        stopFd = ::eventfd(0, EFD_CLOEXEC);
        if (stopFd < 0) RaiseSystemError(error_code(errno, boost::system::system_category()));
    }

    void ReapFinished() {
        for (auto it = workers.begin(); it != workers.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            it->thread.join();
            it = workers.erase(it);
        }
    }

    // Waits for a free thread; false once the server goes off.
    bool WaitForSlot() {
        std::unique_lock lk(lock);
        for (;;) {
            ReapFinished();
            if (stopping) return false;
            if (workers.size() < maxConnections) return true;
            freed.wait(lk);
        }
    }

    void Start(tcp::socket socket) {
        std::lock_guard lk(lock);
        auto worker = workers.emplace(workers.end());
        try {
            worker->thread = std::thread([this, worker, s = std::move(socket)]() mutable {
                try {
                    Serve(s, stopFd, event);
                } catch (...) {
                    // Out of memory while reading or answering: this connection is dropped, the server goes on.
                }
                error_code ignored;
                s.close(ignored);
                {
                    std::lock_guard done(lock);
                    worker->done = true;
                }
                freed.notify_all();
            });
        } catch (const std::system_error&) {
            // No thread to be had: the connection is dropped, the server goes on.
            workers.erase(worker);
        }
    }

    void AcceptLoop() {
        while (WaitForSlot()) {
            pollfd fds[2] = {{acceptor.native_handle(), POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) return;
            tcp::socket socket(ioc);
            error_code ec;
            acceptor.accept(socket, ec);
            if (!ec) socket.non_blocking(true, ec);
            if (!ec) {
                Start(std::move(socket));
            } else if (ec != asio::error::would_block && ec != asio::error::connection_aborted) {
                // Out of descriptors or buffers: give running connections a moment to end.
                pollfd stop{stopFd, POLLIN, 0};
                ::poll(&stop, 1, 100);
            }
        }
    }

    void Stop(const std::function<void()>& whileWaiting) {
        {
            std::lock_guard lk(lock);
            stopping = true;
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopFd, &one, sizeof one);
        freed.notify_all();
        thread.join();
        error_code ignored;
        acceptor.close(ignored);
        if (whileWaiting) {
            auto allDone = [this] {
                return std::all_of(workers.begin(), workers.end(), [](const Worker& w) { return w.done; });
            };
            std::unique_lock lk(lock);
            while (!allDone()) {
                lk.unlock();
                whileWaiting();
                lk.lock();
                freed.wait_for(lk, std::chrono::milliseconds(10), allDone);
            }
        }
        std::list<Worker> rest;
        {
            std::lock_guard lk(lock);
            rest.swap(workers);
        }
        for (Worker& w : rest) w.thread.join();
    }
};

void TIdHTTPServer::TBindings::Clear() { port_.reset(); }

void TIdHTTPServer::TBindings::Add(int32_t port) {
    if (port < 0 || port > 65535) {
        os::SetLastError(EINVAL);
        throw Exception(os::SysErrorMessage(EINVAL));
    }
    port_ = static_cast<uint16_t>(port);
}

TIdHTTPServer::TIdHTTPServer() = default;

TIdHTTPServer::~TIdHTTPServer() { SetActive(false); }

bool TIdHTTPServer::Active() const { return listener_ != nullptr; }

uint16_t TIdHTTPServer::LocalPort() const {
    return listener_ ? listener_->localPort : 0;
}

void TIdHTTPServer::SetActive(bool active) {
    if (active == Active()) return;
    if (!active) {
        // Off from here on, also for whatever the wait hook runs meanwhile.
        const std::unique_ptr<Listener> listener = std::move(listener_);
        listener->Stop(OnWaitForConnections);
        return;
    }
    auto listener = std::make_unique<Listener>();
    listener->Open(Bindings.Port().value_or(DefaultPort));
    listener->maxConnections = std::max<size_t>(MaxConnections, 1);
    listener->event = OnCommandGet;
    Listener* l = listener.get();
    listener->thread = std::thread([l] { l->AcceptLoop(); });
    listener_ = std::move(listener);
}

}  // namespace http
