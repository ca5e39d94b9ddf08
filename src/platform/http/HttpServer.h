#pragma once
// The HTTP server component: a listener on one port of all addresses, switched on and off from the main
// thread. Connections are accepted and their requests read asynchronously on one I/O thread, so an idle
// or slow client costs a socket, never a thread; a complete request waits for a worker of a fixed pool,
// which runs the request event. One request per connection, then the connection is closed. Only GET,
// POST and HEAD reach the request event. What a client can make the server hold is bounded: the head,
// the body, the read buffer, the bodies of all requests in flight, the queue and the part of an answer
// not yet taken by its client (a little memory, the rest in its spool's file). Service is shared by
// client address, not by arrival, so one machine, hostile or runaway, costs the others a request's
// turn, never their access.
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// One request as the event reads it. Every text is the bytes as received (Windows-1251 from our pages).
struct RequestInfo {
    std::string Command;         // the method
    std::string Document;        // the path, URL-decoded, without the query string
    std::string RawHTTPCommand;  // the request line as received
    std::string RemoteIP;
    std::string AuthUsername;    // Basic credentials; both empty without an Authorization header
    std::string AuthPassword;
    // The parameters as sent: the body of a form-encoded request, and the query string. They are
    // decoded when looked up, so a body of many short pairs costs no more than its own bytes.
    std::string FormText;
    std::string QueryText;
    NameValues Headers;

    // First parameter of that name (the form body's before the query string's), without regard to
    // case; empty when missing.
    std::string Param(std::string_view name) const;
    // First header of that name, without regard to case; empty when missing.
    std::string Header(std::string_view name) const;
};

// Raised to a page being written when its client has gone or missed the write deadline.
class ConnectionLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The answer the event fills in. Empty header values are left out on the wire.
struct ResponseInfo {
    // Where an answer goes while it is being made; set by the server.
    class Output {
    public:
        // Sends the head (the first time) and the body text so far and empties ContentText. Returns once
        // the answer's spool holds it, or where the spool has no room once the client has taken it;
        // raises ConnectionLost when the client has stopped taking the answer.
        virtual void Send(ResponseInfo& response) = 0;
        virtual bool Started() const = 0;

    protected:
        ~Output() = default;
    };

    // An answer whose body stays below this goes out whole, with its Content-Length.
    static constexpr size_t PieceSize = 64 * 1024;

    int ResponseNo = 200;
    std::string ContentText;
    std::string ContentType;
    std::string ContentEncoding;
    std::string ContentLanguage;
    std::string CacheControl;
    std::string Server;
    std::string Location;   // sent with status 302
    std::string AuthRealm;  // when set, the answer is 401 with a Basic challenge for this realm
    NameValues CustomHeaders;  // sent after the others, in this order; kept on a 500 answer

    Output* Connection = nullptr;

    void Redirect(const std::string& url);
    // For a page that may be large: call after appending each part to ContentText. Once ContentText
    // holds PieceSize bytes, the head goes out (status and headers are final from then on) and the text
    // so far follows into the answer's spool, so memory holds a few pieces, not the page. Without a connection (a page made
    // outside the server) the text stays whole.
    void Pass();
    // True once the head has gone out: the answer can still be continued, no longer changed.
    bool Started() const { return Connection && Connection->Started(); }
};

// The headers that keep a page out of other sites' frames: the server's own answers carry them, and the
// request event sets them on its own.
const NameValues& FrameHeaders();

// "OK", "Moved Temporarily", ... for the status line.
std::string ReasonPhrase(int code);
// Status line, headers in the component's fixed order, blank line and (unless withBody is false) the body.
std::string FormatResponse(const ResponseInfo& response, bool withBody);
// The head of an answer sent before its length is known: Content-Length gives way to
// "Transfer-Encoding: chunked" when chunked, else the body ends where the connection closes.
std::string FormatStreamedHead(const ResponseInfo& response, bool chunked);

// The request event. It runs on a worker thread, beside other requests; an exception that escapes it
// becomes a 500 answer whose body is the exception's message.
using CommandEvent = std::function<void(RequestInfo& ARequestInfo, ResponseInfo& AResponseInfo)>;

class TIdHTTPServer {
public:
    static constexpr uint16_t DefaultPort = 31313;

    TIdHTTPServer();
    // Switches the server off: running requests finish, their threads are joined.
    ~TIdHTTPServer();
    TIdHTTPServer(const TIdHTTPServer&) = delete;
    TIdHTTPServer& operator=(const TIdHTTPServer&) = delete;

