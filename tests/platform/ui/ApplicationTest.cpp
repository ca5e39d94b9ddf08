/*
 * Checks that work started on any thread is handed to the main thread's message loop through
 * ui::Application::Queue, and how Terminate ends that loop. Worker threads queue calls, ask for
 * message boxes or arm timers. The test thread acts as the main thread and drives the queue with
 * ui::test::ProcessEventsUntil, ProcessMessages or Application::Run. Each test then asserts which
 * thread ran each call and in what order. ui::test::DialogRecorder records boxes instead of
 * showing them and answers them from its answers list, so a worker's MessageBox returns IDNO here.
 */
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Watchdog.h"

namespace {

TEST(Application, CallQueuedFromAWorkerRunsOnTheMainThread) {
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        EXPECT_FALSE(ui::Application::IsMainThread());
        ui::Application::Queue([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    // The worker is joined before the check, so its Queue call has already returned; ran still
    // being false proves the call was deferred rather than run on the worker.
    worker.join();
    EXPECT_FALSE(ran) << "a queued call waits for the main thread's message loop";
    // ProcessEventsUntil pumps the main thread's queue until the predicate holds. The ASSERT ends
    // the test if it gives up first, so ranOn is compared only after the call really ran.
    ASSERT_TRUE(ui::test::ProcessEventsUntil([&] { return ran.load(); }));
    EXPECT_EQ(ranOn, main);
    EXPECT_TRUE(ui::Application::IsMainThread());
}

TEST(Application, MessageBoxAskedOnAWorkerIsShownByTheMainThreadWhileTheWorkerWaits) {
    ui::test::DialogRecorder boxes;
    boxes.answers.push_back(ui::IDNO);
    ui::Form owner;
    std::atomic<bool> returned{false};
    std::thread::id shownOn;
    bool workerWaited = false;
    boxes.onBox = [&](const ui::test::Box&) {
        shownOn = std::this_thread::get_id();
        // The handler runs while the box is shown. workerWaited captures whether MessageBox had
        // not yet returned on the worker at that moment, which shows the worker blocks until the
        // main thread answers.
        workerWaited = !returned;
    };
    int answer = 0;
    std::thread worker([&] {
        answer = ui::MessageBox(&owner, "Текст", "Заголовок", ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_TOPMOST);
        returned = true;
    });
    // The main thread must pump here before joining; joining first would leave the worker waiting
    // for a box that only the main thread can show.
    ASSERT_TRUE(ui::test::ProcessEventsUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(answer, ui::IDNO);
    EXPECT_EQ(shownOn, std::this_thread::get_id());
    EXPECT_TRUE(workerWaited);
    // Exactly one box is recorded. Each flag bit is checked separately: MB_YESNO gives YesNo
    // buttons, MB_ICONQUESTION gives the Question icon and MB_TOPMOST sets topmost.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const ui::test::Box& box = boxes.boxes[0];
    EXPECT_EQ(box.owner, &owner);
    EXPECT_EQ(box.text, "Текст");
    EXPECT_EQ(box.caption, "Заголовок");
    EXPECT_EQ(box.icon, ui::test::BoxIcon::Question);
    EXPECT_EQ(box.buttons, ui::test::BoxButtons::YesNo);
    EXPECT_TRUE(box.topmost);
}

TEST(Application, TimerArmedFromAWorkerTicksOnTheMainThread) {
    ui::Timer timer(1000, false);
    std::thread::id tickedOn;
    int ticks = 0;
    timer.OnTimer = [&] {
        tickedOn = std::this_thread::get_id();
        ++ticks;
    };
    // SetEnabled is queued instead of being called on the worker, so the timer is armed on the
    // main thread; the test then waits until Enabled() turns true.
    std::thread worker([&] { ui::Application::Queue([&] { timer.SetEnabled(true); }); });
    worker.join();
    ASSERT_TRUE(ui::test::ProcessEventsUntil([&] { return timer.Enabled(); }));
    // Advance moves the test clock. After 999 of the 1000-unit interval no tick has come, and the
    // 1000th unit fires exactly one tick, on the main thread.
    ui::test::Advance(999);
    EXPECT_EQ(ticks, 0);
    ui::test::Advance(1);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(tickedOn, std::this_thread::get_id());
}

TEST(Application, TerminateEndsEveryOpenModalLoopAndThenTheMessageLoop) {
    ui::Form main, outer, inner;
    Watchdog watchdog;
    std::vector<std::string> events;
    // The calls nest three deep. This queued call opens outer's modal loop, outer's OnShow queues
    // inner's modal loop, and inner's OnShow queues Terminate, so Terminate runs inside two modal
    // loops.
    ui::Application::Queue([&] {
        events.push_back("outer:" + std::to_string(outer.ShowModal()));
    });
    outer.OnShow = [&] {
        ui::Application::Queue([&] { events.push_back("inner:" + std::to_string(inner.ShowModal())); });
    };
    inner.OnShow = [&] {
        ui::Application::Queue([&] {
            events.push_back("terminate");
            ui::Application::Terminate();
        });
    };
    ui::Application::Run();
    // Terminate ends the innermost modal loop first. Both ShowModal calls return 2, inner before
    // outer, and only after that does Run itself return.
    EXPECT_EQ(events, (std::vector<std::string>{"terminate", "inner:2", "outer:2"}));
    EXPECT_FALSE(outer.Visible());
    EXPECT_TRUE(ui::Application::Terminated());
}

TEST(Application, RunReturnsAtOnceWhenTerminateCameFirst) {
    ui::Form main;
    // Terminate comes before Run, so Run must see the terminated state and return without entering
    // the loop.
    ui::Application::Terminate();
    ui::Application::Run();
    EXPECT_FALSE(main.Visible()) << "the main form is not shown for a program that already ended";
}

// While the program ends the main thread may join a worker (the web server's connections); a worker
// waiting for a box must then be released instead of holding the end of the program.
TEST(Application, TerminateReleasesAWorkerWaitingForTheMainThread) {
    ui::test::DialogRecorder boxes;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        ui::MessageBox(nullptr, "Ошибка", "Ошибка", ui::MB_OK | ui::MB_ICONERROR);
        returned = true;
    });
    // Terminate is called again and again because the worker may not have queued its box yet when
    // the first call comes. The loop ends only once the worker's MessageBox has returned.
    while (!returned) {
        ui::Application::Terminate();  // never processes the queued box
        std::this_thread::yield();
    }
    worker.join();
    // Pumping the queue after the join shows that the dropped request leaves nothing behind to be
    // shown later.
    ui::Application::ProcessMessages();
    EXPECT_TRUE(boxes.boxes.empty()) << "a box dropped at the end is not shown afterwards";
    // Clears the terminated state that Terminate set during this test.
    ui::test::ResetTerminated();
}

}  // namespace
