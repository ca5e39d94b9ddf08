#include "platform/http/HttpServer.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/http/ClientTable.h"
#include "platform/http/RequestItems.h"
#include "platform/http/RequestReader.h"
#include "platform/http/Spool.h"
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
// How every answer begins, whatever its status: sent ahead as the probe of WatchHangUp.
constexpr std::string_view AnswerStart = "HTTP/1.1 ";

// The server's own answer when it cannot take a request now, in the pages' language and code page.
ResponseInfo Busy() {
    ResponseInfo busy;
    busy.ResponseNo = 503;
    busy.ContentType = "text/html; charset=windows-1251";
    busy.ContentLanguage = "ru";
    busy.ContentText = "<html>Сервер занят. Повторите запрос через несколько секунд.</html>";
    busy.CustomHeaders = FrameHeaders();
    busy.CustomHeaders.emplace_back("Retry-After", "5");
    return busy;
}

// When a transfer that began at `start` has fallen behind `rate` bytes a second, once its grace is over.
Clock::time_point BehindRate(Clock::time_point start, std::chrono::milliseconds grace, uint64_t bytes, uint64_t rate) {
    if (rate == 0) return Clock::time_point::max();
    return start + grace + std::chrono::milliseconds(bytes * 1000 / rate);
}

}  // namespace

const NameValues& FrameHeaders() {
    static const NameValues headers = {{"X-Frame-Options", "DENY"}, {"Content-Security-Policy", "frame-ancestors 'none'"}};
    return headers;
}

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
    uint64_t minBodyRate = 0;
    std::chrono::milliseconds bodyRateGrace{0};
    std::chrono::milliseconds headTimeout{0};
    std::chrono::milliseconds requestTimeout{0};
    std::chrono::milliseconds writeTimeout{0};
    std::chrono::milliseconds writeCheck{0};

    // I/O thread only.
    bool stopping = false;
    std::list<Session*> reading;  // sessions read from with no request running: not yet arrived, or refused
    std::array<char, 16 * 1024> sink;  // where refused connections' bytes are read to
    std::vector<char> fileBuffer = std::vector<char>(256 * 1024);  // what is sent from a spool's file

    std::mutex lock;
    std::condition_variable ended;
    std::optional<ClientTable<Session>> table;  // guarded by lock

    void Open(uint16_t port, const TIdHTTPServer& settings);
    void Accept();
    void Admit(tcp::socket socket);
    void Ended(Session& session);
    bool ChargeBody(Session& session, uint64_t bytes);
    void ReleaseBody(Session& session, uint64_t bytes);
    bool ChargeSpool(Session& session, uint64_t bytes);
    void ReleaseSpool(Session& session, uint64_t bytes);
    void WentOut(Session& session);
    void Enqueue(std::shared_ptr<Session> session);
    void Dispatch();
    void Turn(std::shared_ptr<Session> session);
    void BeginStop();
    void Stop(const std::function<void()>& whileWaiting);
};

// One connection from acceptance to close. Reading runs on the I/O thread; the event runs on a worker,
// which puts the pieces of a large answer into the answer's spool; the I/O thread sends from the spool as
// it fills and writes every other answer. The last reference is always let go on the I/O thread.
struct TIdHTTPServer::Listener::Session final : std::enable_shared_from_this<Session>, ResponseInfo::Output {
    Session(Listener& owner, tcp::socket socket, asio::ip::address address)
        : owner(owner), stream(std::move(socket)), address(std::move(address)), accepted(Clock::now()) {}
    ~Session() {
        spool.reset();
        ReleaseBody();
        owner.Ended(*this);
    }

