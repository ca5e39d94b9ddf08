#pragma once
// Where a page waits between the worker that makes it and the client that takes it: a little memory,
// then a temporary file without a name, so the worker (and the database snapshot it reads) is free once
// the page is made, and a slow client costs some disk instead. What the spool holds is charged to a
// budget as it comes and released as it leaves; bytes the budget or the temporary folder cannot take
// are handed on only once the client has taken all before them, as an answer without a spool is.
//
// One producer thread adds, one consumer thread (the connection's I/O side) takes from the front; no
// sockets here.
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace os {
class TempFile;
}

namespace http {

class Spool {
public:
    // Bytes of one answer kept in memory; the rest waits in its file.
    static constexpr size_t MemoryBound = 256 * 1024;

    struct Budget {
        std::function<bool(uint64_t)> charge;  // false: no room for that many bytes
        std::function<void(uint64_t)> release;
    };

    // `wake` is called (on the producer's thread, without a lock held) when bytes arrive for a consumer
    // that found the spool empty: it has the consumer take them.
    Spool(Budget budget, std::function<void()> wake);
    // Releases what is still charged.
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Producer: bytes of the answer, in order. Where the spool cannot take them, waits until the
    // consumer has taken everything before them and then them too. False once the consumer has failed.
    bool Add(std::string bytes);
    // Producer: nothing more comes.
    void Close();

    // Consumer: the bytes at the front, either in memory or as a range of the file.
    struct Front {
        std::string_view memory;
        int file = -1;
        off_t offset = 0;
        size_t length = 0;
        bool Empty() const { return memory.empty() && length == 0; }
    };
    // Empty when nothing is there yet (`wake` is called once something is), when all is taken and the
    // spool is closed (Done()), or after Fail.
    Front Take();
    // Consumer: the first n bytes of the front are gone.
    void Taken(size_t n);
    // Consumer: the client has gone; the producer learns it at its next Add, or wakes from its wait.
    void Fail();
    // All of the answer has been taken.
    bool Done() const;

private:
    struct Segment {
        std::string memory;  // empty for a range of the file
        size_t taken = 0;    // of memory
        off_t from = 0;      // of the file
        off_t to = 0;
        bool charged = true;
    };

    bool Queue(std::string& bytes);
    bool ToFile(std::string_view bytes);
    void ReleaseAll();

    Budget budget_;
    std::function<void()> wake_;
    mutable std::mutex lock_;
    std::condition_variable drained_;
    std::deque<Segment> segments_;
    std::unique_ptr<os::TempFile> file_;
    bool noFile_ = false;  // the temporary folder could not make one
    off_t fileEnd_ = 0;    // charged until the file is taken to its end and emptied
    size_t memory_ = 0;    // charged bytes in memory
    bool consumerIdle_ = true;
    bool closed_ = false;
    bool failed_ = false;
};

}  // namespace http
