#pragma once
// The class library's exception family. Messages are Windows-1251 text, as the program shows them.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that does not convert to the wanted type.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failure of the database engine; the message is the engine's.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};
