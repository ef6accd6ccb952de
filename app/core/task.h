#pragma once
// Task<T>: the result of an asynchronous operation on the UI loop.
//
// A coroutine returning Task<T> starts at once and runs until its first
// co_await; awaiting a Task resumes the awaiting coroutine when the result is
// there. Errors are exceptions: thrown inside the task, rethrown at co_await
// (or by get()). A Task that nobody awaits still runs to its end: the shared
// state keeps the result alive, and the coroutine frame frees itself.
//
// Any number of coroutines may await one Task, and any number of onDone
// callbacks may watch it: when it finishes they all run, in the order they
// started waiting. Each awaiter gets its own copy of the result, except an
// awaiter of the only handle to the task (co_await of a temporary, or of
// std::move(task)), which takes the result without a copy. A result that
// cannot be copied is taken by the first awaiter; awaiting it again is an
// error (std::logic_error at the co_await). A callback that throws is logged
// and the others, and every waiting coroutine, still run.
//
// Ownership of a waiting coroutine: while a coroutine waits on a Task, its
// frame is kept by nothing but the handle in that task's waiter list, and the
// task's state is kept alive by whoever will finish it (the promise of the
// coroutine that produces it, or a Completion held by a timer, a posted job or
// a worker). If that producer is dropped without finishing the task (its loop
// is destroyed with the timer or the posted job still pending), the waiting
// coroutine is abandoned: it is neither resumed nor destroyed, and the locals
// of its frame are not destructed. This is deliberate: destroying the frame
// then would run its destructors (timers cancelling themselves on the loop,
// database handles) in the middle of the loop's own destruction, on whatever
// thread dropped the producer. The module's loop lives until the process ends,
// so this happens only at shutdown.
//
// Cancellation. An object that runs coroutines on `this` owns a Lifetime
// (core/lifetime.h) and awaits through it: `co_await _lifetime.guard(task)`.
// When the object goes, every coroutine suspended in such an await is
// destroyed on the spot, never resumed: the locals of its frame are destructed
// (while the owner's other members still exist, see lifetime.h), no catch
// block runs, and its own task finishes with TaskCancelled. TaskCancelled is
// the one quiet outcome: `unawaited` does not log it, and an awaiter that is
// not itself cancelled sees it as an exception like any other. Callbacks that
// call back into the object (onDone, timers, posted jobs) are wrapped with
// `_lifetime.bind(fn)` and do nothing once it has ended. The abandoned frames
// above are unrelated: a guarded frame whose producer is dropped is destroyed
// when its owner goes.
//
// A task that is started and left to run says so where it is started
// (`unawaited("Browser", "what it does")`), so that its failure is logged
// rather than lost; a Task dropped without that is a compiler warning
// ([[nodiscard]]).
//
// Completion<T> makes a Task from a callback-style operation (a database
// worker, a child process, a timer): resolve() or reject() it on the loop.
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "core/loop.h"

namespace quelvar {

// The error of a task whose coroutine was ended before it finished: its owner
// went away (core/lifetime.h). It is a quiet outcome, not a failure: awaiters
// see it as this exception, `unawaited` does not log it.
class TaskCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "the task was cancelled"; }
};

inline bool isCancellation(const std::exception_ptr& e) {
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const TaskCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

namespace detail {

// What every task state shares: the outcome flags and the waiters.
struct TaskStateBase {
    std::exception_ptr error;
    bool done = false;
    // Live Task handles (copies of the Task object) that refer to this state.
    std::size_t handles = 0;

    struct Waiter {
        std::coroutine_handle<> coroutine;  // either a waiting coroutine
        std::function<void()> callback;     // or an onDone callback
    };
    std::vector<Waiter> waiters;

    // A coroutine frame destroyed before it finished (its Lifetime ended)
    // still finishes its task, as cancelled, so that nobody waits forever.
    void cancelIfPending() {
        if (done) return;
        error = std::make_exception_ptr(TaskCancelled());
        finish();
    }

    // Runs every waiter once, in order. Loop thread only.
    void finish() {
        done = true;
        // A waiter may add more (they run at once, since done is set) or be the
        // last owner of a handle; take the list first so nothing is lost.
        while (!waiters.empty()) {
            auto list = std::move(waiters);
            waiters.clear();
            for (auto& w : list) run(w);
        }
    }

    static void runCallback(const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
            debugLog("[Task] a completion callback failed: " + describeError(std::current_exception()));
        }
    }

private:
    static void run(Waiter& w) {
        if (w.coroutine) {
            try {
                w.coroutine.resume();
            } catch (...) {
                debugLog("[Task] a resumed coroutine failed: " + describeError(std::current_exception()));
            }
        } else if (w.callback) {
            runCallback(w.callback);
        }
    }
};

template <typename T>
struct TaskState : TaskStateBase {
    std::optional<T> value;
    bool taken = false;  // the value was moved out by an awaiter
};

template <>
struct TaskState<void> : TaskStateBase {};

}  // namespace detail

