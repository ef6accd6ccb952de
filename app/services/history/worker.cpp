/*
 * Feeds jobs from any calling thread through a mutex-guarded queue to one thread that owns the
 * connection, and on destruction sets a stop flag and waits until the queue is drained.
 */
#include "services/history/worker.h"

namespace quelvar::history {

Worker::Worker() : _thread([this] { run(); }) {}

Worker::~Worker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

void Worker::enqueue(Loop* loop, std::function<void(Connection&)> job) {
    {
        std::lock_guard lock(_mutex);
        _queue.emplace_back(loop, std::move(job));
    }
    _wake.notify_one();
}

void Worker::run() {
    for (;;) {
        std::pair<Loop*, std::function<void(Connection&)>> next;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
            if (_queue.empty()) break;
            // The job is moved out under the lock but called after it is released, so enqueue
            // never waits for a running job.
            next = std::move(_queue.front());
            _queue.pop_front();
        }
        _connection.loop = next.first;
        try {
            next.second(_connection);
        } catch (...) {
            // Jobs report their own errors; nothing may end this thread.
        }
        _connection.loop = nullptr;
    }
    _connection.close();
}

}  // namespace quelvar::history
