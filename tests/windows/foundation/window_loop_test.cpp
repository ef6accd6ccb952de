/*
 * Checks on a live Windows message queue that the loop runs timers, posts, resumed tasks and waits
 * in the right order and on the right thread. Each test builds its own WindowLoop on the test
 * thread, queues callbacks that record what ran in captured locals, and pumps messages until a
 * condition holds. To show that something does not happen, a test pumps with a condition that is
 * never true for a fixed time. Two tests add a message-only window beside the loop's own; its
 * procedure counts into g_otherMessages, which they share and therefore reset before use.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/task.h"
#include "platform/window_loop.h"
#include "support/win_pump.h"

using namespace quelvar;
using quelvar::platform::WindowLoop;
using quelvar::testing::pumpUntil;

namespace {

// The loop is held by reference across both suspensions, so it must outlive the task. The result 7
// comes only after two resumptions, about 60 ms in.
Task<int> sumAfterDelays(Loop& loop) {
    co_await delay(30, loop);
    co_await delay(30, loop);
    co_return 7;
}

}  // namespace

TEST(WindowLoop, TimersFireInOrderAndCancelledOnesDoNot) {
    WindowLoop loop;
    ASSERT_TRUE(loop.valid());
    std::vector<std::string> fired;
    // Started out of due order, 120 ms before 20 ms, so the expected order can only come from the
    // due times.
    loop.startTimer(120, [&] { fired.push_back("late"); });
    loop.startTimer(20, [&] { fired.push_back("early"); });
    TimerId cancelled = loop.startTimer(60, [&] { fired.push_back("cancelled"); });
    loop.cancelTimer(cancelled);
    ASSERT_TRUE(pumpUntil([&] { return fired.size() >= 2; }));
    // Had the cancelled timer fired at 60 ms, two entries would already have ended the first pump.
    // This one leaves time for everything due by 120 ms, so the comparison sees the full list.
    pumpUntil([] { return false; }, 150);
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
}

TEST(WindowLoop, PeriodicTimerRepeatsAndStopsWhenCancelled) {
    WindowLoop loop;
    int ticks = 0;
    const Millis start = loop.now();
    TimerId id = 0;
    // The callback reads the id by reference, after the assignment, and cancels its own timer
    // while that timer's callback is still running.
    id = loop.startTimer(20, [&] {
        if (++ticks == 5) loop.cancelTimer(id);
    }, true);
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 5; }));
    // Five periods of 20 ms are 100 ms; one period is allowed for timer granularity, so 80 ms is
    // enough.
    EXPECT_GE(loop.now() - start, 5 * 20 - 20);
    // Six more periods, in which a timer that was not really cancelled would tick again.
    pumpUntil([] { return false; }, 120);
    EXPECT_EQ(ticks, 5);
}

TEST(WindowLoop, PostsFromOtherThreadsRunOnTheLoopThreadInOrder) {
    WindowLoop loop;
    const DWORD uiThread = GetCurrentThreadId();
    std::vector<int> seen;
    bool allOnUiThread = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&, i] {
                // No lock is needed: the vector is filled and read on the loop's thread, which the
                // flag below confirms.
                seen.push_back(i);
                allOnUiThread = allOnUiThread && GetCurrentThreadId() == uiThread;
            });
    });
    worker.join();
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 100; }));
    EXPECT_TRUE(allOnUiThread);
    // Each post carries its own copy of i, so position i must hold the value i.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(WindowLoop, TasksResumeOnTheRealLoop) {
    WindowLoop loop;
    Task<int> t = sumAfterDelays(loop);
    ASSERT_TRUE(pumpUntil([&] { return t.isReady(); }));
    EXPECT_EQ(t.get(), 7);
}

TEST(WindowLoop, AFailingCallbackIsLoggedAndTheLoopGoesOn) {
    WindowLoop loop;
    bool after = false;
    loop.post([] { throw std::runtime_error("boom"); });
    loop.post([&] { after = true; });
    EXPECT_TRUE(pumpUntil([&] { return after; }));
}

// A full message queue refuses the wake-up message; the posts still run,
// and so do later ones.
TEST(WindowLoop, ARefusedWakeUpIsRetriedAndTheQueueDrains) {
    WindowLoop loop;
    // Both rounds use the same loop, so the second also shows that the first left it able to wake
    // up.
    for (bool fromWorker : {true, false}) {
        loop._refuseWakeUpsForTests(3);
        int ran = 0;
        auto postTwo = [&] {
            loop.post([&] { ++ran; });
            loop.post([&] { ++ran; });
        };
        if (fromWorker) std::thread(postTwo).join();
        else postTwo();
        ASSERT_TRUE(pumpUntil([&] { return ran == 2; })) << (fromWorker ? "worker" : "ui thread");
        bool later = false;
        loop.post([&] { later = true; });
        EXPECT_TRUE(pumpUntil([&] { return later; }));
    }
}

TEST(WindowLoop, ALoopDestroyedWhileRetryingAWakeUpStopsTheRetry) {
    bool ran = false;
    {
        WindowLoop loop;
        // A count far too high to be used up in 50 ms, so the loop is destroyed with its post
        // still waiting.
        loop._refuseWakeUpsForTests(1000000);
        loop.post([&] { ran = true; });
        Sleep(50);  // the retry is running on the thread pool
    }
    // Leaves time for a stray retry, then pumps whatever it might have posted. The flag lives
    // outside the block because a late callback would still write to it.
    Sleep(50);
    pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(ran);
}

namespace {

// Work of `ms` milliseconds on the UI thread (a parse, a layout).
void busyFor(int ms) {
    // Spins instead of sleeping, and dispatches no messages, so the thread is truly occupied for
    // the whole time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
    }
}

int g_otherMessages = 0;
LRESULT CALLBACK otherWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 7) {
        ++g_otherMessages;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

// A flood of posted work runs in slices: a message for another window of the
// thread (input, painting, the host's own) waits one slice, not the flood.
TEST(WindowLoop, PostedWorkRunsInSlicesAndOtherMessagesGoBetween) {
    WindowLoop loop;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &otherWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuelvarOtherWindowForTests";
    RegisterClassExW(&wc);
    HWND other = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(other, nullptr);
    g_otherMessages = 0;
    constexpr int kTasks = 100, kTaskMs = 5;  // half a second of work
    int ran = 0;
    for (int i = 0; i < kTasks; ++i) loop.post([&] {
        busyFor(kTaskMs);
        ++ran;
    });
    // Queued behind all 100 tasks, so a loop that drained them in one go would let it through only
    // after about 500 ms.
    PostMessageW(other, WM_APP + 7, 0, 0);
    const auto posted = std::chrono::steady_clock::now();
    int ranWhenOtherCame = -1;
    long long waitedMs = -1;
    ASSERT_TRUE(pumpUntil([&] {
        // Taken once, when the message is first seen to have arrived; -1 marks that it has not.
        if (ranWhenOtherCame < 0 && g_otherMessages > 0) {
            ranWhenOtherCame = ran;
            waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - posted).count();
        }
        return ran == kTasks && g_otherMessages > 0;
    }, 20000, 1));
    std::cout << "other message after " << waitedMs << " ms, " << ranWhenOtherCame << " tasks" << std::endl;
    // Fewer than 50 of the 100 tasks may come first. The time limit below is stricter: at 5 ms
    // each, 100 ms is room for about 20.
    EXPECT_LT(ranWhenOtherCame, kTasks / 2);
    EXPECT_LT(waitedMs, 100);
    DestroyWindow(other);
}

// A wait for work on the loop: another window's posted messages (an embedded
// browser's completions) are dispatched only when the wait pumps the whole
// thread, which also keeps a WM_QUIT it meets for the thread's own loop.
TEST(WindowLoop, AWaitPumpsTheThreadsOtherWindowsOnlyWhenAsked) {
    struct Case {
        WindowLoop::Pump pump;
        bool otherDispatched;
    };
    for (const Case& c : {Case{WindowLoop::Pump::ownWindow, false}, Case{WindowLoop::Pump::thread, true}}) {
        SCOPED_TRACE(c.otherDispatched ? "thread" : "own window");
        WindowLoop loop;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &otherWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QuelvarOtherWindowForTests";
        // The result is not checked: the class stays registered after the first use, so a later
        // registration of the same name fails while creating the window still works.
        RegisterClassExW(&wc);
        HWND other =
            CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(other, nullptr);
        g_otherMessages = 0;
        // The work waited for finishes only once the other window had its message.
        bool done = false;
        PostMessageW(other, WM_APP + 7, 0, 0);
        // Periodic, because a single check might come before the message is dispatched. It also
        // keeps the loop's own window busy in both cases, so only the pump mode makes the
        // difference.
        loop.startTimer(50, [&] { done = g_otherMessages > 0; }, true);
        const bool finished = loop.runUntil([&] { return done; }, 400, c.pump);
        EXPECT_EQ(finished, c.otherDispatched);
        EXPECT_EQ(g_otherMessages > 0, c.otherDispatched);
        if (c.otherDispatched) {
            // The quit request is pending before the wait begins, and the wait must still run to
            // its end.
            PostQuitMessage(3);
            g_otherMessages = 0;
            PostMessageW(other, WM_APP + 7, 0, 0);
            done = false;
            EXPECT_TRUE(loop.runUntil([&] { return done; }, 2000, c.pump));
            MSG quit;
            // The quit message must still be there with its exit code 3. Removing it also keeps it
            // from ending a later message loop on this thread.
            ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
            EXPECT_EQ(quit.wParam, 3u);
        }
        MSG left;
        // In the own-window case the message is still queued. It is removed without being
        // dispatched, so the counter does not move.
        while (PeekMessageW(&left, other, 0, 0, PM_REMOVE)) {
        }
        DestroyWindow(other);
    }
}
