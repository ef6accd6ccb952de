/*
 * Checks timers, posted tasks and coroutine results on a loop whose virtual clock the tests move
 * by hand. Due callbacks run inside advance, so a test lists what should happen in captured locals
 * and compares them right after the call. Coroutines start at once, suspend on a delay whose timer
 * the loop owns, and go on when the clock reaches it. Tests built on Completion need no loop,
 * because resolve wakes the waiters before it returns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_log.h"
#include "core/manual_loop.h"
#include "core/task.h"

using namespace quelvar;

TEST(ManualLoop, TimersFireInDueOrderAtTheirOwnTime) {
    ManualLoop loop;
    std::vector<std::string> fired;
    loop.startTimer(30, [&] { fired.push_back("c@" + std::to_string(loop.now())); });
    loop.startTimer(10, [&] { fired.push_back("a@" + std::to_string(loop.now())); });
    loop.startTimer(10, [&] { fired.push_back("b@" + std::to_string(loop.now())); });  // same time: creation order
    // Due one millisecond after the 30 that the first two advances add up to (9 + 21), so it must
    // stay out of the first comparison.
    loop.startTimer(31, [&] { fired.push_back("late"); });

    loop.advance(9);
    EXPECT_TRUE(fired.empty());
    loop.advance(21);  // to 30: exactly due counts
    EXPECT_EQ(fired, (std::vector<std::string>{"a@10", "b@10", "c@30"}));
    EXPECT_EQ(loop.now(), 30);
    loop.advance(1);
    EXPECT_EQ(fired.back(), "late");
}

TEST(ManualLoop, PeriodicTimerRepeatsUntilCancelledEvenFromItsOwnCallback) {
    ManualLoop loop;
    std::vector<Millis> ticks;
    // Declared before the callback so that it can be captured by reference; the assignment is done
    // before the first advance can run the callback.
    TimerId id = 0;
    id = loop.startTimer(20, [&] {
        ticks.push_back(loop.now());
        // Cancels during the tick at 60. Without it the advance to 1000 would record 50 ticks, and
        // a timer re-armed after its callback would still be pending.
        if (ticks.size() == 3) loop.cancelTimer(id);
    }, true);
    loop.advance(1000);
    EXPECT_EQ(ticks, (std::vector<Millis>{20, 40, 60}));
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(ManualLoop, CancelledAndReplacedTimersDoNotFire) {
    ManualLoop loop;
    int fired = 0;
    {
        Timer t = Timer::once(loop, 50, [&] { ++fired; });
        // Stops one millisecond short, so the timer is still pending when the block ends; the next
        // advance goes to 59, past its due time.
        loop.advance(49);
    }  // destroyed: cancelled
    loop.advance(10);
    EXPECT_EQ(fired, 0);

    // The increments tell the timers apart: 1 means only the second fired, 10 only the first, 11
    // both. From 59 they are due at 109 and 159, and the advance to 259 covers both.
    Timer t = Timer::once(loop, 50, [&] { fired += 10; });
    t = Timer::once(loop, 100, [&] { fired += 1; });  // replacing cancels the first
    loop.advance(200);
    EXPECT_EQ(fired, 1);
    loop.cancelTimer(12345);  // unknown ids are ignored
}

TEST(ManualLoop, TimerStartedByATimerRunsWithinTheSameAdvance) {
    ManualLoop loop;
    std::vector<Millis> at;
    loop.startTimer(10, [&] {
        at.push_back(loop.now());
        // Counts from the virtual time of the callback, 10, and not from the target of the
        // advance, so it is due at 15 and still inside it.
        loop.startTimer(5, [&] { at.push_back(loop.now()); });
    });
    loop.advance(15);
    EXPECT_EQ(at, (std::vector<Millis>{10, 15}));
}

TEST(ManualLoop, PostedTasksRunBeforeTheNextTimerAndPostsFromOtherThreadsArrive) {
    ManualLoop loop;
    std::vector<std::string> order;
    loop.startTimer(10, [&] {
        order.push_back("timer1");
        loop.post([&] { order.push_back("posted-by-timer"); });
    });
    // Due at the same time as the first timer, so the comparison shows that posted work runs even
    // between two timers of one instant.
    loop.startTimer(10, [&] { order.push_back("timer2"); });
    loop.advance(10);
    EXPECT_EQ(order, (std::vector<std::string>{"timer1", "posted-by-timer", "timer2"}));

    bool arrived = false;
    std::thread worker([&] { loop.post([&] { arrived = true; }); });
    // The limit turns a lost post into a failure instead of a hang. EXPECT rather than ASSERT
    // matters: returning before the join would destroy a joinable thread and end the process.
    EXPECT_TRUE(loop.runUntil([&] { return arrived; }, 5000));
    worker.join();
}

namespace {

Task<int> addLater(Loop& loop, int a, int b) {
    co_await delay(100, loop);
    co_return a + b;
}

// The coroutine keeps references to the loop and the list, so both must outlive it.
Task<int> chain(Loop& loop, std::vector<std::string>& steps) {
    steps.push_back("start");
    int x = co_await addLater(loop, 1, 2);
    steps.push_back("after first " + std::to_string(loop.now()));
    int y = co_await addLater(loop, x, 10);
    steps.push_back("after second " + std::to_string(loop.now()));
    co_return y;
}

// The exception leaves the coroutine after it was resumed by the loop, so it has to be kept in the
// task until somebody awaits it or calls get.
Task<void> failing(Loop& loop) {
    co_await delay(5, loop);
    throw std::runtime_error("boom");
}

Task<std::string> catches(Loop& loop) {
    try {
        co_await failing(loop);
    } catch (const std::exception& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "not reached";
}

Task<void> setLater(Loop& loop, int& out) {
    co_await delay(10, loop);
    out = 42;
}

}  // namespace

TEST(Task, CoroutinesRunUntilTheirFirstWaitAndResumeOnTheVirtualClock) {
    ManualLoop loop;
    std::vector<std::string> steps;
    Task<int> t = chain(loop, steps);
    EXPECT_EQ(steps, std::vector<std::string>{"start"});
    EXPECT_FALSE(t.isReady());
    loop.advance(99);
    EXPECT_EQ(steps.size(), 1u);
    loop.advance(1);
    // The second delay starts when the first ends at 100, so it is due at 200. The result is (1 +
    // 2) + 10 = 13.
    loop.advance(100);
    ASSERT_TRUE(t.isReady());
    EXPECT_EQ(t.get(), 13);
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "after first 100", "after second 200"}));
}

TEST(Task, ErrorsSurfaceAtTheAwaitAndInGet) {
    ManualLoop loop;
    Task<std::string> t = catches(loop);
    // A second failing task that nobody awaits, to show the error staying in the task itself until
    // get rethrows it.
    Task<void> raw = failing(loop);
    loop.advance(10);
    EXPECT_EQ(t.get(), "caught boom");
    EXPECT_TRUE(raw.failed());
    EXPECT_THROW(raw.get(), std::runtime_error);
}

TEST(Task, UnawaitedTaskStillFinishesAfterItsHandleIsGone) {
    ManualLoop loop;
    int result = 0;
    { Task<void> dropped = setLater(loop, result); }
    // The handle went at time 0 with the coroutine suspended until 10, so the coroutine must live
    // on without it. The variable it writes to is a local of the test and outlives it.
    loop.advance(10);
    EXPECT_EQ(result, 42);
}

TEST(Task, CompletionResolvesOnceAndWakesAwaiterAndCallbacks) {
    Completion<int> c;
    Task<int> t = c.task();
    int seen = 0;
    t.onDone([&] { seen = 1; });
    // The lambda takes the task as a parameter and captures nothing: the closure is gone after
    // this statement, while parameters live in the coroutine frame.
    auto awaiting = [](Task<int> in) -> Task<int> { co_return (co_await in) * 2; }(t);
    EXPECT_FALSE(awaiting.isReady());
    c.resolve(21);
    c.resolve(99);  // ignored
    c.reject(std::make_exception_ptr(std::runtime_error("late")));  // ignored
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(awaiting.get(), 42);
    EXPECT_EQ(t.get(), 21);
}

namespace {

Task<std::string> twice(Task<std::string> in) {
    std::string a = co_await in;
    co_return a + a;
}

// Both parameters are taken by value because the frame must own them while it waits; a reference
// to the caller's temporary string would dangle.
Task<std::string> prefixed(Task<std::string> in, std::string prefix) {
    co_return prefix + co_await in;
}

}  // namespace

TEST(Task, EveryAwaiterAndCallbackIsWokenInTheOrderTheyStartedWaiting) {
    Completion<std::string> c;
    Task<std::string> t = c.task();
    std::vector<std::string> order;
    t.onDone([&] { order.push_back("callback 1"); });
    Task<std::string> first = prefixed(t, "first ");
    first.onDone([&] { order.push_back("first awaiter"); });
    Task<std::string> second = twice(t);
    second.onDone([&] { order.push_back("second awaiter"); });
    t.onDone([&] { order.push_back("callback 2"); });

    c.resolve(std::string("ab"));
    // Each awaiter runs to its end inside resolve, which fires its own callback before the next
    // waiter of the task is woken.
    EXPECT_EQ(order, (std::vector<std::string>{"callback 1", "first awaiter", "second awaiter", "callback 2"}));
    EXPECT_EQ(first.get(), "first ab");
    EXPECT_EQ(second.get(), "abab");
    EXPECT_EQ(t.get(), "ab");  // awaiters copied it: the task still holds its result

    // Awaiting a finished task, again, still gives the result.
    EXPECT_EQ(twice(t).get(), "abab");
}

TEST(Task, ThrowingCallbackIsLoggedAndLosesNoWaiter) {
    std::vector<std::string> logged;
    // The sink is shared by the program and refers to a local, so it is removed before the ASSERT
    // below, which could return early.
    setDebugSink([&](const std::string& line) { logged.push_back(line); });
    Completion<int> c;
    Task<int> t = c.task();
    t.onDone([] { throw std::runtime_error("callback broke"); });
    auto awaiting = [](Task<int> in) -> Task<int> { co_return (co_await in) + 1; }(t);
    bool later = false;
    t.onDone([&] { later = true; });

    c.resolve(1);
    EXPECT_TRUE(awaiting.isReady());
    EXPECT_EQ(awaiting.get(), 2);
    EXPECT_TRUE(later);
    t.onDone([] { throw std::runtime_error("late callback broke"); });  // already done: runs now, also logged
    setDebugSink(nullptr);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("callback broke"), std::string::npos);
    EXPECT_NE(logged[1].find("late callback broke"), std::string::npos);
}

TEST(Task, ResultThatCannotBeCopiedIsTakenOnceAndASecondAwaitIsAnError) {
    Completion<std::unique_ptr<int>> c;
    Task<std::unique_ptr<int>> t = c.task();
    auto take = [](Task<std::unique_ptr<int>> in) -> Task<int> {
        std::unique_ptr<int> p = co_await in;
        co_return *p;
    };
    Task<int> first = take(t);
    // Waits behind the first, which moves the pointer out on resolve; this one and the later get
    // then find nothing to take.
    Task<int> second = take(t);
    c.resolve(std::make_unique<int>(7));
    EXPECT_EQ(first.get(), 7);
    EXPECT_THROW(second.get(), std::logic_error);
    EXPECT_THROW(t.get(), std::logic_error);
}

TEST(Task, SoleHandleAwaitedAsATemporaryMovesTheResultOut) {
    // A large result is not copied when only the awaiter can see it.
    struct Counted {
        int* copies;
        explicit Counted(int* c) : copies(c) {}
        // Counts copy construction only; a move carries the counter pointer over and leaves the
        // number alone.
        Counted(const Counted& o) : copies(o.copies) { ++*copies; }
        Counted(Counted&&) noexcept = default;
        Counted& operator=(const Counted&) = default;
        Counted& operator=(Counted&&) noexcept = default;
    };
    int copies = 0;
    ManualLoop loop;
    auto produce = [](Loop& l, int* n) -> Task<Counted> {
        co_await delay(5, l);
        co_return Counted(n);
    };
    // The temporary task is the only handle, so its result may be moved. The closure is a named
    // local because the body reads its captures after the delay.
    auto consume = [&](Loop& l) -> Task<void> { Counted got = co_await produce(l, &copies); (void)got; };
    Task<void> done = consume(loop);
    loop.advance(5);
    EXPECT_TRUE(done.isReady());
    EXPECT_EQ(copies, 0);
}

TEST(Task, WaiterOfATaskDroppedWithItsLoopIsNeverResumed) {
    // The loop owns the pending timer that would finish the delay; once the
    // loop is gone, the waiting coroutine is abandoned, not resumed.
    bool resumed = false;
    Task<void> waiting;
    {
        ManualLoop loop;
        waiting = [](Loop& l, bool& r) -> Task<void> {
            co_await delay(100, l);
            r = true;
        }(loop, resumed);
        loop.advance(50);
    }
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(waiting.isReady());
}