template <typename T>
class Task;

template <typename T>
class TaskBase {
public:
    using State = detail::TaskState<T>;

    TaskBase() = default;
    explicit TaskBase(std::shared_ptr<State> state) : _state(std::move(state)) { retain(); }
    TaskBase(const TaskBase& other) : _state(other._state) { retain(); }
    TaskBase(TaskBase&& other) noexcept : _state(std::move(other._state)) {}
    TaskBase& operator=(const TaskBase& other) {
        if (this != &other) {
            release();
            _state = other._state;
            retain();
        }
        return *this;
    }
    TaskBase& operator=(TaskBase&& other) noexcept {
        if (this != &other) {
            release();
            _state = std::move(other._state);
        }
        return *this;
    }
    ~TaskBase() { release(); }

    bool valid() const { return _state != nullptr; }
    bool isReady() const { return _state && _state->done; }
    bool failed() const { return isReady() && _state->error != nullptr; }
    std::exception_ptr error() const { return _state ? _state->error : nullptr; }

    // For a task started and left to run, said where it is started: nobody
    // awaits it, so when it fails its error becomes an error line of the log
    // from `source` ("<what> failed: <error>").
    //   loadUrl(url).unawaited("Browser", "loading the page");
    void unawaited(const char* source, const char* what = "a task") const {
        if (!_state) return;
        std::string from = source, doing = what;
        onDone([state = _state, from, doing] {
            if (state->error && !isCancellation(state->error))
                logError(from, doing + " failed: " + describeError(state->error));
        });
    }

    // Calls `fn` once the task has finished (at once if it already has). An
    // exception thrown by `fn` is logged, never passed on.
    void onDone(std::function<void()> fn) const {
        if (!_state || !fn) return;
        if (_state->done) detail::TaskStateBase::runCallback(fn);
        else _state->waiters.push_back({{}, std::move(fn)});
    }

protected:
    std::shared_ptr<State> _state;

    void rethrowIfFailed() const { rethrowIfFailed(_state.get()); }
    static void rethrowIfFailed(const State* state) {
        if (!state) throw std::logic_error("empty task");
        if (!state->done) throw std::logic_error("task has not finished");
        if (state->error) std::rethrow_exception(state->error);
    }

    // What co_await uses. `sole` is set when the awaited expression is an
    // rvalue and no other handle exists, so the result may be moved out.
    struct AwaiterBase {
        std::shared_ptr<State> state;
        bool rvalue;
        bool await_ready() const noexcept { return !state || state->done; }
        void await_suspend(std::coroutine_handle<> h) const { state->waiters.push_back({h, {}}); }
    };

private:
    void retain() {
        if (_state) ++_state->handles;
    }
    void release() {
        if (_state) --_state->handles;
    }
};

template <typename T>
class [[nodiscard]] Task : public TaskBase<T> {
    using Base = TaskBase<T>;

public:
    using Base::Base;

