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

// The work needs the loop's timers and a post from another thread; a message
// posted meanwhile to another window of the thread waits for the answer.
TEST(SessionWindow, TheAnswerToTheEndOfTheSessionWaitsForTheWork) {
    WindowLoop loop;
    bool done = false;
    int ends = 0;
    SystemEventWatch::Handlers handlers;
    handlers.onEndSession = [&]() -> Task<void> {
        ++ends;
        co_await delay(150, loop);
        Completion<void> fromWorker;
        std::thread worker([&loop, fromWorker]() mutable { loop.post([fromWorker]() mutable { fromWorker.resolve(); }); });
        worker.detach();
        co_await fromWorker.task();
        done = true;
    };
    SystemEventWatch watch(loop, handlers);
    HWND window = sessionWindow();
    ASSERT_NE(window, nullptr);

    HWND other = CreateWindowExW(0, L"STATIC", L"other", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    PostMessageW(other, WM_USER + 7, 0, 0);

    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_EQ(ends, 0);  // nothing before the end is certain
    SendMessageW(window, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(ends, 0);  // the end was called off

    const ULONGLONG before = GetTickCount64();
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(done);
    EXPECT_EQ(ends, 1);
    EXPECT_GE(GetTickCount64() - before, 100u);
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, other, WM_USER + 7, WM_USER + 7, PM_REMOVE));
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
