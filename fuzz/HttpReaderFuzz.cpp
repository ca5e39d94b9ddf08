// The server's request reader: heads, Content-Length and chunked bodies, chunk extensions, trailers and
// requests that follow one another on a connection. The input's first byte picks the sizes of the
// pieces the rest arrives in; the same bytes read whole and in pieces must read alike, and a whole
// request keeps to the limits. Whatever follows a whole request is read again as the next request.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "platform/http/RequestReader.h"

namespace {

struct Outcome {
    http::RequestReader::State state;
    size_t used = 0;  // bytes taken, up to the request's end
    std::string body;
    std::string target;
};

// Feeds the bytes in pieces of `piece` bytes at most (0: as much as the reader takes at once).
Outcome Read(std::string_view bytes, size_t piece) {
    http::RequestReader reader;
    size_t fed = 0;
    while (fed < bytes.size() && reader.GetState() != http::RequestReader::State::Done &&
           reader.GetState() != http::RequestReader::State::Failed) {
        const auto room = reader.Room();
        FUZZ_CHECK(room.size() > 0);
        size_t n = std::min(room.size(), bytes.size() - fed);
        if (piece != 0) n = std::min(n, piece);
        std::memcpy(room.data(), bytes.data() + fed, n);
        fed += n;
        reader.Commit(n);
    }
    Outcome out{reader.GetState(), fed - reader.Unread(), {}, {}};
    if (out.state == http::RequestReader::State::Done) {
        auto& req = reader.Get();
        FUZZ_CHECK(req.body().size() <= http::RequestReader::BodyLimit);
        FUZZ_CHECK(reader.BodyBytes() == req.body().size());
        FUZZ_CHECK(req.method_string() == "GET" || req.method_string() == "POST" || req.method_string() == "HEAD");
        FUZZ_CHECK(out.used <= bytes.size());
        out.body = req.body();
        out.target = std::string(req.target());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        // The driver's first input, run once before fuzzing: the parser builds its table of header names
        // on its first header, which then happens here rather than in the first input of every process.
        Read("POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;e=v\r\nabc\r\n0\r\nX-T: t\r\n\r\n", 0);
        return 0;
    }
    const size_t piece = data[0] % 16 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A few requests in a row at most, as the pieces are read whole again each time.
    for (int request = 0; request < 4 && !bytes.empty(); ++request) {
        const Outcome whole = Read(bytes, 0);
        const Outcome pieces = Read(bytes, piece);
        // A request still incomplete when the bytes end may stand differently: only finished reads compare.
        const bool finished = whole.state == http::RequestReader::State::Done;
        if (finished || pieces.state == http::RequestReader::State::Done) {
            FUZZ_CHECK(whole.state == pieces.state);
            FUZZ_CHECK(whole.used == pieces.used);
            FUZZ_CHECK(whole.body == pieces.body);
            FUZZ_CHECK(whole.target == pieces.target);
        }
        if (!finished || whole.used == 0) break;
        bytes.remove_prefix(whole.used);
    }
    return 0;
}
