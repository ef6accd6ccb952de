#pragma once
// How the service's operations reach the worker: the job runs after the
// opening, and its result comes back on the loop that issued it.
#include "services/history/worker.h"
#include "services/history/history_database_service.h"

namespace quelvar {

template <typename R>
Task<R> HistoryDatabaseService::_run(std::function<R(history::Connection&)> job) {
    Loop* loop = nullptr;
    try {
        loop = &Loop::current();
    } catch (...) {
        return failedTask<R>(std::current_exception());
    }
    _issueOpening(*loop);
    return history::runOnWorker<R>(*_worker, *loop, std::move(job));
}

}  // namespace quelvar
