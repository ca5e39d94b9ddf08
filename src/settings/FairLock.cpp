/*
 * Grants one lock in turns. Each thread's innermost TurnKey, kept in a thread-local chain, names
 * the key it waits under. A release hands the lock straight to the next waiter, taken first from
 * the requests under way and then from the beginners. A request enters had_ the first time it gets
 * the lock and leaves when its TurnKey ends, and that decides whether its later waits count as
 * under way.
 */
#include "settings/FairLock.h"

#include <algorithm>
#include <utility>

namespace {

thread_local TurnKey* t_turnKey = nullptr;

}  // namespace

// TurnKeys nest as a stack per thread, so they must end on their own thread in the reverse order
// of their making.
TurnKey::TurnKey(std::string key) : key_(std::move(key)), outer_(t_turnKey) { t_turnKey = this; }

TurnKey::~TurnKey() {
    t_turnKey = outer_;
    for (FairLock* lock : had_) lock->Ended(*this);
}

TurnKey* TurnKey::Current() { return t_turnKey; }

void FairLock::Round::Add(Key key, Waiter& waiter) {
    const auto [queue, first] = waiting_.try_emplace(std::move(key));
    if (first) turns_.push_back(queue);  // a key that comes takes its place at the end of the round
    queue->second.push_back(&waiter);
}

// Example: A waits with a1 and a2, B with b1. Turns A,B give a1 (turns become B,A), then b1 (B
// leaves), then a2.
FairLock::Waiter* FairLock::Round::Take() {
    if (turns_.empty()) return nullptr;
    const Queues::iterator queue = turns_.front();
    turns_.pop_front();
    Waiter* next = queue->second.front();
    queue->second.pop_front();
    if (queue->second.empty()) waiting_.erase(queue);
    else turns_.push_back(queue);  // its next waiter waits for the others' turns
    return next;
}

void FairLock::Round::Defer(const Key& key) {
    const Queues::iterator queue = waiting_.find(key);
    if (queue == waiting_.end()) return;
    std::erase(turns_, queue);
    turns_.push_back(queue);
}

bool FairLock::Leads(const TurnKey& request) const {
    const auto requests = had_.find(request.key_);
    return requests != had_.end() && requests->second.front() == &request;
}

void FairLock::Ended(const TurnKey& request) {
    std::lock_guard guard(mutex_);
    const auto requests = had_.find(request.key_);
    std::erase(requests->second, &request);
    if (requests->second.empty()) had_.erase(requests);
}

void FairLock::lock() {
    const TurnKey* request = TurnKey::Current();
    std::unique_lock guard(mutex_);
    if (held_) {
        Waiter self;
        self.request = request;
        if (!request) underWay_.Add(std::this_thread::get_id(), self);
        else (Leads(*request) ? underWay_ : beginning_).Add(request->key_, self);
        ++count_;
        // The waiter lives on this stack; unlock removes it from its round before granting, so no
        // round keeps its address after it returns.
        self.turn.wait(guard, [&] { return self.granted; });
    }
    held_ = true;
    if (request && std::find(request->had_.begin(), request->had_.end(), this) == request->had_.end()) {
        had_[request->key_].push_back(request);
        request->had_.push_back(this);
    }
}

void FairLock::unlock() {
    std::lock_guard guard(mutex_);
    Waiter* next = underWay_.Take();
    // A key whose request under way reads has its turn now: its next request begins after the others'.
    if (next && next->request) beginning_.Defer(next->request->key_);
    if (!next) next = beginning_.Take();
    if (!next) {
        held_ = false;
        return;
    }
    --count_;
    next->granted = true;  // the lock stays held: it passes to the waiter
    next->turn.notify_one();
}

size_t FairLock::Waiting() const {
    std::lock_guard guard(mutex_);
    return count_;
}
