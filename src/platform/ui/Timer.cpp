/*
 * Runs each Timer on a QTimer or, once UseVirtualClock has been called, on a process-wide virtual
 * clock that tests move by hand. Every Timer's Impl sits in the clock's list from construction to
 * destruction. Update puts an Impl into whichever mode is in force after each change of its
 * enabled state or interval. Advance walks that list, fires the earliest due tick each round and
 * schedules that timer again one interval on, so ticks come in time order and, at one moment, in
 * the order they were scheduled.
 */
#include "platform/ui/Timer.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Internal.h"
#include "platform/ui/TestHooks.h"

namespace ui {

struct Timer::Impl {
    // Lets the clock, which holds only Impl pointers, reach the owning Timer's OnTimer.
    Timer* self = nullptr;
    uint32_t interval = 1000;
    bool enabled = false;
    std::unique_ptr<QTimer> qt;
    uint64_t due = 0;    // virtual clock: the next tick
    uint64_t order = 0;  // virtual clock: among ticks due at one moment, the lower goes first
};

namespace {

struct VirtualClock {
    bool active = false;
    uint64_t now = 0;
    // Rises with each scheduling, giving the tie-break value stored in order.
    uint64_t counter = 0;
    std::vector<Timer::Impl*> timers;
};

VirtualClock& Clock() {
    static VirtualClock clock;
    return clock;
}

// Under the virtual clock the QTimer always stays stopped, and due is set even for a disabled
// timer because Advance checks enabled and interval itself; with now at 500 and interval 1000, the
// next tick falls at 1500.
void Update(Timer::Impl& d) {
    VirtualClock& clock = Clock();
    if (clock.active) {
        d.qt->stop();
        d.due = clock.now + d.interval;
        d.order = ++clock.counter;
    } else if (d.enabled && d.interval > 0) {
        d.qt->start(static_cast<int>(d.interval));
    } else {
        d.qt->stop();
    }
}

}  // namespace

bool detail::VirtualClockActive() { return Clock().active; }

Timer::Timer(uint32_t interval, bool enabled) : d_(std::make_unique<Impl>()) {
    d_->self = this;
    d_->interval = interval;
    d_->enabled = enabled;
    d_->qt = std::make_unique<QTimer>();
    Timer* self = this;
    // The QTimer is the connection's context, so the lambda goes with it, and OnTimer is read at
    // each timeout, so it may be assigned after construction.
    QObject::connect(d_->qt.get(), &QTimer::timeout, d_->qt.get(), [self] {
        Guard([self] {
            if (self->OnTimer) self->OnTimer();
        });
    });
    // Registered before Update, so a later UseVirtualClock also switches this timer.
    Clock().timers.push_back(d_.get());
    Update(*d_);
}

Timer::~Timer() {
    auto& timers = Clock().timers;
    // Removed before the Impl is freed, so Advance never picks it up afterwards.
    timers.erase(std::remove(timers.begin(), timers.end(), d_.get()), timers.end());
}

bool Timer::Enabled() const { return d_->enabled; }

void Timer::SetEnabled(bool enabled) {
    // Returning here keeps a running count when an enabled timer is enabled again.
    if (d_->enabled == enabled) return;
    d_->enabled = enabled;
    Update(*d_);
}

uint32_t Timer::Interval() const { return d_->interval; }

void Timer::SetInterval(uint32_t interval) {
    d_->interval = interval;
    Update(*d_);
}

namespace test {

void UseVirtualClock() {
    VirtualClock& clock = Clock();
    clock.active = true;
    for (Timer::Impl* t : clock.timers) Update(*t);
}

// From now 0, a 300 ms timer A and a 500 ms timer B with Advance(1000) tick A at 300, B at 500, A
// at 600 and 900, and B at 1000, leaving A due at 1200.
void Advance(uint32_t milliseconds) {
    VirtualClock& clock = Clock();
    const uint64_t target = clock.now + milliseconds;
    for (;;) {
        Timer::Impl* next = nullptr;
        for (Timer::Impl* t : clock.timers) {
            if (!t->enabled || t->interval == 0 || t->due > target) continue;
            if (!next || t->due < next->due || (t->due == next->due && t->order < next->order)) next = t;
        }
        if (!next) break;
        clock.now = std::max(clock.now, next->due);
        // Rescheduled before the handler runs, so a handler that changes the interval or disables
        // the timer has the last word.
        next->due = clock.now + next->interval;
        next->order = ++clock.counter;
        Timer* timer = next->self;
        Guard([timer] {
            if (timer->OnTimer) timer->OnTimer();
        });
        // Between ticks the message loop runs: queued calls, activation, repaints.
        QCoreApplication::processEvents();
    }
    // The clock reaches the target even with no tick due: Advance(250) with only the 300 ms timer
    // leaves now at 250, and a later Advance(50) fires it.
    clock.now = std::max(clock.now, target);
}

uint64_t Now() { return Clock().now; }

}  // namespace test

}  // namespace ui