    Listener& owner;
    beast::tcp_stream stream;
    asio::ip::address address;
    ClientTable<Session>::Place place;  // guarded by the owner's lock
    Clock::time_point accepted;
    Clock::time_point bodyStarted;
    std::optional<RequestReader> reader{std::in_place};
    uint64_t bodyCharged = 0;
    std::string answer;
    std::list<Session*>::iterator readingAt;
    bool isReading = false;
    bool sentSome = false;
    // I/O thread only: the answer's first bytes sent ahead as the probe, and whether its writing began.
    size_t probed = 0;
    bool answering = false;
    // Set on the worker, read on the I/O thread after the hand-over.
    bool headOnly = false;
    bool chunked = false;
    bool started = false;  // the head has gone out
    bool aborted = false;  // the answer broke off after it started: the client must not take it as whole
    std::optional<Spool> spool;  // made on the worker with the head, then taken from on the I/O thread
    // I/O thread only: what the client has taken of the answer, as the kernel's outgoing queue shows.
    asio::steady_timer watch{stream.get_executor()};
    bool watching = false;
    uint64_t written = 0;
    uint64_t taken = 0;
    Clock::time_point lastTaken;
    size_t skipping = 0;

    void Start() {
        BeginReading();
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
        if (!isReading) return;
        owner.reading.erase(readingAt);
        isReading = false;
    }

    // No longer one to close to make room: it has a request, or is being answered.
    void Engaged() {
        std::lock_guard lk(owner.lock);
        owner.table->Busy(*this);
    }

    // On the I/O thread: this connection makes room for a newcomer.
    void Yield() {
        error_code ignored;
        stream.socket().close(ignored);
    }

    void ReleaseBody() {
        if (bodyCharged == 0) return;
        owner.ReleaseBody(*this, bodyCharged);
        bodyCharged = 0;
    }