    struct promise_type {
        std::shared_ptr<detail::TaskState<T>> state = std::make_shared<detail::TaskState<T>>();
        promise_type() = default;
        promise_type(const promise_type&) = delete;
        ~promise_type() { state->cancelIfPending(); }
        Task get_return_object() { return Task(state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_value(T v) {
            state->value.emplace(std::move(v));
            state->finish();
        }
        void unhandled_exception() {
            state->error = std::current_exception();
            state->finish();
        }
    };

    // The result; throws the task's error. Only once the task is ready.
    T& get() {
        this->rethrowIfFailed();
        if (this->_state->taken) throw std::logic_error("task result was already taken by an awaiter");
        return *this->_state->value;
    }

    struct Awaiter : Base::AwaiterBase {
        T await_resume() {
            auto* s = this->state.get();
            Base::rethrowIfFailed(s);
            if (s->taken) throw std::logic_error("task result was already taken by an awaiter");
            // The awaited handle is the only one: nobody else can read the value.
            const bool sole = this->rvalue && s->handles <= 1;
            if constexpr (std::is_copy_constructible_v<T>) {
                if (!sole) return *s->value;
            }
            s->taken = true;
            return std::move(*s->value);
        }
    };
    Awaiter operator co_await() const& { return Awaiter{{this->_state, false}}; }
    Awaiter operator co_await() && { return Awaiter{{this->_state, true}}; }
};

template <>
class [[nodiscard]] Task<void> : public TaskBase<void> {
    using Base = TaskBase<void>;

public:
    using Base::Base;

    struct promise_type {
        std::shared_ptr<detail::TaskState<void>> state = std::make_shared<detail::TaskState<void>>();
        promise_type() = default;
        promise_type(const promise_type&) = delete;
        ~promise_type() { state->cancelIfPending(); }
        Task get_return_object() { return Task(state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() { state->finish(); }
        void unhandled_exception() {
            state->error = std::current_exception();
            state->finish();
        }
    };

    void get() { rethrowIfFailed(); }

    struct Awaiter : Base::AwaiterBase {
        void await_resume() { Base::rethrowIfFailed(state.get()); }
    };
    Awaiter operator co_await() const& { return Awaiter{{_state, false}}; }
    Awaiter operator co_await() && { return Awaiter{{_state, true}}; }
};

// The producer side of a Task. Resolve or reject once; later calls are ignored.
template <typename T>
class Completion {
public:
    Completion() : _state(std::make_shared<detail::TaskState<T>>()) {}
    Task<T> task() const { return Task<T>(_state); }
    bool done() const { return _state->done; }

    template <typename U = T>
    void resolve(U&& v) requires(!std::is_void_v<T>) {
        if (_state->done) return;
        auto state = _state;  // a waiter may destroy this Completion
        state->value.emplace(std::forward<U>(v));
        state->finish();
    }
    void reject(std::exception_ptr e) {
        if (_state->done) return;
        auto state = _state;  // a waiter may destroy this Completion
        state->error = std::move(e);
        state->finish();
    }

private:
    std::shared_ptr<detail::TaskState<T>> _state;
};

template <>
class Completion<void> {
public:
    Completion() : _state(std::make_shared<detail::TaskState<void>>()) {}
    Task<void> task() const { return Task<void>(_state); }
    bool done() const { return _state->done; }
    void resolve() {
        if (_state->done) return;
        auto state = _state;  // a waiter may destroy this Completion
        state->finish();
    }
    void reject(std::exception_ptr e) {
        if (_state->done) return;
        auto state = _state;  // a waiter may destroy this Completion
        state->error = std::move(e);
        state->finish();
    }

private:
    std::shared_ptr<detail::TaskState<void>> _state;
};

template <typename T>
Task<T> readyTask(T value) {
    Completion<T> c;
    c.resolve(std::move(value));
    return c.task();
}

inline Task<void> readyTask() {
    Completion<void> c;
    c.resolve();
    return c.task();
}

template <typename T>
Task<T> failedTask(std::exception_ptr e) {
    Completion<T> c;
    c.reject(std::move(e));
    return c.task();
}

// co_await delay(ms): resumes on the loop after `ms` milliseconds.
inline Task<void> delay(Millis ms, Loop& loop = Loop::current()) {
    Completion<void> c;
    loop.startTimer(ms, [c]() mutable { c.resolve(); });
    return c.task();
}

}  // namespace quelvar
