/*
 * Runs timers on a clock that jumps from one due time to the next. One map orders timers by due
 * time and sequence, the other finds them by id, so both must change together. The mutex guards
 * only the posted-task queue; timers and clock have no lock.
 */
#include "core/manual_loop.h"

#include <chrono>

namespace quelvar {

ManualLoop::ManualLoop() = default;
ManualLoop::~ManualLoop() = default;

void ManualLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(task));
    }
    _posted.notify_all();
}

TimerId ManualLoop::startTimer(Millis delayMs, std::function<void()> fn, bool periodic) {
    if (delayMs < 0) delayMs = 0;
    TimerId id = _nextId++;
    Key key{_now + delayMs, _seq++};
    _timers.emplace(key, id);
    // Period 0 marks a one-shot, so a periodic timer with delay 0 gets period 1: first due now,
    // then every millisecond.
    _byId.emplace(id, std::make_pair(key, Entry{periodic ? std::max<Millis>(delayMs, 1) : 0, std::move(fn)}));
    return id;
}

void ManualLoop::cancelTimer(TimerId id) {
    auto it = _byId.find(id);
    if (it == _byId.end()) return;
    _timers.erase(it->second.first);
    _byId.erase(it);
}

int ManualLoop::runPending() {
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(_mutex);
            if (_queue.empty()) break;
            task = std::move(_queue.front());
            _queue.pop_front();
        }
        task();
        ++ran;
    }
    return ran;
}

void ManualLoop::fire(Key key) {
    TimerId id = _timers.at(key);
    _timers.erase(key);
    auto node = _byId.find(id);
    Entry entry = std::move(node->second.second);
    if (entry.period > 0) {
        // Re-arm first so the callback may cancel its own timer.
        Key next{key.first + entry.period, _seq++};
        _timers.emplace(next, id);
        // The function is copied, not moved, since the local entry is called below, even if the
        // callback erases this node.
        node->second = std::make_pair(next, Entry{entry.period, entry.fn});
    } else {
        _byId.erase(node);
    }
    entry.fn();
}

void ManualLoop::advance(Millis ms) {
    const Millis target = _now + (ms > 0 ? ms : 0);
    runPending();
    // A 30 ms periodic timer started at 0 fires at 30, 60 and 90 during advance(100); its next
    // key, 120, ends the loop.
    while (!_timers.empty() && _timers.begin()->first.first <= target) {
        Key key = _timers.begin()->first;
        _now = key.first;
        fire(key);
        runPending();
    }
    _now = target;
    runPending();
}

bool ManualLoop::runNextTimer() {
    runPending();
    if (_timers.empty()) return false;
    Key key = _timers.begin()->first;
    if (key.first > _now) _now = key.first;
    fire(key);
    runPending();
    return true;
}

bool ManualLoop::runUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        runPending();
        if (done()) return true;
        std::unique_lock lock(_mutex);
        if (!_posted.wait_until(lock, deadline, [&] { return !_queue.empty(); })) {
            // runPending() locks the same non-recursive mutex, so this lock must go first; done()
            // then gets one last check.
            lock.unlock();
            runPending();
            return done();
        }
    }
}

}  // namespace quelvar