    // The one binding: a port on all addresses (IPv6 and IPv4 where available). It applies at the next
    // switch-on; without one the default port is used.
    class TBindings {
    public:
        void Clear();
        // Raises Exception for a number that is no port (outside 0..65535).
        void Add(int32_t port);
        std::optional<uint16_t> Port() const { return port_; }

    private:
        std::optional<uint16_t> port_;
    };
    TBindings Bindings;

    // Set before switching on; they apply at the next switch-on.
    CommandEvent OnCommandGet;
    // Requests whose event runs at once; further complete requests wait for a free worker, up to
    // QueueLimit of them in all and WaitingPerAddress from one client address; past the latter a complete
    // request is answered 503 at once. A request that finds the queue full takes the place of the newest
    // request of the address with the most waiting, which is answered 503, unless that address waits for
    // no more than one request beyond the newcomer's; else the newcomer is answered 503. Waiting requests are taken by address in turn (one of each
    // address that waits, then the next of each), and one address has at most RunningPerAddress
    // running. ReservedWorkers more run only a request of an address that runs none, waits for no
    // other and has no answer going out (its client still taking it), so a person clicking from a quiet
    // address never waits for a worker behind a flood or behind slow readers. A
    // waiting request whose client has hung up is dropped when its turn comes, unrun; a client that has
    // only shut its sending side gets its answer alone.
    size_t Workers = 32;
    size_t ReservedWorkers = 8;
    size_t QueueLimit = 256;
    size_t RunningPerAddress = 4;
    size_t WaitingPerAddress = 32;
    // Bytes that the bodies of all requests read, waiting or running may take together, and those from
    // one client address. A body is charged as its bytes arrive, its first 4 KiB free (so a form never
    // meets the budget); a request whose body does not fit is answered 503 and the rest of it dropped.
    uint64_t BodyBudget = 64 * 1024 * 1024;
    uint64_t BodyBudgetPerAddress = 8 * 1024 * 1024;
    // Once a body has had BodyRateGrace to start, it must keep arriving at MinBodyRate bytes a second
    // (0: no least rate); a body that falls behind is closed unanswered.
    uint64_t MinBodyRate = 1024;
    std::chrono::milliseconds BodyRateGrace{5000};
    // Open connections from one client address, and in all (the latter never beyond what the process's
    // descriptor limit leaves). At the address's cap, its connection that has sent nothing for longest is
    // closed to make room (browsers open connections ahead of need); one that is sending or being
    // answered never is, and without an idle one the new connection is closed at once, unanswered. When
    // all are taken, the connection that has spent longest sending its head is closed to make room, and
    // without one the new connection is.
    size_t MaxConnectionsPerAddress = 64;
    size_t MaxConnections = 4096;
    // From the connection's acceptance: until the head has arrived, and until the whole request has.
    // A connection that misses either is closed unanswered.
    std::chrono::milliseconds HeadTimeout{10000};
    std::chrono::milliseconds RequestTimeout{30000};
    // How long a client may take no byte of its answer, as the kernel's outgoing queue shows whatever
    // the buffers' sizes: one that keeps reading gets the whole answer however long it takes; one that
    // stops is cut off (the connection reset, so that it cannot take a cut answer for a whole one), and
    // the making of its page stops if it goes on.
    std::chrono::milliseconds WriteTimeout{30000};
    // A large answer is made at the worker's pace into its spool (a little memory, then a temporary file
    // without a name) and sent from there at its client's, so the worker and the page's database
    // snapshot are free once the page is made. The spools together hold at most SpoolBudget bytes,
    // those of one address an eighth of it, and they never take the last tenth of the temporary
    // folder's file system; a page past that, or one the temporary folder cannot take, waits for its
    // client on its worker. 2 GiB: some seventy year-long consumption pages of a large catalogue, or
    // eight slow addresses' full share, while a server of today has that much disk to spare.
    uint64_t SpoolBudget = uint64_t{2} << 30;
    uint64_t SpoolBudgetPerAddress = uint64_t{256} << 20;
    // Run over and over on the switching thread while switching off waits for running requests: a
    // request may itself be waiting for that thread (a message box asked for on its worker thread).
    std::function<void()> OnWaitForConnections;

    // Main thread only. Switching on raises Exception (errno set to the cause) when the port cannot be
    // bound and leaves the server off. Switching off closes the listener, ends connections whose
    // request has not arrived or has not started, lets running requests finish and joins every thread.
    void SetActive(bool active);
    bool Active() const;
    // The port actually listened on while active (useful after binding port 0).
    uint16_t LocalPort() const;

private:
    struct Listener;
    std::unique_ptr<Listener> listener_;
};

}  // namespace http
