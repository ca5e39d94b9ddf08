/*
 * Builds and reads message bodies and moves length-prefixed frames over a stream socket without
 * waiting past a deadline. Writer appends native-order fields after the operation byte, and Reader
 * consumes them from a view of a body. Once any read fails, Reader's m_ok flag makes every later
 * read and Complete fail too. SendFrame and ReceiveFrame put a 4-byte length before the body and
 * move the bytes through SendAll and ReceiveAll. Those try each transfer with MSG_DONTWAIT and
 * poll through Await only when the socket answers EAGAIN.
 */
#include "platform/auth/HelperWire.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace auth::wire {

Writer& Writer::U32(uint32_t value) {
    // The 4 bytes go in the machine's own byte order, which the reading end shares.
    m_body.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

Writer& Writer::Bytes(std::string_view bytes) {
    // The length prefix comes first: "abc" adds 4 bytes holding 3, then the 3 bytes, 7 in all.
    U32(static_cast<uint32_t>(bytes.size()));
    m_body.append(bytes);
    return *this;
}

bool Reader::Take(void* out, size_t length) {
    // Assigning false to m_ok both returns false and latches the failure, so asking 4 bytes of a
    // 2-byte rest fails this read and all that follow.
    if (!m_ok || m_rest.size() < length) return m_ok = false;
    std::memcpy(out, m_rest.data(), length);
    m_rest.remove_prefix(length);
    return true;
}

bool Reader::Operation(Op& op) {
    uint8_t value = 0;
    if (!Take(&value, 1)) return false;
    // Any byte value becomes an Op here, unknown ones included; callers compare it with the
    // operation they expect.
    op = static_cast<Op>(value);
    return true;
}

bool Reader::U32(uint32_t& value) { return Take(&value, sizeof value); }

bool Reader::Bytes(std::string& bytes) {
    uint32_t length = 0;
    // The declared length is checked against what is left, so a length larger than the rest fails
    // instead of reading past the body.
    if (!U32(length) || m_rest.size() < length) return m_ok = false;
    bytes.assign(m_rest.substr(0, length));
    m_rest.remove_prefix(length);
    return true;
}

namespace {

// Waits until the socket is ready for the event; false at the deadline or on a hang-up with nothing to read.
bool Await(int socket, short event, Deadline deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            // Rounding up keeps 0.3 ms left as a 1 ms wait rather than a zero timeout that would
            // spin; nothing left means the deadline has passed.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // Without a deadline the timeout stays -1 and poll waits as long as it takes.
            timeout = static_cast<int>(left.count());
        }
        pollfd watched{socket, event, 0};
        const int ready = ::poll(&watched, 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;  // the next round sees the deadline
        // Readiness without the wanted event is only a hang-up, error or invalid descriptor, so
        // the transfer cannot go on.
        if (watched.revents & event) return true;
        return false;
    }
}

// Each transfer is tried first and waited for only when the socket is not ready.
bool SendAll(int socket, const char* data, size_t length, Deadline deadline) {
    while (length > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE; MSG_DONTWAIT
        // keeps send from blocking past the deadline.
        const ssize_t sent = ::send(socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN) {
            if (!Await(socket, POLLOUT, deadline)) return false;
            continue;
        }
        if (sent <= 0) return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int socket, char* data, size_t length, Deadline deadline) {
    while (length > 0) {
        const ssize_t got = ::recv(socket, data, length, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            if (!Await(socket, POLLIN, deadline)) return false;
            continue;
        }
        // Zero bytes is the peer's orderly shutdown, so the rest of the frame can never come.
        if (got <= 0) return false;
        data += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// One send for the whole frame, so the peer wakes once for it.
bool SendFrame(int socket, std::string_view body, Deadline deadline) {
    // Checked before the cast, so the 32-bit length prefix always holds the true size.
    if (body.size() > MaxFrame) return false;
    const auto length = static_cast<uint32_t>(body.size());
    // A 10-byte body becomes a 14-byte frame: 4 length bytes, then the body.
    std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
    frame.append(body);
    return SendAll(socket, frame.data(), frame.size(), deadline);
}

bool ReceiveFrame(int socket, std::string& body, Deadline deadline) {
    uint32_t length = 0;
    // A length over MaxFrame is refused before any allocation, so a garbled prefix cannot make the
    // body grow toward 4 GiB.
    if (!ReceiveAll(socket, reinterpret_cast<char*>(&length), sizeof length, deadline) || length > MaxFrame)
        return false;
    // On a failed read the body keeps this size with only part of it filled.
    body.resize(length);
    return ReceiveAll(socket, body.data(), length, deadline);
}

}  // namespace auth::wire
