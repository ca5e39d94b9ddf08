#pragma once
// The messages between the program and its NTLM helper processes over a connected stream socket: a
// frame is a 32-bit length and a body; a body is an operation byte and fields (32-bit numbers and
// length-prefixed byte strings), in the byte order of the machine, as both ends are built together.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace auth::wire {

enum class Op : uint8_t {
    Ready = 1,  // helper, once at start
    Check,      // domain, user, password -> 1 when the handshake succeeded, else 0
};

// Larger frames are refused by both ends; a check needs a few kilobytes.
constexpr uint32_t MaxFrame = 64 * 1024;

// No deadline: wait as long as it takes.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

class Writer {
public:
    explicit Writer(Op op) { m_body.push_back(static_cast<char>(op)); }
    Writer& U32(uint32_t value);
    Writer& Bytes(std::string_view bytes);
    const std::string& Body() const { return m_body; }

private:
    std::string m_body;
};

// Reads fields in order; every read after a failed one fails too.
class Reader {
public:
    explicit Reader(std::string_view body) : m_rest(body) {}
    bool Operation(Op& op);
    bool U32(uint32_t& value);
    bool Bytes(std::string& bytes);
    // Every field read and nothing left over.
    bool Complete() const { return m_ok && m_rest.empty(); }

private:
    bool Take(void* out, size_t length);
    std::string_view m_rest;
    bool m_ok = true;
};

// False when the peer has gone, the frame is too large or the deadline passed. Never raises SIGPIPE.
bool SendFrame(int socket, std::string_view body, Deadline deadline);
bool ReceiveFrame(int socket, std::string& body, Deadline deadline);

}  // namespace auth::wire
