#include "platform/system_events.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_log.h"

namespace quelvar::platform {

namespace {

// The values of the Windows headers, so the table is the same in both builds.
constexpr std::uint32_t kWmPowerBroadcast = 0x0218;
constexpr std::uint32_t kWmWtsSessionChange = 0x02B1;
constexpr std::uintptr_t kWtsConsoleConnect = 0x1;
constexpr std::uintptr_t kWtsConsoleDisconnect = 0x2;
constexpr std::uintptr_t kWtsRemoteConnect = 0x3;
constexpr std::uintptr_t kWtsRemoteDisconnect = 0x4;
constexpr std::uintptr_t kWtsSessionLock = 0x7;
constexpr std::uintptr_t kWtsSessionUnlock = 0x8;
constexpr std::uintptr_t kPbtApmSuspend = 0x4;
constexpr std::uintptr_t kPbtApmResumeSuspend = 0x7;
constexpr std::uintptr_t kPbtApmResumeAutomatic = 0x12;

// Built at the first call, so a watch constructed during static initialisation still finds a ready
// list. The pointers are not owned: a watch stays listed exactly as long as it lives.
std::vector<SystemEventWatch*>& watches() {
    static std::vector<SystemEventWatch*> list;
    return list;
}

}  // namespace

const char* describe(SessionEvent event) {
    switch (event) {
        case SessionEvent::locked: return "locked";
        case SessionEvent::unlocked: return "unlocked";
        case SessionEvent::switchedAway: return "switched to another user";
        case SessionEvent::switchedBack: return "switched back";
        case SessionEvent::suspending: return "suspending";
        case SessionEvent::resumed: return "resumed";
    }
    // Reached only by a number cast to SessionEvent that matches no enumerator.
    return "unknown";
}

bool leavesDesktop(SessionEvent event) {
    return event == SessionEvent::locked || event == SessionEvent::switchedAway ||
           event == SessionEvent::suspending;
}

// The message must be tested before wParam, because the reason codes overlap: 0x4 is a remote
// disconnect (switchedAway) with message 0x02B1, but a suspend (suspending) with 0x0218.
std::optional<SessionEvent> sessionEventOf(std::uint32_t message, std::uintptr_t wParam) {
    if (message == kWmWtsSessionChange) {
        switch (wParam) {
            case kWtsSessionLock: return SessionEvent::locked;
            case kWtsSessionUnlock: return SessionEvent::unlocked;
            case kWtsConsoleDisconnect:
            case kWtsRemoteDisconnect: return SessionEvent::switchedAway;
            case kWtsConsoleConnect:
            case kWtsRemoteConnect: return SessionEvent::switchedBack;
            default: return std::nullopt;
        }
    }
    if (message == kWmPowerBroadcast) {
        switch (wParam) {
            case kPbtApmSuspend: return SessionEvent::suspending;
            // Windows can send both after a single wake, so handlers must bear resumed twice in a
            // row.
            case kPbtApmResumeSuspend:
            case kPbtApmResumeAutomatic: return SessionEvent::resumed;
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

SystemEventWatch::SystemEventWatch(Loop& loop, Handlers handlers) : _handlers(std::move(handlers)) {
    // Listed before the window is asked for: if that throws, the error is logged, _window stays
    // false and the watch still takes what deliver() hands out.
    watches().push_back(this);
    try {
        _window = system_events_detail::windowNeeded(loop);
    } catch (...) {
        debugLog("[SystemEvents] no session window: " + describeError(std::current_exception()));
    }
}

SystemEventWatch::~SystemEventWatch() {
    std::erase(watches(), this);
    // Only a watch that was granted the window gives it back, which keeps the platform's user
    // count balanced.
    if (_window) system_events_detail::windowReleased();
}

void SystemEventWatch::deliver(SessionEvent event) {
    // A handler may end its own watch (or another): each is looked up again.
    const std::vector<SystemEventWatch*> snapshot = watches();
    for (SystemEventWatch* watch : snapshot) {
        // With a snapshot of A and B, if A's handler destroys B, B is no longer listed and its
        // dangling pointer is skipped unread. A watch added during the round is not in the
        // snapshot and waits for the next event.
        if (std::find(watches().begin(), watches().end(), watch) == watches().end()) continue;
        if (!watch->_handlers.onSessionEvent) continue;
        try {
            watch->_handlers.onSessionEvent(event);
        } catch (...) {
            debugLog(std::string("[SystemEvents] handler of \"") + describe(event) +
                     "\" failed: " + describeError(std::current_exception()));
        }
    }
}

Task<void> SystemEventWatch::deliverEndSession() {
    std::vector<Task<void>> work;
    const std::vector<SystemEventWatch*> snapshot = watches();
    for (SystemEventWatch* watch : snapshot) {
        if (std::find(watches().begin(), watches().end(), watch) == watches().end()) continue;
        if (!watch->_handlers.onEndSession) continue;
        try {
            work.push_back(watch->_handlers.onEndSession());
        } catch (...) {
            debugLog("[SystemEvents] end of the session failed: " + describeError(std::current_exception()));
        }
    }
    for (auto& task : work) {
        try {
            co_await task;
        } catch (const TaskCancelled&) {
            // Its owner went while it ran (the screen was disposed): nothing failed.
        } catch (...) {
            debugLog("[SystemEvents] end of the session failed: " + describeError(std::current_exception()));
        }
    }
}

}  // namespace quelvar::platform
