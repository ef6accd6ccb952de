#include "platform/window_loop.h"

#include <windows.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "core/debug_log.h"

namespace quelvar::platform {

namespace {
constexpr UINT kRunPosted = WM_APP + 0x51;
constexpr wchar_t kClassName[] = L"QuelvarUiLoopWindow";
}  // namespace

struct WindowLoop::Impl {
    HWND hwnd = nullptr;
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool wakePending = false;

    struct Entry {
        bool periodic;
        std::function<void()> fn;
    };
    std::unordered_map<TimerId, Entry> timers;
    TimerId nextId = 1;

    void runPosted() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) {
                    wakePending = false;
                    return;
                }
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
    if (!_impl->hwnd) return;
    for (auto& [id, entry] : _impl->timers) KillTimer(_impl->hwnd, static_cast<UINT_PTR>(id));
    _impl->timers.clear();
    SetWindowLongPtrW(_impl->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(_impl->hwnd);
    _impl->hwnd = nullptr;
}

bool WindowLoop::valid() const { return _impl->hwnd != nullptr; }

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
    if (wake && hwnd) PostMessageW(hwnd, kRunPosted, 0, 0);
}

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
