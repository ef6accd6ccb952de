#pragma once
// A loop on a virtual clock, for tests: time moves only when advance() is
// called, timers fire in due order, posted tasks run between them. Posting is
// thread-safe so background workers can hand results back; waitForPosts()
// blocks in real time until one arrives.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "core/loop.h"

namespace quelvar {

class ManualLoop : public Loop {
public:
    ManualLoop();
    ~ManualLoop() override;

    void post(std::function<void()> task) override;
    TimerId startTimer(Millis delayMs, std::function<void()> fn, bool periodic = false) override;
    void cancelTimer(TimerId id) override;
    Millis now() const override { return _now; }

    // Runs posted tasks (including those they post) until none is left.
    // Returns how many ran.
    int runPending();

    // Moves the clock forward by `ms`, firing every timer that falls due on
    // the way at its own due time, in order; posted tasks run before each
    // timer and at the end.
    void advance(Millis ms);

    // Advances to the next due timer and fires it; false when none is pending.
    bool runNextTimer();

    // Waits in real time (up to `timeoutMs`) until `done()` holds, running
    // posted tasks as they arrive. Used with background workers.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 10000);

    size_t pendingTimers() const { return _timers.size(); }

private:
    struct Entry {
        Millis period;  // 0 for one-shot
        std::function<void()> fn;
    };
    // Key: (due time, sequence) so equal due times fire in creation order.
    using Key = std::pair<Millis, std::uint64_t>;

    Millis _now = 0;
    std::uint64_t _seq = 0;
    std::map<Key, TimerId> _timers;
    std::map<TimerId, std::pair<Key, Entry>> _byId;
    TimerId _nextId = 1;

    std::mutex _mutex;
    std::condition_variable _posted;
    std::deque<std::function<void()>> _queue;

    void fire(Key key);
};

}  // namespace quelvar
