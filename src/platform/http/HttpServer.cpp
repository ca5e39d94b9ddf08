#include "platform/http/HttpServer.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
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

// The head, its chunk extensions and trailers together.
constexpr uint32_t HeaderLimit = 8 * 1024;
constexpr uint64_t BodyLimit = 1024 * 1024;
// The parser takes body bytes as they come, so what waits unparsed is at most a head, a chunk's line or
// the trailers, all within the header limit; the rest is room for one read.
constexpr size_t ReadBufferLimit = HeaderLimit + 16 * 1024;
// Descriptors kept free of connections for the database, the log, the settings file and the like.
constexpr rlim_t ReservedDescriptors = 128;

std::string_view Sv(beast::string_view s) { return {s.data(), s.size()}; }

RequestInfo MakeRequestInfo(bhttp::request<bhttp::string_body>& req, std::string remoteIP) {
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
    if (IsFormContentType(info.Header("Content-Type"))) info.FormText = std::move(req.body());
    info.QueryText = query;
    if (auto it = req.find(bhttp::field::authorization); it != req.end()) {
        const std::string_view value = Sv(it->value());
        DecodeBasic(value.substr(std::min(value.find(' '), value.size())), info.AuthUsername, info.AuthPassword);
    }
    info.RemoteIP = std::move(remoteIP);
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

// Bytes of the header fields as they were sent ("Name: value" and the line end).
size_t FieldBytes(const bhttp::request<bhttp::string_body>& req) {
    size_t n = 0;
    for (const auto& field : req) n += field.name_string().size() + field.value().size() + 4;
    return n;
}

[[noreturn]] void RaiseSystemError(const error_code& ec) {
    os::SetLastError(ec.value());
    throw Exception(os::SysErrorMessage(ec.value()));
}

}  // namespace

struct TIdHTTPServer::Listener {
    struct Session;

    asio::io_context ioc{1};
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning = asio::make_work_guard(ioc);
    tcp::acceptor acceptor{ioc};
    asio::steady_timer retry{ioc};
    std::thread ioThread;
    std::optional<asio::thread_pool> workers;
    uint16_t localPort = 0;
    CommandEvent event;
    size_t perAddressCap = 1;
    size_t overallCap = 1;
    size_t queueLimit = 1;
    uint64_t bodyBudget = 0;
    std::chrono::milliseconds headTimeout{0};
    std::chrono::milliseconds requestTimeout{0};
    std::chrono::milliseconds writeTimeout{0};

    // I/O thread only.
    bool stopping = false;
    std::list<Session*> reading;  // sessions read from with no request running: not yet arrived, or refused

    std::mutex lock;
    std::condition_variable ended;
    std::map<asio::ip::address, size_t> perAddress;  // guarded by lock
    size_t open = 0;                                 // guarded by lock
    std::deque<std::shared_ptr<Session>> queue;      // guarded by lock: complete requests not yet started
    uint64_t bodies = 0;                             // guarded by lock: body bytes reserved

    void Open(uint16_t port, const TIdHTTPServer& settings);
    void Accept();
    void Admit(tcp::socket socket);
    void Ended(const asio::ip::address& address);
    bool ReserveBody(uint64_t bytes);
    void ReleaseBody(uint64_t bytes);
    void Enqueue(std::shared_ptr<Session> session);
    void RunNext();
    void BeginStop();
    void Stop(const std::function<void()>& whileWaiting);
};

// One connection from acceptance to close. Reading runs on the I/O thread; the event runs on a worker,
// which hands any piece of a large answer to the I/O thread and waits until it is written; the rest of
// the answer is written on the I/O thread again. The last reference is always let go on the I/O thread.
struct TIdHTTPServer::Listener::Session final : std::enable_shared_from_this<Session>, ResponseInfo::Output {
    Session(Listener& owner, tcp::socket socket, asio::ip::address address)
        : owner(owner), stream(std::move(socket)), address(std::move(address)), accepted(Clock::now()) {}
    ~Session() {
        ReleaseBody();
        owner.Ended(address);
    }

