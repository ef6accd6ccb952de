#pragma once
// Internals of the history store shared by its source files: the SQLite
// connection and statements used on the worker thread, the worker itself,
// and the record <-> row mapping. Not for use outside app/services.
#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/loop.h"
#include "services/history_database_service.h"

namespace quelvar::history {

class SqlError : public std::runtime_error {
public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

// A prepared statement. Cached statements are reset (not finalised) when the
// handle goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt, bool cached) : _db(db), _stmt(stmt), _cached(cached) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& o) noexcept : _db(o._db), _stmt(o._stmt), _cached(o._cached) { o._stmt = nullptr; }
    ~Statement();

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindNull(int index);

    // True when a row is ready; false when the statement has finished.
    bool step();
    // Steps to the end.
    void run();
    // Ready for new bindings.
    void reset();

    bool isNull(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }
    int type(int column) const { return sqlite3_column_type(_stmt, column); }
    std::int64_t integer(int column) const { return sqlite3_column_int64(_stmt, column); }
    double real(int column) const { return sqlite3_column_double(_stmt, column); }
    std::string text(int column) const;

private:
    sqlite3* _db;
    sqlite3_stmt* _stmt;
    bool _cached;
};

// The zone offset of one hour of the epoch, reused by quelvar_local_hour
// within one query.
struct HourCache {
    std::int64_t block = std::numeric_limits<std::int64_t>::min();
    std::int64_t offset = 0;
};

// The database connection and the state that lives on the worker thread.
struct Connection {
    sqlite3* db = nullptr;
    bool fts = false;                 // result of the latest probe
    std::exception_ptr openError;     // why the latest opening failed
    Loop* loop = nullptr;             // the loop of the job being run
    std::map<std::string, sqlite3_stmt*, std::less<>> cache;
    HourCache hourCache;  // reset before each query that uses it

    ~Connection() { close(); }
    void close();

    // Runs every statement of `sql` (no results). Throws SqlError.
    void exec(std::string_view sql);
    // Like exec, but failures are swallowed.
    void execQuietly(std::string_view sql) noexcept;
    Statement prepare(std::string_view sql);
    // A statement kept for reuse across calls.
    Statement cached(std::string_view sql);
    bool tableExists(std::string_view name);
    bool triggerExists(std::string_view name);

    // A debug line, delivered on the job's loop in order with its result.
    void log(const std::string& line);
    // Throws the opening's error when the database is not open.
    void requireOpen() const;
};

// Rolls back an open transaction unless committed. Inside another
// transaction it is a savepoint of that one.
class Transaction {
public:
    explicit Transaction(Connection& c, const char* begin = "BEGIN IMMEDIATE");
    ~Transaction();
    void commit();

private:
    Connection& _c;
    bool _nested;  // inside another transaction: a savepoint
    bool _done = false;
};

// One background thread that runs jobs in the order they were enqueued.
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

// --- Records and rows ---

enum class Conflict { replace, ignore };

// Stored durations are kept to 0 .. one day, so that no sum of them can
// overflow and a negative or absurd duration in a backup stays harmless.
inline constexpr std::int64_t kMaxStoredDurationMs = 86400000;

// The column values written for a record (always in this order).
struct Row {
    std::string id;
    std::string text;
    std::int64_t timestamp;  // milliseconds since the epoch
    std::int64_t autoPasted;
    std::int64_t durationMs;
    std::int64_t wordCount;
    std::int64_t wpm;
};
Row rowFromItem(const DictationItem& item);

// Columns read for a record, in the order mapToDictationItem expects.
inline constexpr const char* kItemColumns = "id, text, timestamp, auto_pasted, duration_ms";
DictationItem mapToDictationItem(const Statement& s, int first = 0);

// Writes rows in the current transaction. With Conflict::replace a row with
// the same id is replaced, and the replaced text leaves the search index.
void insertRows(Connection& c, const std::vector<Row>& rows, Conflict conflict);

// Deletes the rows of `dictations` that `where` selects (with `bindArgs`
// binding its parameters from 1), and their full-text rows, with one pass
// over the full-text table. Inside the caller's transaction.
// Returns how many rows of `dictations` were deleted.
std::int64_t deleteRowsInBulk(Connection& c, const std::string& where,
                              const std::function<void(Statement&)>& bindArgs);

// A JSON document of dictations: whether it is an array, how many elements
// it has, and the records of the elements that are objects. Throws on text
// that is not JSON and on objects whose fields have the wrong JSON types.
struct DecodedDictations {
    bool isArray = false;
    std::size_t elementCount = 0;
    std::vector<DictationItem> items;
};
DecodedDictations decodeDictations(std::string_view text);

// Runs a write (with its own transaction). When it fails because the
// full-text table is damaged, the table is rebuilt from `dictations` and the
// write runs again; when even that fails, the write runs without the
// full-text triggers and searches use the substring match.
void writeRepairingIndex(Connection& c, const std::function<void()>& write);

// SQL functions of the store's connection (quelvar_local_hour).
void registerFunctions(Connection& c);

std::vector<DictationItem> listDictations(Connection& c, std::int64_t limit, std::int64_t offset,
                                          const std::optional<std::string>& searchQuery);

}  // namespace quelvar::history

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
    Completion<R> done;
    _worker->enqueue(loop, [job = std::move(job), done, loop](history::Connection& c) mutable {
        try {
            c.requireOpen();
            if constexpr (std::is_void_v<R>) {
                job(c);
                loop->post([done]() mutable { done.resolve(); });
            } else {
                auto result = std::make_shared<R>(job(c));
                loop->post([done, result]() mutable { done.resolve(std::move(*result)); });
            }
        } catch (...) {
            auto error = std::current_exception();
            loop->post([done, error]() mutable { done.reject(error); });
        }
    });
    return done.task();
}

}  // namespace quelvar
