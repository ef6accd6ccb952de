// The history store's service: opening on first use, and the operations on
// dictations (insert, delete, clear, prune, page, count). Statistics and
// backup are in history_statistics.cpp and history_backup.cpp; the SQL
// pieces are in services/history/.
#include "services/history/history_database_service.h"

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/date_time.h"
#include "services/history/rows.h"
#include "services/history/schema.h"
#include "services/history/search.h"
#include "services/history/service_jobs.h"

namespace quelvar {

// --- The service ---

HistoryDatabaseService& HistoryDatabaseService::instance() {
    // Never destroyed: the connection stays open for the life of the
    // process, and no thread is joined while the module unloads.
    static HistoryDatabaseService* service = new HistoryDatabaseService();
    return *service;
}

void HistoryDatabaseService::checkEngine() { history::checkEngine(); }

HistoryDatabaseService::HistoryDatabaseService() : HistoryDatabaseService(Options{}) {}

// Makes the worker but opens no database: `_openState` starts as closed, and `_issueOpening`
// queues the opening later.
HistoryDatabaseService::HistoryDatabaseService(Options options)
    : _options(std::move(options)), _worker(std::make_unique<history::Worker>()) {}

// Ends the worker explicitly while the other members still exist. The opening job writes through a
// raw pointer to `_ftsAvailable`, which is declared after `_worker` and so would otherwise be
// destroyed before it.
HistoryDatabaseService::~HistoryDatabaseService() { _worker.reset(); }

std::int64_t HistoryDatabaseService::_now() const {
    return _options.clock ? _options.clock() : datetime::nowMicros();
}

void HistoryDatabaseService::_issueOpening(Loop& uiLoop) {
    // An opening already queued or done is shared. The state changes here at once, on the UI
    // thread, so a second request made before the worker answers does not queue another opening.
    if (*_openState != OpenState::closed) return;
    *_openState = OpenState::opening;

    // Make sure the engine loads before any file is opened; a failure shows
    // in the opening that follows.
    try {
        history::checkEngine();
    } catch (...) {
        // The opening that follows reports it.
    }

    Loop* loop = &uiLoop;
    auto state = _openState;
    std::atomic<bool>* fts = &_ftsAvailable;
    Options options = _options;
    _worker->enqueue(loop, [loop, state, fts, options](history::Connection& c) {
        bool opened = false;
        try {
            history::openDatabase(c, options);
            c.openError = nullptr;
            opened = true;
        } catch (...) {
            // This job has no task of its own to fail, so the error is kept on the connection. A
            // successful opening clears it.
            c.openError = std::current_exception();
        }
        fts->store(opened && c.fts);
        // The state belongs to the UI thread, so the worker posts the change instead of writing
        // it. A failure goes back to closed, which lets the next request try again.
        loop->post([state, opened] { *state = opened ? OpenState::open : OpenState::closed; });
    });
}

Task<void> HistoryDatabaseService::database() {
    // The job is empty: the task only waits for the opening that runs ahead of it.
    return _run<void>([](history::Connection&) {});
}

Task<void> HistoryDatabaseService::close() {
    Loop* loop = nullptr;
    try {
        loop = &Loop::current();
    } catch (...) {
        // Without a current loop the caller gets a failed task, not an exception.
        return failedTask<void>(std::current_exception());
    }
    // Whatever is issued from now on opens the database again, after this
    // close in the worker's order.
    *_openState = OpenState::closed;
    Completion<void> done;
    auto state = _openState;
    _worker->enqueue(loop, [loop, done, state](history::Connection& c) {
        c.close();
        c.openError = nullptr;
        // After the answer of an opening that was still on its way.
        loop->post([done, state]() mutable {
            // If close() is called during an opening, that opening's report sets the state to open
            // after close() had set it to closed. Left so, the next operation would skip the
            // opening and meet a closed connection.
            if (*state == OpenState::open) *state = OpenState::closed;
            done.resolve();
        });
    });
    return done.task();
}

Task<void> HistoryDatabaseService::insertDictation(const DictationItem& item) {
    // The item is turned into a row before queuing, so the job holds no reference to the caller's
    // object.
    return _run<void>([row = history::rowFromItem(item)](history::Connection& c) {
        history::writeRepairingIndex(c, [&] {
            history::Transaction t(c);
            history::insertRows(c, {row}, history::Conflict::replace);
            t.commit();
        });
    });
}

Task<void> HistoryDatabaseService::deleteDictation(std::string id) {
    return _run<void>([id = std::move(id)](history::Connection& c) {
        history::writeRepairingIndex(c, [&] { history::deleteOne(c, id); });
    });
}

Task<void> HistoryDatabaseService::clearAll() {
    return _run<void>([](history::Connection& c) {
        history::writeRepairingIndex(c, [&] {
            history::Transaction t(c);
            // The condition "1" is true for every row and has no parameter, hence no binder.
            history::deleteRowsInBulk(c, "1", nullptr);
            t.commit();
        });
        // Runs after the commit, so the dictations are already gone whatever becomes of this
        // statement.
        if (c.fts) c.execQuietly("DELETE FROM dictations_fts");
    });
}

std::optional<std::string> HistoryDatabaseService::_resolveRetention(std::optional<std::string> retention) {
    if (retention && !retention->empty()) return retention;
    return AppSettings::read().historyRetention;
}

Task<std::int64_t> HistoryDatabaseService::pruneOldDictations(std::optional<std::string> retention) {
    const std::string option = *_resolveRetention(std::move(retention));
    const int days = retentionDaysFromText(option);
    const std::int64_t cutoff = _now() - static_cast<std::int64_t>(days) * 86400LL * datetime::kMicrosPerSecond;
    return _run<std::int64_t>([days, cutoff](history::Connection& c) -> std::int64_t {
        if (days == 0) return 0;
        const std::int64_t cutoffMs = datetime::floorMillis(cutoff);
        std::int64_t deleted = 0;
        history::writeRepairingIndex(c, [&] {
            history::Transaction t(c);
            deleted = history::deleteRowsInBulk(c, "timestamp < ?",
                                                [cutoffMs](history::Statement& s) { s.bind(1, cutoffMs); });
            t.commit();
        });
        if (deleted > 0)
            c.log("[HistoryDB] Pruned " + std::to_string(deleted) + " old dictations older than " +
                  std::to_string(days) + " days (cutoff: " + datetime::formatIsoLocal(cutoff) + ").");
        return deleted;
    });
}

Task<std::vector<DictationItem>> HistoryDatabaseService::getDictations(std::int64_t limit, std::int64_t offset,
                                                                       std::optional<std::string> searchQuery) {
    return _run<std::vector<DictationItem>>(
        [limit, offset, searchQuery = std::move(searchQuery)](history::Connection& c) {
            return history::listDictations(c, limit, offset, searchQuery);
        });
}

Task<HistoryPage> HistoryDatabaseService::getFirstPage(std::int64_t limit, std::optional<std::string> searchQuery) {
    return _run<HistoryPage>([limit, searchQuery = std::move(searchQuery)](history::Connection& c) {
        HistoryPage page;
        // Rows and total are read in one job, so no other operation of this service can change the
        // history between them.
        page.rows = history::listDictations(c, limit, 0, searchQuery);
        page.total = history::countDictations(c, searchQuery);
        return page;
    });
}

std::string HistoryDatabaseService::trimSearch(std::string_view text) { return history::trimSearch(text); }

Task<std::int64_t> HistoryDatabaseService::getTotalCount(std::optional<std::string> searchQuery) {
    return _run<std::int64_t>([searchQuery = std::move(searchQuery)](history::Connection& c) {
        return history::countDictations(c, searchQuery);
    });
}

}  // namespace quelvar
