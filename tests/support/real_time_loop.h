#pragma once
// A loop on the real clock for tests that talk to real processes (a
// browser): timers fire when their time has come, posts arrive from any
// thread, and runUntil() drives both until a condition holds or a bound
// passes.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "core/loop.h"
#include "core/task.h"

namespace quelvar::testing {

class RealTimeLoop : public Loop {
public:
    void post(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _queue.push_back(std::move(task));
        }
        _cv.notify_one();
    }
    TimerId startTimer(Millis delayMs, std::function<void()> fn, bool periodic = false) override {
        TimerId id = _nextId++;
        _timers[id] = Entry{now() + delayMs, periodic ? delayMs : 0, std::move(fn)};
        return id;
    }
    void cancelTimer(TimerId id) override { _timers.erase(id); }
    Millis now() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    // Runs posts and due timers until `done()` holds; false after `timeoutMs`.
    bool runUntil(const std::function<bool()>& done, Millis timeoutMs) {
        Millis end = now() + timeoutMs;
        for (;;) {
            runReady();
            if (done()) return true;
            Millis t = now();
            if (t >= end) return false;
            Millis wake = end;
            for (auto& [id, e] : _timers) wake = std::min(wake, e.due);
            std::unique_lock<std::mutex> lock(_mutex);
            if (_queue.empty() && wake > t)
                _cv.wait_for(lock, std::chrono::milliseconds(std::min<Millis>(wake - t, 20)));
        }
    }
    // Runs for `ms` (to let events arrive that must not matter).
    void runFor(Millis ms) {
        runUntil([] { return false; }, ms);
    }
    // Waits for a task; fails the caller with its error or a timeout text.
    template <typename T>
    T wait(Task<T> task, Millis timeoutMs = 60000) {
        if (!runUntil([&] { return task.isReady(); }, timeoutMs)) throw std::runtime_error("task timed out");
        if constexpr (std::is_void_v<T>) task.get();
        else return task.get();
    }

private:
    struct Entry {
        Millis due;
        Millis period;
        std::function<void()> fn;
    };
    void runReady() {
        for (;;) {
            std::deque<std::function<void()>> batch;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                batch.swap(_queue);
            }
            for (auto& f : batch) f();
            TimerId due = 0;
            Millis t = now();
            Millis best = 0;
            for (auto& [id, e] : _timers) {
                if (e.due <= t && (due == 0 || e.due < best)) {
                    due = id;
                    best = e.due;
                }
            }
            if (due == 0 && batch.empty()) return;
            if (due != 0) {
                auto it = _timers.find(due);
                auto fn = it->second.fn;
                if (it->second.period > 0) it->second.due = t + it->second.period;
                else _timers.erase(it);
                fn();
            }
        }
    }

    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<std::function<void()>> _queue;
    std::map<TimerId, Entry> _timers;
    TimerId _nextId = 1;
};

}  // namespace quelvar::testing
