#pragma once
// Lifetime: ends the coroutines and callbacks an object runs on `this` when the
// object goes, so that none of them is resumed on a dead object.
//
//     class Poller {
//         Task<void> run() {
//             for (;;) {
//                 co_await _lifetime.guard(delay(500, _loop));   // owner gone: ends here
//                 const Json state = co_await _lifetime.guard(_page.read());
//                 apply(state);                                 // `this` is alive here
//             }
//         }
//         void later() { _loop.startTimer(100, _lifetime.bind([this] { tick(); })); }
//         ...
//         Lifetime _lifetime;  // the last member: it ends first
//     };
//
// A guarded await suspends like a plain one. If the Lifetime ends while the
// coroutine waits, the coroutine is destroyed at once, never resumed: the
// locals of its frame are destructed in the usual order, no catch block and
// no code after the await runs, and the task the coroutine returned finishes
// with TaskCancelled (core/task.h), which `unawaited` does not log. If it has
// already ended when the coroutine reaches a guarded await (its own code
// called end(), say by disposing the owner), the coroutine ends there the
// same way. Code that may destroy the owner itself (a callback that closes
// the page) must not touch `this` afterwards, `_lifetime` included.
//
// Where it ends. The destructor ends it, and it ends only once (end() may
// be called before; later calls do nothing; renew() starts a fresh one).
// Declared as the last member it is destroyed first, so the frames it
// destroys see every other member still constructed: a local Timer,
// Subscription or Task handle may refer to them in its destructor. An object
// whose destructor body tears down what its coroutines use (disposes a page,
// closes a connection) calls end() at the top of that body. A base class's
// Lifetime ends after the derived members are gone; a derived class that runs
// coroutines on itself owns its own.
//
// Only guarded awaits are cancelled: a coroutine of the object awaits every
// operation that can outlive it (a delay, another object's task, one of its
// own coroutines, a Completion held by a worker) through guard(). Its code
// between two awaits runs without interruption, as before. An await that must
// not be cut short, because the operation writes into the frame's locals,
// stays plain, and the code after it asks watch() whether the owner is still
// there. Callbacks bound with bind() hold the Lifetime's state weakly and do
// nothing once it has ended; a callback that returns a value returns a
// value-initialised one then (a Task: one already cancelled).
//
// Loop thread only, like Task.
#include <algorithm>
#include <coroutine>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/task.h"

namespace quelvar {

namespace detail {

// What a bound callback returns once its Lifetime has ended.
template <typename R>
struct EndedResult {
    static R make() { return R{}; }
};
template <typename U>
struct EndedResult<Task<U>> {
    static Task<U> make() { return failedTask<U>(std::make_exception_ptr(TaskCancelled())); }
};

struct LifetimeState {
    bool ended = false;
    // One per coroutine suspended in a guarded await. The handle is cleared
    // when the coroutine is resumed or destroyed, so each happens once.
    struct Suspended {
        std::coroutine_handle<> coroutine;
        LifetimeState* owner = nullptr;
    };
    std::vector<std::shared_ptr<Suspended>> suspended;

    void forget(const std::shared_ptr<Suspended>& entry) {
        auto it = std::find(suspended.begin(), suspended.end(), entry);
        if (it != suspended.end()) {
            *it = std::move(suspended.back());
            suspended.pop_back();
        }
    }

    void end() {
        if (ended) return;
        ended = true;
        // Destroying a frame finishes its task, which may wake other guarded
        // frames of this Lifetime: every handle is cleared before any frame is
        // destroyed, so those wake-ups find nothing to resume.
        while (!suspended.empty()) {
            auto list = std::move(suspended);
            suspended.clear();
            std::vector<std::coroutine_handle<>> frames;
            frames.reserve(list.size());
            for (auto& entry : list) {
                if (entry->coroutine) frames.push_back(std::exchange(entry->coroutine, {}));
            }
            for (auto frame : frames) frame.destroy();
        }
    }
};

}  // namespace detail

class Lifetime {
public:
    Lifetime() : _state(std::make_shared<detail::LifetimeState>()) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { end(); }

    // Destroys every coroutine waiting in a guarded await; from now on guarded
    // awaits end their coroutine and bound callbacks do nothing.
    void end() { _state->end(); }
    bool ended() const { return _state->ended; }

    // Ends it and starts a new one in its place, for an object that drops a
    // part of itself and makes it again (the browser it restarts): what was
    // guarded or bound before ends, what comes after is guarded anew.
    void renew() {
        end();
        _state = std::make_shared<detail::LifetimeState>();
    }

    template <typename T>
    class Guarded {
    public:
        Guarded(std::shared_ptr<detail::LifetimeState> life, Task<T> task)
            : _life(std::move(life)), _task(std::move(task)), _inner(std::move(_task).operator co_await()) {}

        bool await_ready() const { return !_life->ended && _inner.await_ready(); }
        bool await_suspend(std::coroutine_handle<> h) {
            if (_life->ended) {
                // The owner went while this coroutine ran: end it here. Nothing
                // of this awaiter (part of the frame) is touched afterwards.
                h.destroy();
                return true;
            }
            auto entry = std::make_shared<detail::LifetimeState::Suspended>();
            entry->coroutine = h;
            entry->owner = _life.get();
            _life->suspended.push_back(entry);
            _inner.state->waiters.push_back({{}, [entry] {
                                                  // Cleared: the Lifetime ended (and destroyed the frame).
                                                  if (!entry->coroutine) return;
                                                  auto frame = std::exchange(entry->coroutine, {});
                                                  entry->owner->forget(entry);
                                                  frame.resume();
                                              }});
            return true;
        }
        T await_resume() { return _inner.await_resume(); }

    private:
        std::shared_ptr<detail::LifetimeState> _life;
        Task<T> _task;  // before _inner, which reads it
        typename Task<T>::Awaiter _inner;
    };

    // co_await guard(task): the task's result, or the end of this coroutine if
    // the Lifetime ends first.
    template <typename T>
    Guarded<T> guard(Task<T> task) const {
        return Guarded<T>(_state, std::move(task));
    }

    // A callback that calls `fn` while the Lifetime lasts and does nothing
    // after: it returns a value-initialised result then, or for a Task a
    // task already cancelled.
    template <typename F>
    auto bind(F fn) const {
        return [state = std::weak_ptr<detail::LifetimeState>(_state), fn = std::move(fn)](auto&&... args) mutable {
            using R = decltype(fn(std::forward<decltype(args)>(args)...));
            auto s = state.lock();
            if (!s || s->ended) {
                if constexpr (std::is_void_v<R>) return;
                else return detail::EndedResult<R>::make();
            }
            return fn(std::forward<decltype(args)>(args)...);
        };
    }

    // For a check where neither guard nor bind fits (a callback kept by
    // someone that must run anyway): true while the Lifetime lasts.
    class Watch {
    public:
        explicit Watch(std::weak_ptr<detail::LifetimeState> s) : _state(std::move(s)) {}
        bool alive() const {
            auto s = _state.lock();
            return s && !s->ended;
        }

    private:
        std::weak_ptr<detail::LifetimeState> _state;
    };
    Watch watch() const { return Watch(_state); }

private:
    std::shared_ptr<detail::LifetimeState> _state;
};

}  // namespace quelvar
