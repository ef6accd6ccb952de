// The session window: hidden, top-level (broadcasts such as WM_POWERBROADCAST
// and WM_QUERYENDSESSION / WM_ENDSESSION never reach a message-only window),
// on the UI thread, registered for the session's notifications.
#include <windows.h>
#include <wtsapi32.h>

#include <stdexcept>
#include <string>

#include "core/debug_log.h"
#include "platform/system_events.h"
#include "platform/window_loop.h"

namespace quelvar::platform::system_events_detail {

namespace {

constexpr wchar_t kClassName[] = L"Quelvar_SessionEvents";

struct SessionWindow {
    HWND hwnd = nullptr;
    WindowLoop* loop = nullptr;
    int users = 0;
    bool registered = false;  // for the session's notifications
    bool ending = false;
};

SessionWindow& state() {
    static SessionWindow window;
    return window;
}

// wtsapi32 from the system folder, bound at first use; missing, the session
// notifications are only logged as absent (power and end of session still come).
template <typename F>
F wtsFunction(const char* name) {
    static HMODULE library = LoadLibraryExW(L"wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return library ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

// Early at sign-in the session service may not be ready yet
// (RPC_S_INVALID_BINDING): the registration is tried again every 2 s, 30 times.
constexpr UINT_PTR kRegisterRetryTimer = 1;
constexpr UINT kRegisterRetryMs = 2000;
constexpr int kRegisterAttempts = 30;
int registerAttempts = 0;

void registerForSessionNotifications(HWND hwnd) {
    SessionWindow& window = state();
    using Register = BOOL(WINAPI*)(HWND, DWORD);
    auto registerFor = wtsFunction<Register>("WTSRegisterSessionNotification");
    if (!registerFor) {
        debugLog("[SystemEvents] no session notifications on this system");
        KillTimer(hwnd, kRegisterRetryTimer);
        return;
    }
    ++registerAttempts;
    window.registered = registerFor(hwnd, NOTIFY_FOR_THIS_SESSION) != FALSE;
    if (window.registered) {
        KillTimer(hwnd, kRegisterRetryTimer);
        return;
    }
    const DWORD error = GetLastError();
    const bool again = registerAttempts < kRegisterAttempts;
    debugLog("[SystemEvents] WTSRegisterSessionNotification failed (" + std::to_string(error) + ")" +
             (again ? "; trying again" : ""));
    if (!again) KillTimer(hwnd, kRegisterRetryTimer);
    else if (registerAttempts == 1) SetTimer(hwnd, kRegisterRetryTimer, kRegisterRetryMs, nullptr);
}

void endSession() {
    SessionWindow& window = state();
    if (window.ending) return;  // a second answer while the first still waits
    window.ending = true;
    debugLog("[SystemEvents] the session ends");
    try {
        Task<void> work = SystemEventWatch::deliverEndSession();
        bool done = work.isReady();
        if (!done && window.loop)
            // Every window of the thread: an embedded browser's completions
            // come as messages to its own windows (or COM's), and the page's
            // text waited for arrives through them. A second WM_ENDSESSION
            // meanwhile is answered at once (`ending`).
            done = window.loop->runUntil([&work] { return work.isReady(); }, SystemEventWatch::kEndSessionBoundMs,
                                         WindowLoop::Pump::thread);
        if (!done) debugLog("[SystemEvents] the end-of-session work did not finish in time");
    } catch (...) {
        debugLog("[SystemEvents] end of the session: " + describeError(std::current_exception()));
    }
    window.ending = false;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            // Nothing here refuses; the work is done once the end is certain.
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) endSession();
            return 0;
        case WM_TIMER:
            if (wParam == kRegisterRetryTimer) {
                if (!state().registered && hwnd == state().hwnd) registerForSessionNotifications(hwnd);
                else KillTimer(hwnd, kRegisterRetryTimer);
                return 0;
            }
            return DefWindowProcW(hwnd, message, wParam, lParam);
        case WM_WTSSESSION_CHANGE:
        case WM_POWERBROADCAST:
            if (auto event = sessionEventOf(message, wParam)) {
                debugLog(std::string("[SystemEvents] ") + describe(*event));
                SystemEventWatch::deliver(*event);
            }
            return message == WM_POWERBROADCAST ? TRUE : 0;
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

bool windowNeeded(Loop& loop) {
    // A test's loop: the test delivers the events itself.
    auto* windowLoop = dynamic_cast<WindowLoop*>(&loop);
    if (!windowLoop) return false;
    SessionWindow& window = state();
    if (window.users++ > 0) return true;
    window.loop = windowLoop;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // fails harmlessly when already registered
    // Never shown; WS_EX_TOOLWINDOW keeps it out of the task switcher should
    // anything show it.
    window.hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"Quelvar_SessionEvents", WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, nullptr);
    if (!window.hwnd) {
        window.users = 0;
        window.loop = nullptr;
        throw std::runtime_error("CreateWindowExW failed (" + std::to_string(GetLastError()) + ")");
    }
    registerAttempts = 0;
    registerForSessionNotifications(window.hwnd);
    return true;
}

void windowReleased() {
    SessionWindow& window = state();
    if (window.users == 0 || --window.users > 0) return;
    if (window.registered) {
        using Unregister = BOOL(WINAPI*)(HWND);
        if (auto unregister = wtsFunction<Unregister>("WTSUnRegisterSessionNotification")) unregister(window.hwnd);
        window.registered = false;
    }
    if (window.hwnd) DestroyWindow(window.hwnd);
    window.hwnd = nullptr;
    window.loop = nullptr;
}

}  // namespace quelvar::platform::system_events_detail
