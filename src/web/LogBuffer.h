#pragma once
// An in-memory list of log lines shared by the request threads and the flush on the main thread. Every
// change holds one lock: an add for its append, a flush for taking all lines out and, after a failed
// write, for putting them back ahead of the lines added meanwhile. No line is lost or written twice.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class LogBuffer {
public:
    // Adds the line escaped, so that whatever a request carries it stays one line of the file.
    void Add(std::string_view line);
    // Control bytes other than TAB, and DEL, become "\xHH" (two uppercase hexadecimal digits); the
    // backslash becomes "\\", so a reader can always undo the escaping byte for byte.
    static std::string Escape(std::string_view line);
    // Takes every line out, leaving the buffer empty.
    std::vector<std::string> TakeAll();
    // Puts lines taken earlier back at the front, before any line added since.
    void PutBack(std::vector<std::string> lines);

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};
