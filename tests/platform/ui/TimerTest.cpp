/*
 * Drives ui::Timer on the virtual clock of the test hooks: Advance moves Now forward and fires
 * each due tick in time order, so every expectation is exact to the millisecond. The tests cover
 * switching a timer on and changing its interval, which restart its count, handlers that switch
 * timers or advance the clock themselves, and an exception in a tick going to the error box.
 */
#include "platform/ui/Timer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/TestHooks.h"

namespace {

TEST(Timer, VirtualClockFiresDueTicksInTimeOrder) {
    const uint64_t start = ui::test::Now();
    ui::Timer fast(25, true), slow(40, true);
    std::vector<std::string> ticks;
    fast.OnTimer = [&] { ticks.push_back("25@" + std::to_string(ui::test::Now() - start)); };
    slow.OnTimer = [&] { ticks.push_back("40@" + std::to_string(ui::test::Now() - start)); };
    ui::test::Advance(100);
    // Due times up to 100: fast at 25, 50, 75 and 100, slow at 40 and 80; slow's next tick at 120
    // is past the end.
    EXPECT_EQ(ticks, (std::vector<std::string>{"25@25", "40@40", "25@50", "25@75", "40@80", "25@100"}));
    EXPECT_EQ(ui::test::Now() - start, 100u);
}

TEST(Timer, SwitchingOnStartsTheCountAndSwitchingAnEnabledTimerOnChangesNothing) {
    ui::Timer timer(1000, false);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    ui::test::Advance(5000);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    ui::test::Advance(600);
    timer.SetEnabled(true);
    // The second SetEnabled(true) at 600 leaves the count alone, so the tick still comes 1000
    // after the first switch-on: 600 + 400.
    ui::test::Advance(400);
    EXPECT_EQ(ticks, 1);
    timer.SetInterval(300);  // a new interval counts from now
    ui::test::Advance(299);
    EXPECT_EQ(ticks, 1);
    ui::test::Advance(1);
    EXPECT_EQ(ticks, 2);
    timer.SetEnabled(false);
    ui::test::Advance(1000);
    EXPECT_EQ(ticks, 2);
}

TEST(Timer, HandlerMayStopItselfAndAdvanceTheClock) {
    ui::Timer outer(100, true), inner(10, true);
    int innerTicks = 0;
    inner.OnTimer = [&] { ++innerTicks; };
    outer.OnTimer = [&] {
        outer.SetEnabled(false);
        inner.SetEnabled(false);
        inner.SetEnabled(true);
        ui::test::Advance(30);  // as a modal dialog's script does
    };
    ui::test::Advance(100);
    // Inner ticks at 10 to 90 give 9. At 100 the outer handler switches inner off and on, which
    // restarts its count, so no inner tick comes at 100. Its nested Advance(30) then gives ticks
    // at 110, 120 and 130.
    EXPECT_EQ(innerTicks, 9 + 3);
    EXPECT_FALSE(outer.Enabled());
}

TEST(Timer, ExceptionInATickGoesToTheErrorBoxAndTheTimerGoesOn) {
    ui::test::DialogRecorder boxes;
    ui::Timer timer(10, true);
    int ticks = 0;
    timer.OnTimer = [&] {
        if (++ticks == 1) throw std::runtime_error("tick failed");
    };
    ui::test::Advance(20);
    // The failed first tick does not stop the timer: the second tick at 20 still comes.
    EXPECT_EQ(ticks, 2);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "tick failed");
}

}  // namespace