    Listener& owner;
    beast::tcp_stream stream;
    asio::ip::address address;
    Clock::time_point accepted;
    beast::flat_buffer buffer{ReadBufferLimit};
    bhttp::request_parser<bhttp::string_body> parser;
    std::function<void(uint64_t, beast::string_view, error_code&)> onChunkHeader;
    size_t headerBytes = 0;  // the head, chunk extensions and trailers so far
    size_t headFieldBytes = 0;
    uint64_t bodyReserved = 0;
    std::string answer;
    std::list<Session*>::iterator readingAt;
    bool isReading = false;
    // Set on the worker, read on the I/O thread after the hand-over.
    bool headOnly = false;
    bool chunked = false;
    bool started = false;  // the head has gone out
    bool aborted = false;  // the answer broke off after it started: the client must not take it as whole
    Clock::time_point writeDeadline;

    void Start() {
        BeginReading();
        parser.header_limit(HeaderLimit);
        parser.body_limit(BodyLimit);
        onChunkHeader = [this](uint64_t, beast::string_view extensions, error_code& ec) {
            headerBytes += extensions.size();
            if (headerBytes > HeaderLimit) ec = bhttp::error::header_limit;
        };
        parser.on_chunk_header(onChunkHeader);
        stream.expires_at(accepted + std::min(owner.headTimeout, owner.requestTimeout));
        bhttp::async_read_header(stream, buffer, parser,
                                 [self = shared_from_this()](error_code ec, size_t n) { self->OnHead(ec, n); });
    }

    // Connections read without a request running are closed when the server is switched off.
    void BeginReading() {
        if (isReading) return;
        readingAt = owner.reading.insert(owner.reading.end(), this);
        isReading = true;
    }

    void EndReading() {
        if (!isReading) return;
        owner.reading.erase(readingAt);
        isReading = false;
    }

    void ReleaseBody() {
        if (bodyReserved == 0) return;
        owner.ReleaseBody(bodyReserved);
        bodyReserved = 0;
    }

