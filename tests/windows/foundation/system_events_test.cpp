// The session window on real window messages: what Windows sends reaches the
// watches, and the answer to the end of the session waits for their work
// while only the UI loop runs.
#include <gtest/gtest.h>
#include <windows.h>
#include <wtsapi32.h>

#include <string>
#include <thread>
#include <vector>

#include "core/task.h"
#include "platform/system_events.h"
#include "platform/window_loop.h"
#include "support/win_pump.h"

using namespace quelvar;
using quelvar::platform::SessionEvent;
using quelvar::platform::SystemEventWatch;
using quelvar::platform::WindowLoop;

namespace {

HWND sessionWindow() { return FindWindowW(L"Quelvar_SessionEvents", nullptr); }

}  // namespace

TEST(SessionWindow, IsAHiddenTopLevelWindowWhileAWatchLives) {
    WindowLoop loop;
    ASSERT_EQ(sessionWindow(), nullptr);
    {
        SystemEventWatch first(loop, {});
        HWND window = sessionWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(IsWindowVisible(window));
        // Top-level (a message-only window would get no broadcasts).
        EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
        {
            SystemEventWatch second(loop, {});
            EXPECT_EQ(sessionWindow(), window);
        }
        EXPECT_EQ(sessionWindow(), window);
    }
    EXPECT_EQ(sessionWindow(), nullptr);
}

TEST(SessionWindow, SessionAndPowerMessagesReachTheWatch) {
    WindowLoop loop;
    std::vector<SessionEvent> heard;
    SystemEventWatch::Handlers handlers;
    handlers.onSessionEvent = [&](SessionEvent e) { heard.push_back(e); };
    SystemEventWatch watch(loop, handlers);
    HWND window = sessionWindow();
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
    SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, 0);  // not ours
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
    EXPECT_EQ(heard, (std::vector<SessionEvent>{SessionEvent::locked, SessionEvent::suspending, SessionEvent::resumed,
                                               SessionEvent::unlocked}));
}

namespace {
// Another window of the thread, as an embedded browser's own: its posted
// message is the completion the end-of-session work waits for.
bool g_completionDelivered = false;
LRESULT CALLBACK completionWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER + 7) {
        g_completionDelivered = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
}  // namespace

// The work needs the loop's timers, a post from another thread and a message
// posted to another window of the thread (which the wait delivers).
TEST(SessionWindow, TheAnswerToTheEndOfTheSessionWaitsForTheWork) {
    WindowLoop loop;
    bool done = false;
    int ends = 0;
    g_completionDelivered = false;
    SystemEventWatch::Handlers handlers;
    handlers.onEndSession = [&]() -> Task<void> {
        ++ends;
        co_await delay(150, loop);
        Completion<void> fromWorker;
        std::thread worker([&loop, fromWorker]() mutable { loop.post([fromWorker]() mutable { fromWorker.resolve(); }); });
        worker.detach();
        co_await fromWorker.task();
        while (!g_completionDelivered) co_await delay(20, loop);
        done = true;
    };
    SystemEventWatch watch(loop, handlers);
    HWND window = sessionWindow();
    ASSERT_NE(window, nullptr);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &completionWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuelvarCompletionWindowForTests";
    RegisterClassExW(&wc);
    HWND other = CreateWindowExW(0, wc.lpszClassName, L"other", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                 nullptr);
    ASSERT_NE(other, nullptr);
    PostMessageW(other, WM_USER + 7, 0, 0);

    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_EQ(ends, 0);  // nothing before the end is certain
    SendMessageW(window, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(ends, 0);  // the end was called off
    EXPECT_FALSE(g_completionDelivered);

    const ULONGLONG before = GetTickCount64();
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(done);
    EXPECT_TRUE(g_completionDelivered);
    EXPECT_EQ(ends, 1);
    EXPECT_GE(GetTickCount64() - before, 100u);
    DestroyWindow(other);
}

TEST(SessionWindow, TheAnswerIsGivenAfterItsBoundWhenTheWorkHangs) {
    WindowLoop loop;
    Completion<void> never;
    SystemEventWatch::Handlers handlers;
    handlers.onEndSession = [&] { return never.task(); };
    SystemEventWatch watch(loop, handlers);
    const ULONGLONG before = GetTickCount64();
    SendMessageW(sessionWindow(), WM_ENDSESSION, TRUE, 0);
    const ULONGLONG took = GetTickCount64() - before;
    EXPECT_GE(took, static_cast<ULONGLONG>(SystemEventWatch::kEndSessionBoundMs) - 50);
    EXPECT_LT(took, static_cast<ULONGLONG>(SystemEventWatch::kEndSessionBoundMs) + 3000);
    never.resolve();
}
