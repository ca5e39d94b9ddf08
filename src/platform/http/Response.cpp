/*
 * Builds the bytes of an answer's head and whole body, and hands a growing page to its connection.
 * FormatHead serves both formats: FormatResponse gives it a Content-Length from the body's size.
 * FormatStreamedHead gives it "chunked", or an empty value that the header lambda leaves out, so
 * the body then ends where the connection closes.
 */
#include "platform/http/HttpServer.h"

namespace http {

namespace {

// Status line and headers in the component's fixed order; the body's framing header (its length, or
// how it is cut into chunks) stands where Content-Length stands.
std::string FormatHead(const ResponseInfo& r, std::string_view framingName, const std::string& framingValue) {
    // A realm overrides any status: the answer is 401 whatever ResponseNo holds.
    const int code = r.AuthRealm.empty() ? r.ResponseNo : 401;
    std::string out = "HTTP/1.1 " + std::to_string(code) + " " + ReasonPhrase(code) + "\r\n";
    auto header = [&out](std::string_view name, const std::string& value) {
        if (value.empty()) return;
        out.append(name).append(": ").append(value).append("\r\n");
    };
    header("Connection", "close");
    header("Content-Encoding", r.ContentEncoding);
    header("Content-Language", r.ContentLanguage);
    // An empty content type goes out as text/html.
    header("Content-Type", r.ContentType.empty() ? std::string("text/html") : r.ContentType);
    header(framingName, framingValue);
    header("Cache-control", r.CacheControl);
    header("Server", r.Server);
    // Location is sent only with status 302; with any other status it is left out.
    if (code == 302) header("Location", r.Location);
    if (!r.AuthRealm.empty()) header("WWW-Authenticate", "Basic realm=\"" + r.AuthRealm + "\"");
    for (const auto& [name, value] : r.CustomHeaders) header(name, value);
    out += "\r\n";
    return out;
}

}  // namespace

std::string ReasonPhrase(int code) {
    switch (code) {
        case 200: return "OK";
        case 302: return "Moved Temporarily";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // Any code not listed gets "Unknown" in the status line.
        default: return "Unknown";
    }
}

std::string FormatResponse(const ResponseInfo& r, bool withBody) {
    std::string out = FormatHead(r, "Content-Length", std::to_string(r.ContentText.size()));
    if (withBody) out += r.ContentText;
    return out;
}

std::string FormatStreamedHead(const ResponseInfo& r, bool chunked) {
    return FormatHead(r, "Transfer-Encoding", chunked ? "chunked" : "");
}

void ResponseInfo::Pass() {
    // With PieceSize at 64 KiB, a 70 KiB ContentText is sent now, while a 10 KiB one keeps
    // growing.
    if (Connection && ContentText.size() >= PieceSize) Connection->Send(*this);
}

}  // namespace http
