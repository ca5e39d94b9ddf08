#include "platform/http/RequestReader.h"

#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>
#include <string_view>

#include "platform/text/Codepage.h"

namespace http {
namespace {

namespace bhttp = boost::beast::http;
using boost::system::error_code;

std::string_view Sv(boost::beast::string_view s) { return {s.data(), s.size()}; }

bool IsServedMethod(std::string_view method) { return method == "GET" || method == "POST" || method == "HEAD"; }

// Only the Basic scheme is understood; any other scheme ends the connection unanswered.
bool IsAcceptedAuthorization(const RequestReader::Request& req) {
    auto it = req.find(bhttp::field::authorization);
    if (it == req.end()) return true;
    const std::string_view value = Sv(it->value());
    return text::LowerCase(value.substr(0, value.find(' '))) == "basic";
}

// Bytes of the header fields as they were sent ("Name: value" and the line end).
size_t FieldBytes(const RequestReader::Request& req) {
    size_t n = 0;
    for (const auto& field : req) n += field.name_string().size() + field.value().size() + 4;
    return n;
}

}  // namespace

RequestReader::RequestReader() {
    parser_.header_limit(HeaderLimit);
    parser_.body_limit(BodyLimit);
    onChunkHeader_ = [this](uint64_t, boost::beast::string_view extensions, error_code& ec) {
        headerBytes_ += extensions.size();
        if (headerBytes_ > HeaderLimit) ec = bhttp::error::header_limit;
    };
    parser_.on_chunk_header(onChunkHeader_);
}

boost::asio::mutable_buffer RequestReader::Room() {
    if (state_ == State::Done || state_ == State::Failed) return {};
    return buffer_.prepare(boost::beast::read_size(buffer_, buffer_.max_size()));
}

RequestReader::State RequestReader::Commit(size_t n) {
    buffer_.commit(n);
    while (state_ == State::Head || state_ == State::Body) {
        error_code ec;
        const size_t used = parser_.put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == bhttp::error::need_more) break;
        if (ec) return state_ = State::Failed;
        if (state_ == State::Head && parser_.is_header_done()) {
            if (!AcceptHead(used)) return state_ = State::Failed;
            state_ = State::Body;
        }
        if (parser_.is_done()) state_ = TrailersFit() ? State::Done : State::Failed;
        else if (used == 0) break;
    }
    // A buffer full of what cannot be parsed yet holds more than any line may have.
    if ((state_ == State::Head || state_ == State::Body) && buffer_.size() == buffer_.max_size())
        state_ = State::Failed;
    return state_;
}

bool RequestReader::ExpectsContinue() const {
    return state_ == State::Body && parser_.get().version() >= 11 && text::LowerCase(Sv(parser_.get()[bhttp::field::expect])) == "100-continue";
}

bool RequestReader::AcceptHead(size_t headBytes) {
    const Request& head = parser_.get();
    if (!IsServedMethod(Sv(head.method_string())) || !IsAcceptedAuthorization(head)) return false;
    headerBytes_ = headBytes;
    headFieldBytes_ = FieldBytes(head);
    return true;
}

// Trailers are added to the head's fields; they count against the header limit like the head.
bool RequestReader::TrailersFit() const {
    return headerBytes_ + FieldBytes(parser_.get()) - headFieldBytes_ <= HeaderLimit;
}

}  // namespace http
