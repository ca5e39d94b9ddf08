#include "platform/http/Spool.h"

#include <sys/statvfs.h>

#include <utility>

#include "platform/os/TempFile.h"

namespace http {
namespace {

// A spool never takes the last tenth of the temporary folder's file system: the rest of the system
// needs it more than a slow client does.
bool RoomOnDisk(int fd, uint64_t bytes) {
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) return false;
    const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    const uint64_t floor = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize / 10;
    return free >= floor && free - floor >= bytes;
}

}  // namespace

Spool::Spool(Budget budget, std::function<void()> wake) : budget_(std::move(budget)), wake_(std::move(wake)) {}

Spool::~Spool() { ReleaseAll(); }

bool Spool::Add(std::string bytes) {
    std::unique_lock lk(lock_);
    if (failed_ || bytes.empty()) return !failed_;
    if (!Queue(bytes)) {
        // No room: as without a spool, these bytes go out once the client has taken all before them,
        // and the producer waits until it has taken them too.
        drained_.wait(lk, [this] { return failed_ || segments_.empty(); });
        if (failed_) return false;
        if (!Queue(bytes)) {
            Segment held;
            held.memory = std::move(bytes);
            held.charged = false;
            segments_.push_back(std::move(held));
            const bool wake = std::exchange(consumerIdle_, false);
            lk.unlock();
            if (wake) wake_();
            lk.lock();
            drained_.wait(lk, [this] { return failed_ || segments_.empty(); });
            return !failed_;
        }
    }
    const bool wake = std::exchange(consumerIdle_, false);
    lk.unlock();
    if (wake) wake_();
    return true;
}

void Spool::Close() {
    std::unique_lock lk(lock_);
    closed_ = true;
    const bool wake = std::exchange(consumerIdle_, false);
    lk.unlock();
    if (wake) wake_();
}

// Under lock: memory while it has room and nothing waits in the file, else the file.
bool Spool::Queue(std::string& bytes) {
    const bool inFile = !segments_.empty() && segments_.back().memory.empty();
    if (!inFile && memory_ + bytes.size() <= MemoryBound) {
        if (!budget_.charge(bytes.size())) return false;
        memory_ += bytes.size();
        Segment piece;
        piece.memory = std::move(bytes);
        segments_.push_back(std::move(piece));
        return true;
    }
    const off_t from = fileEnd_;
    if (!ToFile(bytes)) return false;
    if (inFile) {
        segments_.back().to = fileEnd_;
    } else {
        Segment range;
        range.from = from;
        range.to = fileEnd_;
        segments_.push_back(range);
    }
    return true;
}

bool Spool::ToFile(std::string_view bytes) {
    if (noFile_) return false;
    if (!file_) {
        file_ = std::make_unique<os::TempFile>();
        if (!file_->Created()) {
            file_.reset();
            noFile_ = true;
            return false;
        }
    }
    if (!RoomOnDisk(file_->Descriptor(), bytes.size()) || !budget_.charge(bytes.size())) return false;
    if (!file_->Write(bytes)) {
        budget_.release(bytes.size());
        // A full disk may have taken part of them: the file is cut back to what is charged.
        if (!file_->Truncate(fileEnd_)) noFile_ = true;
        return false;
    }
    fileEnd_ += static_cast<off_t>(bytes.size());
    return true;
}

Spool::Front Spool::Take() {
    std::lock_guard lk(lock_);
    Front front;
    if (failed_ || segments_.empty()) {
        consumerIdle_ = !closed_ && !failed_;
        return front;
    }
    const Segment& first = segments_.front();
    if (!first.memory.empty()) {
        front.memory = std::string_view(first.memory).substr(first.taken);
    } else {
        front.file = file_->Descriptor();
        front.offset = first.from;
        front.length = static_cast<size_t>(first.to - first.from);
    }
    return front;
}

void Spool::Taken(size_t n) {
    std::lock_guard lk(lock_);
    if (failed_ || segments_.empty()) return;
    Segment& first = segments_.front();
    if (!first.memory.empty()) {
        first.taken += n;
        if (first.taken < first.memory.size()) return;
        if (first.charged) {
            memory_ -= first.memory.size();
            budget_.release(first.memory.size());
        }
    } else {
        first.from += static_cast<off_t>(n);
        if (first.from < first.to) return;
        // The file is taken to its end: its disk goes back, and it starts again from nothing.
        budget_.release(static_cast<uint64_t>(fileEnd_));
        fileEnd_ = 0;
        if (!file_->Truncate(0)) file_.reset();
    }
    segments_.pop_front();
    if (segments_.empty()) drained_.notify_all();
}

void Spool::Fail() {
    std::lock_guard lk(lock_);
    failed_ = true;
    ReleaseAll();
    segments_.clear();
    drained_.notify_all();
}

bool Spool::Done() const {
    std::lock_guard lk(lock_);
    return !failed_ && closed_ && segments_.empty();
}

void Spool::ReleaseAll() {
    if (memory_ + static_cast<uint64_t>(fileEnd_) > 0) budget_.release(memory_ + static_cast<uint64_t>(fileEnd_));
    memory_ = 0;
    fileEnd_ = 0;
    file_.reset();
}

}  // namespace http
