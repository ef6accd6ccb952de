#pragma once
// Thin wrappers over the SQLite C interface for the history store: prepared
// statements, the worker's connection (with its statement cache) and
// transactions. Used on the store's worker thread only.
#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/loop.h"

namespace quelvar::history {

class SqlError : public std::runtime_error {
public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), _code(code) {}
    int code() const { return _code; }
    // The file (or a part of it, such as the full-text index) is damaged.
    bool isCorruption() const { return (_code & 0xff) == SQLITE_CORRUPT; }

private:
    int _code;
};

// Opens and closes an in-memory database: proves the engine loads and works
// before any file is opened. Throws with the engine's reason.
void checkEngine();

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
    std::string_view textView(int column) const;

private:
    sqlite3* _db;
    sqlite3_stmt* _stmt;
    bool _cached;
};

// Zone offsets reused by quelvar_local_hour within one query: by UTC day
// (days whose offset holds from their first second to their last), and by
// hour of the epoch in the few days with a change.
struct HourCache {
    std::map<std::int64_t, std::int64_t> days;
    std::map<std::int64_t, std::int64_t> hours;
};

// The database connection and the state that lives on the worker thread.
struct Connection {
    sqlite3* db = nullptr;
    bool fts = false;              // result of the latest probe
    std::exception_ptr openError;  // why the latest opening failed
    Loop* loop = nullptr;          // the loop of the job being run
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
    // The first column of the first row of a cached query, 0 when there is
    // none or it is NULL.
    std::int64_t scalar(std::string_view sql);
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
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& _c;
    bool _nested;
    bool _done = false;
};

}  // namespace quelvar::history
