#include "platform/window_loop.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/debug_log.h"

namespace quelvar::platform {

namespace {
constexpr UINT kRunPosted = WM_APP + 0x51;
constexpr DWORD kWakeRetryMs = 15;
// Posted work runs in slices of at most this long; what is left then waits
// behind the thread's input and painting (a timer message comes after both).
constexpr Millis kSliceMs = 8;
// The timer that continues the posted work after a slice (loop timers count
// up from 1 and never reach it).
constexpr UINT_PTR kContinueTimer = 0x7FFFFFF0;
constexpr wchar_t kClassName[] = L"QuelvarUiLoopWindow";
}  // namespace

struct WindowLoop::Impl {
    HWND hwnd = nullptr;
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    // A wake-up message is queued, or a retry of one is armed: later posts
    // need not wake the window again.
    bool wakePending = false;
    // Retries a refused wake-up (a full message queue) from the thread pool
    // until one gets through, so the queue always drains.
    HANDLE retryTimer = nullptr;
    bool closing = false;
    std::atomic<int> refuseWakeUps{0};  // for tests

    bool postWakeUp() {
        if (refuseWakeUps.load() > 0 && refuseWakeUps.fetch_sub(1) > 0) return false;
        return PostMessageW(hwnd, kRunPosted, 0, 0) != 0;
    }

    // Called with wakePending set by the caller, without the mutex held.
    void wake() {
        if (postWakeUp()) return;
        std::lock_guard lock(mutex);
        if (closing || retryTimer) return;
        debugLog("[Loop] the wake-up message was refused; retrying");
        if (!CreateTimerQueueTimer(&retryTimer, nullptr, &Impl::RetryWakeUp, this, kWakeRetryMs, kWakeRetryMs,
                                   WT_EXECUTEDEFAULT)) {
            retryTimer = nullptr;
            wakePending = false;  // the next post tries again
            debugLog("[Loop] cannot start the wake-up retry");
        }
    }

    static VOID CALLBACK RetryWakeUp(PVOID parameter, BOOLEAN) {
        auto* self = static_cast<Impl*>(parameter);
        if (!self->postWakeUp()) return;  // again at the next period
        std::lock_guard lock(self->mutex);
        if (self->retryTimer) {
            // From its own callback: not waiting, or it would wait for itself.
            DeleteTimerQueueTimer(nullptr, self->retryTimer, nullptr);
            self->retryTimer = nullptr;
        }
    }

    struct Entry {
        bool periodic;
        std::function<void()> fn;
    };
    std::unordered_map<TimerId, Entry> timers;
    TimerId nextId = 1;

    bool continueArmed = false;

    // Runs posted work for one slice. When work is left, it continues at
    // once if nothing else waits on the thread, else after the input and
    // painting that wait (wakePending stays set meanwhile, so posts need not
    // wake the window).
    void runPosted() {
        const auto sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceMs);
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) {
                    wakePending = false;
                    return;
                }
                if (std::chrono::steady_clock::now() >= sliceEnd) break;
                task = std::move(queue.front());
                queue.pop_front();
            }
            try {
                task();
            } catch (const std::exception& e) {
                debugLog(std::string("[Loop] task failed: ") + e.what());
            } catch (...) {
                debugLog("[Loop] task failed");
            }
        }
        if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_POSTMESSAGE | QS_TIMER | QS_SENDMESSAGE)) == 0 &&
            postWakeUp())
            return;
        if (!continueArmed) continueArmed = SetTimer(hwnd, kContinueTimer, USER_TIMER_MINIMUM, nullptr) != 0;
        if (!continueArmed) wake();  // a wake-up message, or its retry
    }

    void runTimer(TimerId id) {
        auto it = timers.find(id);
        if (it == timers.end()) {
            KillTimer(hwnd, static_cast<UINT_PTR>(id));
            return;
        }
        std::function<void()> fn;
        if (it->second.periodic) {
            fn = it->second.fn;  // the callback may cancel its own timer
        } else {
            fn = std::move(it->second.fn);
            timers.erase(it);
            KillTimer(hwnd, static_cast<UINT_PTR>(id));
        }
        try {
            fn();
        } catch (const std::exception& e) {
            debugLog(std::string("[Loop] timer failed: ") + e.what());
        } catch (...) {
            debugLog("[Loop] timer failed");
        }
    }

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            if (msg == kRunPosted) {
                self->runPosted();
                return 0;
            }
            if (msg == WM_TIMER && wp == kContinueTimer) {
                KillTimer(hwnd, kContinueTimer);
                self->continueArmed = false;
                self->runPosted();
                return 0;
            }
            if (msg == WM_TIMER) {
                self->runTimer(static_cast<TimerId>(wp));
                return 0;
            }
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
};