    void OnHead(error_code ec, size_t headBytes) {
        if (ec || owner.stopping) return EndReading();
        const auto& head = parser.get();
        if (!IsServedMethod(Sv(head.method_string())) || !IsAcceptedAuthorization(head)) return EndReading();
        headerBytes = headBytes;
        headFieldBytes = FieldBytes(head);
        if (!parser.is_done()) {
            const uint64_t body = parser.chunked() ? BodyLimit : parser.content_length().value_or(BodyLimit);
            if (!owner.ReserveBody(body)) return Refuse();
            bodyReserved = body;
        }
        if (!parser.is_done() && text::LowerCase(Sv(head[bhttp::field::expect])) == "100-continue") {
            static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(stream, asio::buffer(Continue), [self = shared_from_this()](error_code ec, size_t) {
                if (ec || self->owner.stopping) return self->EndReading();
                self->ReadBody();
            });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        stream.expires_at(accepted + owner.requestTimeout);
        bhttp::async_read(stream, buffer, parser,
                          [self = shared_from_this()](error_code ec, size_t) { self->OnRequest(ec); });
    }

    void OnRequest(error_code ec) {
        EndReading();
        if (ec || owner.stopping) return;
        // Trailers count against the header limit like the head.
        if (headerBytes + FieldBytes(parser.get()) - headFieldBytes > HeaderLimit) return;
        stream.expires_never();
        owner.Enqueue(shared_from_this());
    }

    // On the I/O thread: the server cannot take this request now. The client is told at once; what it
    // still sends is read and dropped, so that closing does not reset the connection before it reads.
    void Refuse() {
        BeginReading();
        ResponseInfo busy;
        busy.ResponseNo = 503;
        answer = FormatResponse(busy, true);
        stream.expires_at(accepted + owner.requestTimeout);
        asio::async_write(stream, asio::buffer(answer), [self = shared_from_this()](error_code ec, size_t) {
            if (ec || self->owner.stopping) return self->EndReading();
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            self->buffer.clear();
            self->Drain();
        });
    }

    void Drain() {
        stream.async_read_some(buffer.prepare(buffer.max_size()), [self = shared_from_this()](error_code ec, size_t) {
            if (ec || self->owner.stopping) return self->EndReading();
            self->Drain();
        });
    }

    // On a worker, when the request's turn has come: whether its client has hung up meanwhile (a
    // client that shut its sending side counts as gone, as it usually has closed altogether).
    bool ClientGone() {
        char c;
        const ssize_t n = ::recv(stream.socket().native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    // On a worker.
    void Run() {
        try {
            headOnly = parser.get().method() == bhttp::verb::head;
            // An HTTP/1.0 client knows no chunks: its large answers end where the connection closes.
            chunked = parser.get().version() >= 11;
            RequestInfo request = [this] {
                RequestInfo info = MakeRequestInfo(parser.get(), address.to_string());
                parser.release();
                return info;
            }();
            ResponseInfo response;
            response.Connection = this;
            try {
                if (owner.event) owner.event(request, response);
                if (started) Finish(response);
            } catch (...) {
                if (started) throw;
                response.ResponseNo = 500;
                response.ContentText = ExceptionMessage();
                response.Location.clear();
                response.AuthRealm.clear();
            }
            if (!started) {
                answer = FormatResponse(response, !headOnly);
                writeDeadline = Clock::now() + owner.writeTimeout;
            }
        } catch (...) {
            // A page broken off midway, a client gone, or out of memory: this connection is dropped,
            // the server goes on.
            answer.clear();
            aborted = started;
        }
        ReleaseBody();
    }

    bool Started() const override { return started; }

    // On a worker: one piece of a large answer, the head before the first.
    void Send(ResponseInfo& response) override {
        std::string framed;
        if (!started) {
            started = true;
            writeDeadline = Clock::now() + owner.writeTimeout;
            framed = FormatStreamedHead(response, chunked);
        }
        Frame(framed, response.ContentText);
        response.ContentText.clear();
        SendAndWait(framed);
    }

    // The end of a large answer, written with the rest on the I/O thread.
    void Finish(ResponseInfo& response) {
        Frame(answer, response.ContentText);
        if (chunked && !headOnly) answer += "0\r\n\r\n";
    }

    void Frame(std::string& out, const std::string& text) const {
        if (headOnly || text.empty()) return;
        if (!chunked) {
            out += text;
            return;
        }
        char size[20];
        out.append(size, static_cast<size_t>(std::snprintf(size, sizeof size, "%zx\r\n", text.size())));
        out.append(text).append("\r\n");
    }

    void SendAndWait(const std::string& bytes) {
        std::promise<error_code> written;
        asio::post(stream.get_executor(), [this, &bytes, &written] {
            stream.expires_at(writeDeadline);
            asio::async_write(stream, asio::buffer(bytes),
                              [&written](error_code ec, size_t) { written.set_value(ec); });
        });
        if (const error_code ec = written.get_future().get()) throw ConnectionLost(ec.message());
    }

    void Write() {
        if (aborted) {
            // A reset, not a close: a client reading to the end of the connection sees the cut.
            error_code ignored;
            stream.socket().set_option(asio::socket_base::linger(true, 0), ignored);
            return;
        }
        if (answer.empty()) return;
        stream.expires_at(writeDeadline);
        asio::async_write(stream, asio::buffer(answer), [self = shared_from_this()](error_code ec, size_t) {
            if (!ec) self->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        });
    }
};

bool TIdHTTPServer::Listener::ReserveBody(uint64_t bytes) {
    std::lock_guard lk(lock);
    if (bytes > bodyBudget - bodies) return false;
    bodies += bytes;
    return true;
}

void TIdHTTPServer::Listener::ReleaseBody(uint64_t bytes) {
    std::lock_guard lk(lock);
    bodies -= bytes;
}

// On the I/O thread.
void TIdHTTPServer::Listener::Enqueue(std::shared_ptr<Session> session) {
    {
        std::lock_guard lk(lock);
        if (queue.size() < queueLimit) {
            queue.push_back(std::move(session));
            session = nullptr;
        }
    }
    if (session) return session->Refuse();
    asio::post(*workers, [this] { RunNext(); });
}

// On a worker: the oldest waiting request, unless switching off has dropped it or its client has gone.
void TIdHTTPServer::Listener::RunNext() {
    std::shared_ptr<Session> session;
    {
        std::lock_guard lk(lock);
        if (queue.empty()) return;
        session = std::move(queue.front());
        queue.pop_front();
    }
    if (!session->ClientGone()) session->Run();
    Session& s = *session;
    asio::post(s.stream.get_executor(), [session = std::move(session)] { session->Write(); });
}

void TIdHTTPServer::Listener::Open(uint16_t port, const TIdHTTPServer& settings) {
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
    if (!ec) localPort = acceptor.local_endpoint(ec).port();
    if (ec) RaiseSystemError(ec);

    event = settings.OnCommandGet;
    perAddressCap = std::max<size_t>(settings.MaxConnectionsPerAddress, 1);
    overallCap = std::max<size_t>(settings.MaxConnections, 1);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        overallCap = std::min<size_t>(overallCap, files.rlim_cur > 2 * ReservedDescriptors
                                                      ? files.rlim_cur - ReservedDescriptors
                                                      : files.rlim_cur / 2);
    queueLimit = std::max<size_t>(settings.QueueLimit, 1);
    bodyBudget = settings.BodyBudget;
    headTimeout = settings.HeadTimeout;
    requestTimeout = settings.RequestTimeout;
    writeTimeout = settings.WriteTimeout;
    workers.emplace(std::max<size_t>(settings.Workers, 1));
    Accept();
    ioThread = std::thread([this] {
        for (;;) {
            try {
                ioc.run();
                return;
            } catch (...) {
                // Out of memory in a completion: that connection is lost, the server goes on.
            }
        }
    });
}

void TIdHTTPServer::Listener::Accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (stopping || ec == asio::error::operation_aborted) return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
            // Out of descriptors or buffers: give running connections a moment to end.
            retry.expires_after(std::chrono::milliseconds(100));
            retry.async_wait([this](error_code ec) {
                if (!ec && !stopping) Accept();
            });
            return;
        }
        if (!ec) Admit(std::move(socket));
        Accept();
    });
}