    void Read() {
        stream.async_read_some(reader->Room(), [self = shared_from_this()](error_code ec, size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(error_code ec, size_t n) {
        if (ec || owner.stopping) return EndReading();
        const bool hadHead = reader->GetState() != RequestReader::State::Head;
        if (!hadHead && !sentSome && n > 0) {
            sentSome = true;
            std::lock_guard lk(owner.lock);
            owner.table->Sending(*this);
        }
        const RequestReader::State state = reader->Commit(n);
        if (state == RequestReader::State::Failed) return EndReading();
        if (!ChargeArrivedBody()) return Refuse();
        if (!hadHead && state != RequestReader::State::Head) {
            Engaged();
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
        stream.expires_at(std::min(accepted + owner.requestTimeout,
                                   BehindRate(bodyStarted, owner.bodyRateGrace, reader->BodyBytes(), owner.minBodyRate)));
        Read();
    }

    // Body bytes are charged as they arrive, never at the length the head announces.
    bool ChargeArrivedBody() {
        const uint64_t received = reader->BodyBytes();
        const uint64_t due = received > FreeBodyBytes ? received - FreeBodyBytes : 0;
        if (due <= bodyCharged) return true;
        if (!owner.ChargeBody(*this, due - bodyCharged)) return false;
        bodyCharged = due;
        return true;
    }

    void OnRequest() {
        EndReading();
        stream.expires_never();
        WatchHangUp();
        owner.Enqueue(shared_from_this());
    }

    // On the I/O thread, while the request waits: an end of stream is a client that has hung up, or one
    // that has only shut its sending side and waits for its answer. Any byte sent to a closed socket is
    // answered by a reset, so the answer's first bytes, the same for every answer, go out at once; the
    // request's turn then finds the reset (ClientGone), and a waiting client takes them as what they are.
    // The end may have come with the request itself, so it is looked for before waiting for it.
    void WatchHangUp() {
        if (answering || owner.stopping) return;
        const int fd = stream.socket().native_handle();
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) {
            const ssize_t sent = ::send(fd, AnswerStart.data(), AnswerStart.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            probed = sent > 0 ? static_cast<size_t>(sent) : 0;
            written += probed;
            return;
        }
        if (n > 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;  // more bytes, or reset
        stream.socket().async_wait(tcp::socket::wait_read, [weak = weak_from_this()](error_code ec) {
            if (const std::shared_ptr<Session> self = weak.lock(); self && !ec) self->WatchHangUp();
        });
    }

    // On the I/O thread: the server cannot take this request now. The client is told at once; what it
    // still sends is read and dropped, so that closing does not reset the connection before it reads.
    void Refuse() {
        Engaged();
        BeginReading();
        reader.reset();
        ReleaseBody();
        answer = FormatResponse(Busy(), true);
        WriteAnswer(answer, [self = shared_from_this()](error_code ec) {
            self->StopWatching();
            if (ec || self->owner.stopping) return self->EndReading();
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            self->stream.expires_at(self->accepted + self->owner.requestTimeout);
            self->Drain();
        });
    }

    void Drain() {
        stream.async_read_some(asio::buffer(owner.sink), [self = shared_from_this()](error_code ec, size_t) {
            if (ec || self->owner.stopping) return self->EndReading();
            self->Drain();
        });
    }

    // On a worker, when the request's turn has come: whether its client has hung up meanwhile (the probe
    // of WatchHangUp was answered by a reset).
    bool ClientGone() {
        pollfd gone{stream.socket().native_handle(), 0, 0};  // only an error or a hang-up wakes it
        return ::poll(&gone, 1, 0) > 0;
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
            if (!started) answer = FormatResponse(response, !headOnly);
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
            framed = FormatStreamedHead(response, chunked);
            OpenSpool();
        }
        Frame(framed, response.ContentText);
        response.ContentText.clear();
        Spooled(std::move(framed));
    }

    // On a worker: the end of a large answer. The worker is free from here on; the I/O thread sends the
    // rest of the spool at the client's pace.
    void Finish(ResponseInfo& response) {
        std::string rest;
        Frame(rest, response.ContentText);
        if (chunked && !headOnly) rest += "0\r\n\r\n";
        Spooled(std::move(rest));
        spool->Close();
    }

    void OpenSpool() {
        {
            std::lock_guard lk(owner.lock);
            owner.table->GoingOut(*this);
        }
        spool.emplace(Spool::Budget{[this](uint64_t n) { return owner.ChargeSpool(*this, n); },
                                    [this](uint64_t n) { owner.ReleaseSpool(*this, n); }},
                      [this] { asio::post(stream.get_executor(), [self = shared_from_this()] { self->Pump(); }); });
    }

    void Spooled(std::string bytes) {
        if (!spool->Add(std::move(bytes))) throw ConnectionLost("The client has stopped taking the answer");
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

    // On the I/O thread: bytes of the answer, the first ones left out where the probe has sent them. The
    // client may take as long as it likes while it keeps taking them; one that takes nothing for the
    // write deadline is cut off.
    void WriteAnswer(std::string_view bytes, std::function<void(error_code)> done) {
        if (!answering) {
            answering = true;
            bytes.remove_prefix(std::min(probed, bytes.size()));
        }
        WriteOn(bytes, std::move(done));
    }

    void WriteOn(std::string_view bytes, std::function<void(error_code)> done) {
        if (bytes.empty()) return done({});
        Watch();
        stream.expires_never();
        stream.async_write_some(asio::buffer(bytes.data(), bytes.size()),
                                [self = shared_from_this(), bytes, done = std::move(done)](error_code ec, size_t n) mutable {
                                    if (ec) return done(ec);
                                    self->written += n;
                                    self->WriteOn(bytes.substr(n), std::move(done));
                                });
    }

    // On the I/O thread, after the worker is done: a large answer goes on from its spool; the others are
    // written whole.
    void Write() {
        if (aborted) {
            CutOnClose(true);
            if (spool) spool->Fail();
            error_code ignored;
            stream.socket().close(ignored);
            return;
        }
        // Its spool may have gone out already: only sending from it tells when the cut is over.
        if (started) return;
        CutOnClose(true);
        if (answer.empty()) return;
        WriteAnswer(answer, [self = shared_from_this()](error_code ec) {
            if (!ec) self->WentOut();
        });
    }

    // All of the answer is with the kernel: what is left of it goes out after the connection is let go.
    void WentOut() {
        error_code ignored;
        CutOnClose(false);
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        StopWatching();
        owner.WentOut(*this);
    }

    // On the I/O thread: sends from the front of the spool, until it is empty; the worker's next bytes
    // call it again.
    void Pump() {
        Spool::Front front;
        for (;;) {
            front = spool->Take();
            if (front.Empty()) {
                if (spool->Done()) WentOut();
                return;
            }
            if (!answering) {
                answering = true;
                skipping = probed;
                CutOnClose(true);
            }
            if (skipping == 0) break;
            const size_t n = std::min(skipping, front.memory.empty() ? front.length : front.memory.size());
            skipping -= n;
            spool->Taken(n);
        }
        Watch();
        if (!front.memory.empty()) {
            stream.expires_never();
            stream.async_write_some(asio::buffer(front.memory.data(), front.memory.size()),
                                    [self = shared_from_this()](error_code ec, size_t n) { self->Sent(ec, n); });
            return;
        }
        stream.socket().async_wait(tcp::socket::wait_write, [self = shared_from_this(), front](error_code ec) {
            if (ec) return self->Sent(ec, 0);
            self->SendFromFile(front);
        });
    }

    // On the I/O thread, once the socket takes bytes: a piece of the file, read into the thread's buffer
    // and sent without waiting; what the socket does not take now is read again next time. Copied, not
    // lent to the socket as sendfile would: the file is emptied and written again once taken.
    void SendFromFile(const Spool::Front& front) {
        std::vector<char>& buffer = owner.fileBuffer;
        const ssize_t got = ::pread(front.file, buffer.data(), std::min(buffer.size(), front.length), front.offset);
        if (got <= 0) return Sent(error_code(got < 0 ? errno : EIO, boost::system::system_category()), 0);
        const ssize_t n = ::send(stream.socket().native_handle(), buffer.data(), static_cast<size_t>(got),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Pump();
        Sent(n < 0 ? error_code(errno, boost::system::system_category()) : error_code(), n < 0 ? 0 : static_cast<size_t>(n));
    }

    void Sent(error_code ec, size_t n) {
        if (ec) {
            spool->Fail();
            return;
        }
        written += n;
        spool->Taken(n);
        Pump();
    }

    // From the first byte of an answer: a client that takes none of what the kernel holds for it for
    // the write deadline is cut off, however large the buffers between are.
    void Watch() {
        if (watching) return;
        watching = true;
        lastTaken = Clock::now();
        Tick();
    }

    void StopWatching() {
        watching = false;
        watch.cancel();
    }

    void Tick() {
        watch.expires_after(owner.writeCheck);
        watch.async_wait([weak = weak_from_this()](error_code ec) {
            if (const std::shared_ptr<Session> self = weak.lock(); self && !ec && self->watching) self->Check();
        });
    }

    void Check() {
        int queued = 0;
        if (::ioctl(stream.socket().native_handle(), SIOCOUTQ, &queued) != 0) queued = 0;
        const uint64_t held = static_cast<uint64_t>(std::max(queued, 0));
        const uint64_t now = written - std::min(written, held);
        if (now != taken || held == 0) {
            taken = now;
            lastTaken = Clock::now();
        } else if (Clock::now() - lastTaken >= owner.writeTimeout) {
            if (spool) spool->Fail();  // a page still being made stops
            CutOnClose(true);
            error_code ignored;
            stream.socket().close(ignored);
            watching = false;
            return;
        }
        Tick();
    }
};

bool TIdHTTPServer::Listener::ChargeBody(Session& session, uint64_t bytes) {
    std::lock_guard lk(lock);
    return table->Charge(session, bytes);
}

void TIdHTTPServer::Listener::ReleaseBody(Session& session, uint64_t bytes) {
    std::lock_guard lk(lock);
    table->Release(session, bytes);
}

bool TIdHTTPServer::Listener::ChargeSpool(Session& session, uint64_t bytes) {
    std::lock_guard lk(lock);
    return table->ChargeSpool(session, bytes);
}

void TIdHTTPServer::Listener::ReleaseSpool(Session& session, uint64_t bytes) {
    std::lock_guard lk(lock);
    table->ReleaseSpool(session, bytes);
}

void TIdHTTPServer::Listener::WentOut(Session& session) {
    std::lock_guard lk(lock);
    table->WentOut(session);
}

// On the I/O thread: a whole request waits for its turn, or is answered 503 at once.
void TIdHTTPServer::Listener::Enqueue(std::shared_ptr<Session> session) {
    std::vector<std::shared_ptr<Session>> refused;
    {
        std::lock_guard lk(lock);
        table->Enqueue(std::move(session), refused);
        Dispatch();
    }
    for (auto& s : refused) s->Refuse();
}

// Under lock: free workers take the next requests.
void TIdHTTPServer::Listener::Dispatch() {
    while (std::shared_ptr<Session> session = table->Next())
        asio::post(*workers, [this, session = std::move(session)]() mutable { Turn(std::move(session)); });
}

// On a worker: one request's turn, unless its client has gone.
void TIdHTTPServer::Listener::Turn(std::shared_ptr<Session> session) {
    if (!session->ClientGone()) session->Run();
    {
        std::lock_guard lk(lock);
        table->GoingOut(*session);
        table->Finished(*session);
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
    ClientLimits limits;
    limits.connectionsPerAddress = std::max<size_t>(settings.MaxConnectionsPerAddress, 1);
    limits.connections = std::max<size_t>(settings.MaxConnections, 1);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        limits.connections = std::min<size_t>(limits.connections, files.rlim_cur > 2 * ReservedDescriptors
                                                                      ? files.rlim_cur - ReservedDescriptors
                                                                      : files.rlim_cur / 2);
    limits.workers = std::max<size_t>(settings.Workers, 1);
    limits.reservedWorkers = settings.ReservedWorkers;
    limits.queue = std::max<size_t>(settings.QueueLimit, 1);
    limits.runningPerAddress = std::max<size_t>(settings.RunningPerAddress, 1);
    limits.waitingPerAddress = std::max<size_t>(settings.WaitingPerAddress, 1);
    limits.bodies = settings.BodyBudget;
    limits.bodiesPerAddress = settings.BodyBudgetPerAddress;
    limits.spools = settings.SpoolBudget;
    limits.spoolsPerAddress = settings.SpoolBudgetPerAddress;
    table.emplace(limits);
    minBodyRate = settings.MinBodyRate;
    bodyRateGrace = settings.BodyRateGrace;
    headTimeout = settings.HeadTimeout;
    requestTimeout = settings.RequestTimeout;
    writeTimeout = settings.WriteTimeout;
    // A tenth of the deadline: a client is cut between one and 1.1 deadlines after its last byte taken.
    writeCheck = std::max(writeTimeout / 10, std::chrono::milliseconds(5));
    workers.emplace(limits.workers + limits.reservedWorkers);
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
    const auto session = std::make_shared<Session>(*this, std::move(socket), address);
    Session* yields = nullptr;
    {
        std::lock_guard lk(lock);
        if (!table->Admit(address, *session, yields)) return;  // the socket closes here, unanswered
    }
    if (yields) yields->Yield();
    session->Start();
}

void TIdHTTPServer::Listener::Ended(Session& session) {
    {
        std::lock_guard lk(lock);
        table->Ended(session);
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
        dropped = table->TakeWaiting();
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
        while (table->Open() > 0) {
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
