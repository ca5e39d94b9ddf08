#include "platform/http/HttpServer.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/http/RequestItems.h"
#include "platform/http/RequestReader.h"
#include "platform/os/Os.h"

namespace http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

// Descriptors kept free of connections for the database, the log, the settings file and the like.
constexpr rlim_t ReservedDescriptors = 128;
// The first bytes of every body are not charged to the budget: a connection holds as much for its read
// buffer anyway, and a form then never meets the budget, whoever has filled it.
constexpr uint64_t FreeBodyBytes = 4 * 1024;
// How long a request's turn waits for a closed client's reset after the probe (see ClientGone).
constexpr int ProbeMilliseconds = 100;

std::string_view Sv(beast::string_view s) { return {s.data(), s.size()}; }

RequestInfo MakeRequestInfo(RequestReader::Request& req, std::string remoteIP) {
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

[[noreturn]] void RaiseSystemError(const error_code& ec) {
    os::SetLastError(ec.value());
    throw Exception(os::SysErrorMessage(ec.value()));
}

constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace

const NameValues& FrameHeaders() {
    static const NameValues headers = {{"X-Frame-Options", "DENY"}, {"Content-Security-Policy", "frame-ancestors 'none'"}};
    return headers;
}

struct TIdHTTPServer::Listener {
    struct Session;

    // What one client address holds and asks for.
    struct Client {
        size_t connections = 0;
        uint64_t bodyBytes = 0;
        size_t running = 0;
        std::deque<std::shared_ptr<Session>> waiting;
        bool inTurns = false;
    };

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
    size_t runningPerAddress = 1;
    size_t waitingPerAddress = 1;
    uint64_t bodyBudget = 0;
    uint64_t bodyBudgetPerAddress = 0;
    uint64_t minBodyRate = 0;
    std::chrono::milliseconds bodyRateGrace{0};
    std::chrono::milliseconds headTimeout{0};
    std::chrono::milliseconds requestTimeout{0};
    std::chrono::milliseconds writeTimeout{0};

    // I/O thread only.
    bool stopping = false;
    std::list<Session*> reading;  // sessions read from with no request running: not yet arrived, or refused
    std::list<Session*> heads;    // sessions whose head has not all arrived, the longest sending first
    std::array<char, 16 * 1024> sink;  // where refused connections' bytes are read to

    std::mutex lock;
    std::condition_variable ended;
    // Guarded by lock.
    std::map<asio::ip::address, Client> clients;
    std::deque<asio::ip::address> turns;  // addresses with a request waiting and room to run it, in turn
    size_t open = 0;
    size_t waiting = 0;
    size_t idleWorkers = 0;
    uint64_t bodies = 0;  // body bytes charged

    void Open(uint16_t port, const TIdHTTPServer& settings);
    void Accept();
    void Admit(tcp::socket socket);
    void Ended(const asio::ip::address& address);
    bool ChargeBody(const asio::ip::address& address, uint64_t bytes);
    void ReleaseBody(const asio::ip::address& address, uint64_t bytes);
    void Enqueue(std::shared_ptr<Session> session);
    void Offer(const asio::ip::address& address, Client& client);
    void Dispatch();
    void Turn(std::shared_ptr<Session> session);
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
    Clock::time_point bodyStarted;
    std::optional<RequestReader> reader{std::in_place};
    uint64_t bodyCharged = 0;
    std::string answer;
    std::list<Session*>::iterator readingAt, headAt;
    bool isReading = false;
    bool inHeads = false;
    // Set on the worker, read on the I/O thread after the hand-over.
    bool headOnly = false;
    bool chunked = false;
    bool started = false;  // the head has gone out
    bool aborted = false;  // the answer broke off after it started: the client must not take it as whole
    Clock::time_point writeDeadline;

    void Start() {
        BeginReading();
        headAt = owner.heads.insert(owner.heads.end(), this);
        inHeads = true;
        stream.expires_at(accepted + std::min(owner.headTimeout, owner.requestTimeout));
        Read();
    }

    // Connections read without a request running are closed when the server is switched off.
    void BeginReading() {
        if (isReading) return;
        readingAt = owner.reading.insert(owner.reading.end(), this);
        isReading = true;
    }

    void EndReading() {
        LeaveHeads();
        if (!isReading) return;
        owner.reading.erase(readingAt);
        isReading = false;
    }

    void LeaveHeads() {
        if (!inHeads) return;
        owner.heads.erase(headAt);
        inHeads = false;
    }

    // On the I/O thread, when the connection table is full: this connection, still sending its head, makes
    // room for one that may bring a whole request.
    void Evict() {
        LeaveHeads();
        error_code ignored;
        stream.socket().close(ignored);
    }

    void ReleaseBody() {
        if (bodyCharged == 0) return;
        owner.ReleaseBody(address, bodyCharged);
        bodyCharged = 0;
    }

    void Read() {
        stream.async_read_some(reader->Room(), [self = shared_from_this()](error_code ec, size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(error_code ec, size_t n) {
        if (ec || owner.stopping) return EndReading();
        const bool hadHead = reader->GetState() != RequestReader::State::Head;
        const RequestReader::State state = reader->Commit(n);
        if (state == RequestReader::State::Failed) return EndReading();
        if (!ChargeArrivedBody()) return Refuse();
        if (!hadHead && state != RequestReader::State::Head) {
            LeaveHeads();
            bodyStarted = Clock::now();
            if (reader->ExpectsContinue()) {
                asio::async_write(stream, asio::buffer(Continue), [self = shared_from_this()](error_code ec, size_t) {
                    if (ec || self->owner.stopping) return self->EndReading();
                    self->ReadBody();
                });
                return;
            }
        }
        if (state == RequestReader::State::Done) return OnRequest();
        if (state == RequestReader::State::Head) return Read();
        ReadBody();
    }

    // The body must keep arriving at the least rate once its first seconds are over, and all of the
    // request within the request deadline.
    void ReadBody() {
        Clock::time_point deadline = accepted + owner.requestTimeout;
        if (owner.minBodyRate > 0) {
            const auto earned = std::chrono::milliseconds(reader->BodyBytes() * 1000 / owner.minBodyRate);
            deadline = std::min(deadline, bodyStarted + owner.bodyRateGrace + earned);
        }
        stream.expires_at(deadline);
        Read();
    }

    // Body bytes are charged as they arrive, never at the length the head announces.
    bool ChargeArrivedBody() {
        const uint64_t received = reader->BodyBytes();
        const uint64_t due = received > FreeBodyBytes ? received - FreeBodyBytes : 0;
        if (due <= bodyCharged) return true;
        if (!owner.ChargeBody(address, due - bodyCharged)) return false;
        bodyCharged = due;
        return true;
    }

    void OnRequest() {
        EndReading();
        stream.expires_never();
        owner.Enqueue(shared_from_this());
    }

    // On the I/O thread: the server cannot take this request now. The client is told at once; what it
    // still sends is read and dropped, so that closing does not reset the connection before it reads.
    void Refuse() {
        BeginReading();
        LeaveHeads();
        reader.reset();
        ReleaseBody();
        ResponseInfo busy;
        busy.ResponseNo = 503;
        busy.CustomHeaders = FrameHeaders();
        answer = FormatResponse(busy, true);
        stream.expires_at(accepted + owner.requestTimeout);
        asio::async_write(stream, asio::buffer(answer), [self = shared_from_this()](error_code ec, size_t) {
            if (ec || self->owner.stopping) return self->EndReading();
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            self->Drain();
        });
    }

    void Drain() {
        stream.async_read_some(asio::buffer(owner.sink), [self = shared_from_this()](error_code ec, size_t) {
            if (ec || self->owner.stopping) return self->EndReading();
            self->Drain();
        });
    }

    // On a worker, when the request's turn has come: whether its client has hung up meanwhile. An end of
    // stream may be a client that only shut its sending side and waits for the answer: a closed socket
    // answers any byte with a reset, and an HTTP/1.1 client takes an interim "100 Continue" at any time.
    // An HTTP/1.0 client can be told nothing before its answer, so it is served.
    bool ClientGone() {
        const int fd = stream.socket().native_handle();
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) return false;
        if (n < 0) return true;
        if (reader->Get().version() < 11) return false;
        if (::send(fd, Continue.data(), Continue.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
            static_cast<ssize_t>(Continue.size()))
            return true;
        pollfd reset{fd, 0, 0};  // only an error or a hang-up wakes it
        return ::poll(&reset, 1, ProbeMilliseconds) > 0;
    }

    // On a worker.
    void Run() {
        try {
            RequestReader::Request& req = reader->Get();
            headOnly = req.method() == bhttp::verb::head;
            // An HTTP/1.0 client knows no chunks: its large answers end where the connection closes.
            chunked = req.version() >= 11;
            RequestInfo request = [&] {
                RequestInfo info = MakeRequestInfo(req, address.to_string());
                reader.reset();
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
        reader.reset();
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

    // Until the last byte of an answer is taken, any close resets the connection: a client reading to the
    // end of the connection then sees the cut, whatever the framing (an HTTP/1.0 answer has none).
    void CutOnClose(bool cut) {
        error_code ignored;
        stream.socket().set_option(asio::socket_base::linger(cut, 0), ignored);
    }

    void SendAndWait(const std::string& bytes) {
        std::promise<error_code> written;
        asio::post(stream.get_executor(), [this, &bytes, &written] {
            CutOnClose(true);
            stream.expires_at(writeDeadline);
            asio::async_write(stream, asio::buffer(bytes),
                              [&written](error_code ec, size_t) { written.set_value(ec); });
        });
        if (const error_code ec = written.get_future().get()) throw ConnectionLost(ec.message());
    }

    void Write() {
        CutOnClose(true);
        if (aborted || answer.empty()) return;
        stream.expires_at(writeDeadline);
        asio::async_write(stream, asio::buffer(answer), [self = shared_from_this()](error_code ec, size_t) {
            if (ec) return;
            self->CutOnClose(false);
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        });
    }
};

bool TIdHTTPServer::Listener::ChargeBody(const asio::ip::address& address, uint64_t bytes) {
    std::lock_guard lk(lock);
    Client& client = clients.at(address);
    if (bytes > bodyBudget - bodies || bytes > bodyBudgetPerAddress - std::min(bodyBudgetPerAddress, client.bodyBytes))
        return false;
    bodies += bytes;
    client.bodyBytes += bytes;
    return true;
}

void TIdHTTPServer::Listener::ReleaseBody(const asio::ip::address& address, uint64_t bytes) {
    std::lock_guard lk(lock);
    bodies -= bytes;
    clients.at(address).bodyBytes -= bytes;
}

// On the I/O thread: a whole request waits for its turn, unless its address already has as many waiting
// as it may. When the queue is full, the address with the most waiting gives up its newest, so a few
// busy addresses together can never fill the queue against a quiet one.
void TIdHTTPServer::Listener::Enqueue(std::shared_ptr<Session> session) {
    std::shared_ptr<Session> refused;
    {
        std::lock_guard lk(lock);
        Client& client = clients.at(session->address);
        if (client.waiting.size() < waitingPerAddress && waiting >= queueLimit) {
            Client* busiest = &client;
            for (auto& [address, other] : clients)
                if (other.waiting.size() > busiest->waiting.size()) busiest = &other;
            if (busiest->waiting.size() > client.waiting.size() + 1) {
                refused = std::move(busiest->waiting.back());
                busiest->waiting.pop_back();
                --waiting;
            }
        }
        if (client.waiting.size() < waitingPerAddress && waiting < queueLimit) {
            const asio::ip::address& address = session->address;
            client.waiting.push_back(std::move(session));
            ++waiting;
            Offer(address, client);
            Dispatch();
        }
    }
    if (refused) refused->Refuse();
    if (session) session->Refuse();
}

// Under lock: an address with a request waiting and fewer than its share running takes its place at the
// end of the turns.
void TIdHTTPServer::Listener::Offer(const asio::ip::address& address, Client& client) {
    if (client.inTurns || client.waiting.empty() || client.running >= runningPerAddress) return;
    turns.push_back(address);
    client.inTurns = true;
}

// Under lock: free workers take the next request of each address in turn, so a busy address costs the
// others one request's turn, never their place.
void TIdHTTPServer::Listener::Dispatch() {
    while (idleWorkers > 0 && !turns.empty()) {
        const asio::ip::address address = turns.front();
        turns.pop_front();
        Client& client = clients.at(address);
        client.inTurns = false;
        std::shared_ptr<Session> session = std::move(client.waiting.front());
        client.waiting.pop_front();
        --waiting;
        ++client.running;
        --idleWorkers;
        Offer(address, client);
        asio::post(*workers, [this, session = std::move(session)]() mutable { Turn(std::move(session)); });
    }
}

// On a worker: one request's turn, unless its client has gone.
void TIdHTTPServer::Listener::Turn(std::shared_ptr<Session> session) {
    if (!session->ClientGone()) session->Run();
    {
        std::lock_guard lk(lock);
        Client& client = clients.at(session->address);
        --client.running;
        ++idleWorkers;
        Offer(session->address, client);
        Dispatch();
    }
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
    runningPerAddress = std::max<size_t>(settings.RunningPerAddress, 1);
    waitingPerAddress = std::max<size_t>(settings.WaitingPerAddress, 1);
    bodyBudget = settings.BodyBudget;
    bodyBudgetPerAddress = settings.BodyBudgetPerAddress;
    minBodyRate = settings.MinBodyRate;
    bodyRateGrace = settings.BodyRateGrace;
    headTimeout = settings.HeadTimeout;
    requestTimeout = settings.RequestTimeout;
    writeTimeout = settings.WriteTimeout;
    idleWorkers = std::max<size_t>(settings.Workers, 1);
    workers.emplace(idleWorkers);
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

// On the I/O thread.
void TIdHTTPServer::Listener::Admit(tcp::socket socket) {
    error_code ec;
    asio::ip::address address = socket.remote_endpoint(ec).address();
    if (ec) return;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    {
        std::lock_guard lk(lock);
        Client& client = clients[address];
        // A full table makes room by closing the connection that has spent longest sending its head, so
        // half-sent heads never keep out whole requests.
        const bool full = open >= overallCap;
        if (client.connections >= perAddressCap || (full && heads.empty())) {
            if (client.connections == 0) clients.erase(address);
            return;  // the socket closes here, unanswered
        }
        if (full) heads.front()->Evict();
        ++client.connections;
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
        if (auto it = clients.find(address); it != clients.end() && --it->second.connections == 0) clients.erase(it);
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
    std::vector<std::shared_ptr<Session>> dropped;
    {
        std::lock_guard lk(lock);
        for (auto& [address, client] : clients) {
            std::move(client.waiting.begin(), client.waiting.end(), std::back_inserter(dropped));
            client.waiting.clear();
            client.inTurns = false;
        }
        turns.clear();
        waiting = 0;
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
