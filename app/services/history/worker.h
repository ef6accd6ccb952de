#pragma once
// The history store's background thread: jobs run one after another on the
// one connection, in the order they were issued.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/loop.h"
#include "core/task.h"
#include "services/history/sqlite.h"

namespace quelvar::history {

class Worker {
public:
    Worker();
    ~Worker();  // runs what is queued, then stops
    void enqueue(Loop* loop, std::function<void(Connection&)> job);

private:
    Connection _connection;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::pair<Loop*, std::function<void(Connection&)>>> _queue;
    bool _stopping = false;
    std::thread _thread;
    void run();
};

// Runs `job` on the worker once the database is open; its result or error is
// handed back on `loop`.
template <typename R>
Task<R> runOnWorker(Worker& worker, Loop& loop, std::function<R(Connection&)> job) {
    Completion<R> done;
    Loop* back = &loop;
    worker.enqueue(back, [job = std::move(job), done, back](Connection& c) mutable {
        try {
            c.requireOpen();
            if constexpr (std::is_void_v<R>) {
                job(c);
                back->post([done]() mutable { done.resolve(); });
            } else {
                auto result = std::make_shared<R>(job(c));
                back->post([done, result]() mutable { done.resolve(std::move(*result)); });
            }
        } catch (...) {
            auto error = std::current_exception();
            back->post([done, error]() mutable { done.reject(error); });
        }
    });
    return done.task();
}

}  // namespace quelvar::history