WindowLoop::WindowLoop() : _impl(std::make_shared<Impl>()) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Impl::WndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // fails harmlessly when already registered
    _impl->hwnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (_impl->hwnd) SetWindowLongPtrW(_impl->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(_impl.get()));
    else debugLog("[Loop] cannot create the message window");
}

WindowLoop::~WindowLoop() {
    HANDLE retry = nullptr;
    {
        std::lock_guard lock(_impl->mutex);
        _impl->closing = true;
        retry = std::exchange(_impl->retryTimer, nullptr);
    }
    // Waits for a retry that is running: it uses the window and this object.
    if (retry) DeleteTimerQueueTimer(nullptr, retry, INVALID_HANDLE_VALUE);
    if (!_impl->hwnd) return;
    for (auto& [id, entry] : _impl->timers) KillTimer(_impl->hwnd, static_cast<UINT_PTR>(id));
    _impl->timers.clear();
    SetWindowLongPtrW(_impl->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(_impl->hwnd);
    _impl->hwnd = nullptr;
}

bool WindowLoop::valid() const { return _impl->hwnd != nullptr; }

bool WindowLoop::runUntil(const std::function<bool()>& done, Millis timeoutMs, Pump pump) {
    const Millis until = now() + timeoutMs;
    // A WM_QUIT taken from the queue on the way, posted again at the end.
    bool quit = false;
    WPARAM quitCode = 0;
    auto finish = [&](bool result) {
        if (quit) PostQuitMessage(static_cast<int>(quitCode));
        return result;
    };
    // Only this loop's window: the wake-ups and the timers (which Windows
    // makes when they are asked for). With Pump::thread, every window's
    // posted messages and timers, and the thread's own messages. Sent
    // messages are delivered by the peek whatever the filter.
    const HWND filter = pump == Pump::thread ? nullptr : _impl->hwnd;
    const UINT flags = pump == Pump::thread ? PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE : PM_REMOVE;
    for (;;) {
        if (done()) return finish(true);
        const Millis left = until - now();
        if (left <= 0 || !_impl->hwnd) return finish(done());
        MSG message;
        bool any = false;
        while (PeekMessageW(&message, filter, 0, 0, flags)) {
            any = true;
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
            } else if (message.hwnd) {
                DispatchMessageW(&message);
            }
            // (A thread message without a window has no procedure to go to.)
            if (done()) return finish(true);
        }
        // Posts whose wake-up is still on its way (or was refused).
        _impl->runPosted();
        if (!any && !done()) {
            // Woken by what the peek takes: posted messages, timers and sent
            // messages (input waiting must not turn this into a busy wait).
            const DWORD wakeMask = pump == Pump::thread ? QS_POSTMESSAGE | QS_TIMER | QS_SENDMESSAGE : QS_ALLINPUT;
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left < 10 ? left : 10), wakeMask, 0);
        }
    }
}

void WindowLoop::post(std::function<void()> task) {
    bool wake = false;
    HWND hwnd;
    {
        std::lock_guard lock(_impl->mutex);
        _impl->queue.push_back(std::move(task));
        wake = !_impl->wakePending;
        _impl->wakePending = true;
        hwnd = _impl->hwnd;
    }
    if (wake && hwnd) _impl->wake();
}

void WindowLoop::_refuseWakeUpsForTests(int count) { _impl->refuseWakeUps.store(count); }

TimerId WindowLoop::startTimer(Millis delayMs, std::function<void()> fn, bool periodic) {
    TimerId id = _impl->nextId++;
    UINT delay = static_cast<UINT>(delayMs < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : delayMs);
    if (!_impl->hwnd || !SetTimer(_impl->hwnd, static_cast<UINT_PTR>(id), delay, nullptr)) {
        debugLog("[Loop] cannot start a timer");
        return id;  // never fires; cancelling it is harmless
    }
    _impl->timers.emplace(id, Impl::Entry{periodic, std::move(fn)});
    return id;
}

void WindowLoop::cancelTimer(TimerId id) {
    if (_impl->timers.erase(id) > 0 && _impl->hwnd) KillTimer(_impl->hwnd, static_cast<UINT_PTR>(id));
}

Millis WindowLoop::now() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace quelvar::platform
