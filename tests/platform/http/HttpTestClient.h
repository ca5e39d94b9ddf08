#pragma once
// A plain loopback HTTP client for the server tests: it sends raw bytes and reads until the server
// closes the connection, so that exactly what reached the wire can be checked.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httptest {

struct Answer {
    bool answered = false;  // false: the connection was closed without a byte
    std::string raw;
    std::string statusLine;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // in wire order
    std::string body;       // without the chunk framing when the answer came in chunks
    bool cutOff = false;    // a chunked answer whose last chunk never came (body then as received)

    std::string Header(std::string_view name) const;  // exact name; empty when absent
};

Answer Parse(std::string raw);

// A connected socket (IPv4 loopback, or IPv6 loopback when v6); -1 when the connect fails.
int Connect(uint16_t port, bool v6 = false);
// A socket connected over IPv4 from a local address of the loopback net ("127.0.0.2"); -1 on failure.
// A receive buffer, set before connecting, keeps the window and so what the kernels between hold of an
// answer small.
int ConnectFrom(uint16_t port, const char* localAddress, int receiveBuffer = 0);
// Sends everything; false when the peer has gone.
bool SendAll(int fd, std::string_view data);
// Reads until end of stream (a safety receive timeout keeps a broken server from hanging the test).
std::string ReadAll(int fd);

// Connects, sends the request, reads the answer, closes.
Answer Exchange(uint16_t port, std::string_view request, bool v6 = false);
// The same from a local address of the loopback net.
Answer ExchangeFrom(uint16_t port, const char* localAddress, std::string_view request);
// A GET (or another method) of target with optional Basic credentials.
Answer Request(uint16_t port, std::string_view method, std::string_view target, std::string_view user = {},
               std::string_view password = {}, bool withAuth = false);

std::string Base64(std::string_view s);

}  // namespace httptest
