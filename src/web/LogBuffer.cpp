/*
 * Holds escaped log lines under a single mutex, so request threads can add lines while the flush
 * takes them out and, after a failed write, puts them back in order.
 */
#include "web/LogBuffer.h"

#include <iterator>

void LogBuffer::Add(std::string_view line) {
    // The line is escaped before the lock is taken, so the lock covers only the append.
    std::string escaped = Escape(line);
    std::lock_guard l(lock_);
    lines_.push_back(std::move(escaped));
}

std::string LogBuffer::Escape(std::string_view line) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            // For example, a line feed (byte 0x0A) becomes the four characters "\x0A", and a TAB
            // is kept unchanged.
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> LogBuffer::TakeAll() {
    std::vector<std::string> taken;
    std::lock_guard l(lock_);
    taken.swap(lines_);
    return taken;
}

void LogBuffer::PutBack(std::vector<std::string> lines) {
    std::lock_guard l(lock_);
    // The lines taken earlier are placed first and the lines added since come after them; the swap
    // then makes this combined list the buffer.
    lines.insert(lines.end(), std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
    lines_.swap(lines);
}
