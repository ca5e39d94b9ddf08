#include "settings/FairLock.h"

#include <utility>

namespace {

thread_local const std::string* t_turnKey = nullptr;

}  // namespace

TurnKey::TurnKey(std::string key) : key_(std::move(key)), outer_(t_turnKey) { t_turnKey = &key_; }

TurnKey::~TurnKey() { t_turnKey = outer_; }

const std::string* TurnKey::Current() { return t_turnKey; }

void FairLock::lock() {
    const std::string* named = TurnKey::Current();
    Key key = named ? Key(*named) : Key(std::this_thread::get_id());
    std::unique_lock guard(mutex_);
    if (!held_) {
        held_ = true;
        return;
    }
    Waiter self;
    const auto [queue, first] = waiting_.try_emplace(std::move(key));
    if (first) turns_.push_back(queue);  // a key that comes takes its place at the end of the round
    queue->second.push_back(&self);
    ++count_;
    self.turn.wait(guard, [&] { return self.granted; });
}

void FairLock::unlock() {
    std::lock_guard guard(mutex_);
    if (turns_.empty()) {
        held_ = false;
        return;
    }
    const Queues::iterator queue = turns_.front();
    turns_.pop_front();
    Waiter* next = queue->second.front();
    queue->second.pop_front();
    --count_;
    if (queue->second.empty()) waiting_.erase(queue);
    else turns_.push_back(queue);  // its next waiter waits for the others' turns
    next->granted = true;          // the lock stays held: it passes to the waiter
    next->turn.notify_one();
}

size_t FairLock::Waiting() const {
    std::lock_guard guard(mutex_);
    return count_;
}
