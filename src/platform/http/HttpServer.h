#pragma once
// The HTTP server component: a listener on one port of all addresses, switched on and off from the main
// thread. Connections are accepted and their requests read asynchronously on one I/O thread, so an idle
// or slow client costs a socket, never a thread; a complete request goes to a worker of a fixed pool,
// which runs the request event. One request per connection, then the connection is closed. Only GET,
// POST and HEAD reach the request event.
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    NameValues Params;           // form body first, then the query string
    NameValues Headers;

    // First parameter of that name, without regard to case; empty when missing.
    std::string Param(std::string_view name) const;
    // First header of that name, without regard to case; empty when missing.
    std::string Header(std::string_view name) const;
};

// The answer the event fills in. Empty header values are left out on the wire.
struct ResponseInfo {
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

    void Redirect(const std::string& url);
};

// "OK", "Moved Temporarily", ... for the status line.
std::string ReasonPhrase(int code);
// Status line, headers in the component's fixed order, blank line and (unless withBody is false) the body.
std::string FormatResponse(const ResponseInfo& response, bool withBody);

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
    // Requests whose event runs at once; further complete requests wait for a free worker.
    size_t Workers = 32;
    // Open connections from one client address, and in all (the latter never beyond what the process's
    // descriptor limit leaves); a connection over either cap is closed at once, unanswered.
    size_t MaxConnectionsPerAddress = 256;
    size_t MaxConnections = 4096;
    // From the connection's acceptance: until the head has arrived, and until the whole request has.
    // A connection that misses either is closed unanswered.
    std::chrono::milliseconds HeadTimeout{10000};
    std::chrono::milliseconds RequestTimeout{30000};
    // Run over and over on the switching thread while switching off waits for running requests: a
    // request may itself be waiting for that thread (a message box asked for on its worker thread).
    std::function<void()> OnWaitForConnections;

    // Main thread only. Switching on raises Exception (errno set to the cause) when the port cannot be
    // bound and leaves the server off. Switching off closes the listener, ends connections whose
    // request has not arrived yet, lets running requests finish and joins every thread.
    void SetActive(bool active);
    bool Active() const;
    // The port actually listened on while active (useful after binding port 0).
    uint16_t LocalPort() const;

private:
    struct Listener;
    std::unique_ptr<Listener> listener_;
};

}  // namespace http
