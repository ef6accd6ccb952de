#pragma once
// Task<T>: the result of an asynchronous operation on the UI loop.
//
// A coroutine returning Task<T> starts at once and runs until its first
// co_await; awaiting a Task resumes the awaiting coroutine when the result is
// there. Errors are exceptions: thrown inside the task, rethrown at co_await
// (or by get()). A Task that nobody awaits still runs to its end: the shared
// state keeps the result alive, and the coroutine frame frees itself.
//
// Completion<T> makes a Task from a callback-style operation (a database
// worker, a child process, a timer): resolve() or reject() it on the loop.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/loop.h"

namespace quelvar {

namespace detail {

template <typename T>
struct TaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> continuation;
    std::vector<std::function<void()>> callbacks;

    void finish() {
        done = true;
        auto cont = std::exchange(continuation, {});
        auto cbs = std::move(callbacks);
        for (auto& cb : cbs) cb();
        if (cont) cont.resume();
    }
};

template <>
struct TaskState<void> {
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> continuation;
    std::vector<std::function<void()>> callbacks;

    void finish() {
        done = true;
        auto cont = std::exchange(continuation, {});
        auto cbs = std::move(callbacks);
        for (auto& cb : cbs) cb();
        if (cont) cont.resume();
    }
};

}  // namespace detail

template <typename T>
class Task;

template <typename T>
class TaskBase {
public:
    using State = detail::TaskState<T>;

    TaskBase() = default;
    explicit TaskBase(std::shared_ptr<State> state) : _state(std::move(state)) {}

    bool valid() const { return _state != nullptr; }
    bool isReady() const { return _state && _state->done; }
    bool failed() const { return isReady() && _state->error != nullptr; }
    std::exception_ptr error() const { return _state ? _state->error : nullptr; }

    // Calls `fn` once the task has finished (at once if it already has).
    void onDone(std::function<void()> fn) const {
        if (!_state) return;
        if (_state->done) fn();
        else _state->callbacks.push_back(std::move(fn));
    }

    bool await_ready() const noexcept { return _state->done; }
    void await_suspend(std::coroutine_handle<> h) const { _state->continuation = h; }

protected:
    std::shared_ptr<State> _state;

    void rethrowIfFailed() const {
        if (!_state) throw std::logic_error("empty task");
        if (!_state->done) throw std::logic_error("task has not finished");
        if (_state->error) std::rethrow_exception(_state->error);
    }
};

template <typename T>
class Task : public TaskBase<T> {
public:
    using TaskBase<T>::TaskBase;

    struct promise_type {
        std::shared_ptr<detail::TaskState<T>> state = std::make_shared<detail::TaskState<T>>();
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
        return *this->_state->value;
    }
    T await_resume() {
        this->rethrowIfFailed();
        return std::move(*this->_state->value);
    }
};

template <>
class Task<void> : public TaskBase<void> {
public:
    using TaskBase<void>::TaskBase;

    struct promise_type {
        std::shared_ptr<detail::TaskState<void>> state = std::make_shared<detail::TaskState<void>>();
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
    void await_resume() { rethrowIfFailed(); }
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
        _state->value.emplace(std::forward<U>(v));
        _state->finish();
    }
    void reject(std::exception_ptr e) {
        if (_state->done) return;
        _state->error = std::move(e);
        _state->finish();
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
        _state->finish();
    }
    void reject(std::exception_ptr e) {
        if (_state->done) return;
        _state->error = std::move(e);
        _state->finish();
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
