#pragma once
// One request read from the bytes of a connection as they arrive: the head within its limit, the body
// (Content-Length or chunked; chunk extensions and trailers count against the head's limit) and nothing
// past the request's end, as a connection carries one request. It does no I/O: the server's sessions
// read into Room() and Commit() what came, and so does a fuzzer.
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace http {

// A string body that grows with the bytes received, never reserved at the length a client announces.
struct ArrivingBody {
    using value_type = std::string;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<uint64_t>&, boost::system::error_code& ec) { ec = {}; }
        template <class ConstBufferSequence>
        size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
            const size_t before = body_.size();
            for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
                const boost::asio::const_buffer b = *it;
                body_.append(static_cast<const char*>(b.data()), b.size());
            }
            ec = {};
            return body_.size() - before;
        }
        void finish(boost::system::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};

class RequestReader {
public:
    using Request = boost::beast::http::request<ArrivingBody>;
    // Head: the request line and headers are not all in; Body: the head was accepted, the body is not
    // all in; Done: the request is whole; Failed: the connection is to be closed unanswered.
    enum class State { Head, Body, Done, Failed };

    static constexpr size_t HeaderLimit = 8 * 1024;  // the head, its chunk extensions and trailers together
    static constexpr uint64_t BodyLimit = 1024 * 1024;

    RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Where the next bytes go; empty once the request is whole or has failed.
    boost::asio::mutable_buffer Room();
    // Takes the n bytes just placed in Room() and reads as far as they allow.
    State Commit(size_t n);
    State GetState() const { return state_; }
    // An HTTP/1.1 head asked for "100 Continue" before its body is sent (an HTTP/1.0 client knows no
    // interim answers).
    bool ExpectsContinue() const;
    // Body bytes received so far.
    uint64_t BodyBytes() const { return parser_.get().body().size(); }
    // Bytes read beyond the end of the request (a pipelined next one): never parsed.
    size_t Unread() const { return state_ == State::Done ? buffer_.size() : 0; }
    // The request, once Done.
    Request& Get() { return parser_.get(); }

private:
    bool AcceptHead(size_t headBytes);
    bool TrailersFit() const;

    // The parser takes body bytes as they come, so what waits unparsed is at most a head, a chunk's line
    // or the trailers, all within the header limit; the rest is room for one read.
    boost::beast::flat_buffer buffer_{HeaderLimit + 16 * 1024};
    boost::beast::http::request_parser<ArrivingBody> parser_;
    std::function<void(uint64_t, boost::beast::string_view, boost::system::error_code&)> onChunkHeader_;
    State state_ = State::Head;
    size_t headerBytes_ = 0;  // the head, chunk extensions and trailers so far
    size_t headFieldBytes_ = 0;
};

}  // namespace http
