#pragma once
// The module's UI-thread event loop: posted tasks and timers, no locks in the
// code that runs on it. Windows drives it from window messages (win_loop),
// tests drive it from a virtual clock (ManualLoop).
#include <cstdint>
#include <functional>

namespace quelvar {

using Millis = std::int64_t;
using TimerId = std::uint64_t;

class Loop {
public:
    virtual ~Loop() = default;

    // Runs `task` on the loop's thread soon. Safe to call from any thread.
    virtual void post(std::function<void()> task) = 0;

    // Runs `fn` after `delayMs`, and then every `delayMs` when `periodic`.
    // Returns a non-zero id for cancelTimer. Loop thread only.
    virtual TimerId startTimer(Millis delayMs, std::function<void()> fn, bool periodic = false) = 0;

    // Cancels a pending timer; unknown or finished ids are ignored.
    virtual void cancelTimer(TimerId id) = 0;

    // Monotonic milliseconds (virtual in tests).
    virtual Millis now() const = 0;

    // The loop of the module's UI thread. Set once at start-up (or by a test).
    static Loop& current();
    static bool hasCurrent();
    static void setCurrent(Loop* loop);
};

// Owns a timer and cancels it when reset or destroyed.
class Timer {
public:
    Timer() = default;
    Timer(Loop& loop, TimerId id) : _loop(&loop), _id(id) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    Timer(Timer&& other) noexcept { *this = std::move(other); }
    Timer& operator=(Timer&& other) noexcept {
        if (this != &other) {
            cancel();
            _loop = other._loop;
            _id = other._id;
            other._id = 0;
        }
        return *this;
    }
    ~Timer() { cancel(); }

    static Timer once(Loop& loop, Millis delayMs, std::function<void()> fn) {
        return Timer(loop, loop.startTimer(delayMs, std::move(fn), false));
    }
    static Timer periodic(Loop& loop, Millis periodMs, std::function<void()> fn) {
        return Timer(loop, loop.startTimer(periodMs, std::move(fn), true));
    }

    bool active() const { return _id != 0; }
    void cancel() {
        if (_id != 0 && _loop) _loop->cancelTimer(_id);
        _id = 0;
    }
    // Forget the id without cancelling (for one-shot timers that have fired).
    void release() { _id = 0; }

private:
    Loop* _loop = nullptr;
    TimerId _id = 0;
};

}  // namespace quelvar
