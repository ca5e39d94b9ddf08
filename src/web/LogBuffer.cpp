#include "web/LogBuffer.h"

#include <iterator>

void LogBuffer::Add(std::string line) {
    std::lock_guard l(lock_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> LogBuffer::TakeAll() {
    std::vector<std::string> taken;
    std::lock_guard l(lock_);
    taken.swap(lines_);
    return taken;
}

void LogBuffer::PutBack(std::vector<std::string> lines) {
    std::lock_guard l(lock_);
    lines.insert(lines.end(), std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
    lines_.swap(lines);
}