void TIdHTTPServer::Listener::Admit(tcp::socket socket) {
    error_code ec;
    asio::ip::address address = socket.remote_endpoint(ec).address();
    if (ec) return;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    {
        std::lock_guard lk(lock);
        size_t& fromThere = perAddress[address];
        if (open >= overallCap || fromThere >= perAddressCap) {
            if (fromThere == 0) perAddress.erase(address);
            return;  // the socket closes here, unanswered
        }
        ++fromThere;
        ++open;
    }
    std::shared_ptr<Session> session;
    try {
        session = std::make_shared<Session>(*this, std::move(socket), address);
    } catch (...) {
        Ended(address);
        return;
    }
    session->Start();
}

void TIdHTTPServer::Listener::Ended(const asio::ip::address& address) {
    {
        std::lock_guard lk(lock);
        if (auto it = perAddress.find(address); it != perAddress.end() && --it->second == 0) perAddress.erase(it);
        --open;
    }
    ended.notify_all();
}

// On the I/O thread: no new connections, and none whose request has not arrived or not started yet.
void TIdHTTPServer::Listener::BeginStop() {
    stopping = true;
    error_code ignored;
    acceptor.close(ignored);
    retry.cancel();
    for (Session* s : reading) s->stream.socket().close(ignored);
    std::deque<std::shared_ptr<Session>> waiting;
    {
        std::lock_guard lk(lock);
        waiting.swap(queue);
    }
}

void TIdHTTPServer::Listener::Stop(const std::function<void()>& whileWaiting) {
    std::promise<void> begun;
    asio::post(ioc, [this, &begun] {
        BeginStop();
        begun.set_value();
    });
    begun.get_future().wait();
    {
        std::unique_lock lk(lock);
        while (open > 0) {
            if (whileWaiting) {
                lk.unlock();
                whileWaiting();
                lk.lock();
                ended.wait_for(lk, std::chrono::milliseconds(10));
            } else {
                ended.wait(lk);
            }
        }
    }
    keepRunning.reset();
    ioc.stop();
    ioThread.join();
    workers->join();
}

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
    listener->Open(Bindings.Port().value_or(DefaultPort), *this);
    listener_ = std::move(listener);
}

}  // namespace http
