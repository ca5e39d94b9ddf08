/*
 * A small loopback HTTP client for the server tests. Exchange and ExchangeFrom open a socket with
 * Connect or ConnectFrom, send the request with SendAll, read until the peer closes or the
 * 20-second receive timeout ends the read with ReadAll, close the socket and hand the raw bytes to
 * Parse. Parse splits out the status, the headers and the body, and removes chunk framing with
 * Unchunk. Request builds a minimal GET-style request, with Basic credentials encoded by Base64,
 * and goes through Exchange.
 */
#include "platform/http/HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace httptest {

std::string Answer::Header(std::string_view name) const {
    // The match is exact and case-sensitive, and the first header of that name wins.
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return {};
}

namespace {

// The body of a chunked answer without its framing; nothing when the framing is broken or the last
// chunk is missing.
std::optional<std::string> Unchunk(std::string_view body) {
    std::string out;
    for (;;) {
        const size_t eol = body.find("\r\n");
        // A missing line end, or an empty size line, means the framing is broken.
        if (eol == std::string_view::npos || eol == 0) return std::nullopt;
        size_t size = 0;
        for (char c : body.substr(0, eol)) {
            // Only 0-9 and a-f count as digits; any other character, such as a chunk extension or
            // an uppercase digit, gives nothing.
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return std::nullopt;
            size = size * 16 + static_cast<size_t>(digit);
        }
        body.remove_prefix(eol + 2);
        // Trailers are not accepted: after the zero chunk only the final CRLF may remain. For
        // example, "5\r\nhello\r\n0\r\n\r\n" yields "hello": the loop reads 5, takes "hello" and
        // its CRLF, reads 0, and "\r\n" is left.
        if (size == 0) return body == "\r\n" ? std::optional<std::string>(out) : std::nullopt;
        if (body.size() < size + 2 || body.substr(size, 2) != "\r\n") return std::nullopt;
        out.append(body.substr(0, size));
        body.remove_prefix(size + 2);
    }
}

}  // namespace

// Without a blank line ending the head, only raw and answered are set; status stays 0 and there
// are no headers.
Answer Parse(std::string raw) {
    Answer a;
    a.raw = std::move(raw);
    a.answered = !a.raw.empty();
    const size_t end = a.raw.find("\r\n\r\n");
    if (end == std::string::npos) return a;
    size_t pos = a.raw.find("\r\n");
    a.statusLine = a.raw.substr(0, pos);
    // In "HTTP/1.1 200 OK" the code sits at offsets 9 to 11. Shorter status lines leave status at
    // 0.
    if (a.statusLine.size() > 12) a.status = std::stoi(a.statusLine.substr(9, 3));
    // pos always points at the CRLF ending the previous line. The loop stops when that CRLF is the
    // first half of the blank line. Lines without ": " are skipped.
    while (pos < end) {
        const size_t next = a.raw.find("\r\n", pos + 2);
        const std::string line = a.raw.substr(pos + 2, next - pos - 2);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) a.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        pos = next;
    }
    a.body = a.raw.substr(end + 4);
    if (a.Header("Transfer-Encoding") == "chunked") {
        std::optional<std::string> whole = Unchunk(a.body);
        // On broken framing the body stays exactly as received and cutOff marks it.
        a.cutOff = !whole;
        if (whole) a.body = std::move(*whole);
    }
    return a;
}

namespace {

int Connected(int fd, int r) {
    if (r < 0) {
        // close may change errno, so it is saved and put back; the caller then sees why bind or
        // connect failed.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int Socket(int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // These timeouts bound every send and receive. In ReadAll a timeout counts as the end of the
    // stream.
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

}  // namespace

int ConnectFrom(uint16_t port, const char* localAddress, int receiveBuffer) {
    const int fd = Socket(AF_INET);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // The port stays 0, so the kernel picks the local port. Only the address is chosen.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, localAddress, &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
        return Connected(fd, -1);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return Connected(fd, ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int Connect(uint16_t port, bool v6) {
    const int fd = Socket(v6 ? AF_INET6 : AF_INET);
    if (fd < 0) return -1;
    int r;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        a.sin6_addr = in6addr_loopback;
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    return Connected(fd, r);
}

bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. An
        // interrupted call is retried. A result of 0 also counts as failure.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string ReadAll(int fd) {
    std::string out;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // Both end of stream (0) and any error, including the receive timeout, stop the read and
        // keep what came.
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

namespace {

// Sends the request on a connected socket, reads the answer to its end and closes the socket.
Answer ExchangeOn(int fd, std::string_view request) {
    // A failed connect gives a default Answer, with answered false.
    if (fd < 0) return {};
    // The send result is ignored, so an answer the server wrote before closing is still read and
    // parsed.
    SendAll(fd, request);
    std::string raw = ReadAll(fd);
    ::close(fd);
    return Parse(std::move(raw));
}

}  // namespace

Answer Exchange(uint16_t port, std::string_view request, bool v6) { return ExchangeOn(Connect(port, v6), request); }

Answer ExchangeFrom(uint16_t port, const char* localAddress, std::string_view request) {
    return ExchangeOn(ConnectFrom(port, localAddress), request);
}

Answer Request(uint16_t port, std::string_view method, std::string_view target, std::string_view user,
               std::string_view password, bool withAuth) {
    // The request has no body. The blank line added below ends it.
    std::string req = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n";
    if (withAuth) req += "Authorization: Basic " + Base64(std::string(user) + ":" + std::string(password)) + "\r\n";
    req += "\r\n";
    return Exchange(port, req);
}

std::string Base64(std::string_view s) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Each full group of 3 bytes becomes 4 digits. For "user:pw" (7 bytes), two groups give 8
    // digits and 1 byte is left over, which adds 2 digits and "==".
    for (; i + 2 < s.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(s[i]) << 16 | static_cast<unsigned char>(s[i + 1]) << 8 |
                           static_cast<unsigned char>(s[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += digits[(v >> k) & 63];
    }
    if (i + 1 == s.size()) {
        const unsigned v = static_cast<unsigned char>(s[i]) << 16;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == s.size()) {
        const unsigned v = static_cast<unsigned char>(s[i]) << 16 | static_cast<unsigned char>(s[i + 1]) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace httptest
