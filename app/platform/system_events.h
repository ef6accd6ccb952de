#pragma once
// What Windows tells a program about the user's session and the machine's
// power: the session locked or unlocked, switched to another user (or a
// remote session disconnected) and back, the machine suspending and resuming,
// and the session ending (sign-out, restart, shut-down).
//
// Windows sends these to top-level windows only (a message-only window gets
// no broadcasts), so on Windows one hidden top-level window of the UI thread
// receives them for every watch; natively there is no window and the tests
// deliver the events themselves (deliver, deliverEndSession).
#include <cstdint>
#include <functional>
#include <optional>

#include "core/loop.h"
#include "core/task.h"

namespace quelvar::platform {

enum class SessionEvent {
    locked,        // WTS_SESSION_LOCK
    unlocked,      // WTS_SESSION_UNLOCK
    switchedAway,  // WTS_CONSOLE_DISCONNECT, WTS_REMOTE_DISCONNECT: another user took the screen
    switchedBack,  // WTS_CONSOLE_CONNECT, WTS_REMOTE_CONNECT
    suspending,    // PBT_APMSUSPEND
    resumed,       // PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND
};

// "locked", "unlocked", ... for the log.
const char* describe(SessionEvent event);
// Whether the user left the desktop: a dictation cannot go on.
bool leavesDesktop(SessionEvent event);

// The event a window message stands for, if any: WM_WTSSESSION_CHANGE with
// its reason in wParam, WM_POWERBROADCAST with its event in wParam.
std::optional<SessionEvent> sessionEventOf(std::uint32_t message, std::uintptr_t wParam);

class SystemEventWatch {
public:
    struct Handlers {
        std::function<void(SessionEvent)> onSessionEvent;
        // The session ends: Windows may end the process as soon as the
        // answer is given, so the answer waits (bounded) for this work, with
        // the UI loop running meanwhile.
        std::function<Task<void>()> onEndSession;
    };

    // The longest the answer to the end of the session waits for the work.
    static constexpr Millis kEndSessionBoundMs = 4500;

    // Watches until destroyed. On Windows the window exists while any watch
    // on a WindowLoop does; a watch on another loop (the tests') only takes
    // what deliver() hands it.
    SystemEventWatch(Loop& loop, Handlers handlers);
    ~SystemEventWatch();
    SystemEventWatch(const SystemEventWatch&) = delete;
    SystemEventWatch& operator=(const SystemEventWatch&) = delete;

    // What the window does with a message, for every watch (also the tests'
    // way in). A handler that throws is logged and costs no other its turn.
    static void deliver(SessionEvent event);
    // Starts every watch's end-of-session work; ready when all are done.
    static Task<void> deliverEndSession();

private:
    Handlers _handlers;
    bool _window = false;
};

// The platform's part: the window while watches need it (Windows only).
namespace system_events_detail {
// True when the watch holds the window (released with windowReleased); false
// for a loop that is not the UI loop's. Throws when the window cannot be made.
bool windowNeeded(Loop& loop);
void windowReleased();
}  // namespace system_events_detail

}  // namespace quelvar::platform
