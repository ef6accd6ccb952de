/*
 * Carries the history store's SQL to the SQLite C interface and turns its failures into
 * exceptions. A connection prepares statements, either one-off or kept in its cache by SQL text,
 * and hands them out as handles that are bound, stepped and read. Transactions run through the
 * same connection and undo themselves unless committed. Cached statements belong to the
 * connection, so handles must be gone before it closes.
 */
#include "services/history/sqlite.h"

#include "core/debug_log.h"

namespace quelvar::history {

void checkEngine() {
    sqlite3_initialize();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(":memory:", &db);
    if (rc != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // A failed open can still leave a handle to close, and the reason is copied first because
        // the message belongs to that handle.
        sqlite3_close(db);
        throw std::runtime_error("SQLite could not open an in-memory database: " + why);
    }
    sqlite3_close(db);
}

// --- Statement ---

Statement::~Statement() {
    // A moved-from handle holds null and must leave the statement to its new owner.
    if (!_stmt) return;
    if (_cached) {
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
    } else {
        sqlite3_finalize(_stmt);
    }
}

Statement& Statement::bind(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(_stmt, index, value);
    if (rc != SQLITE_OK) throw SqlError(rc, sqlite3_errmsg(_db));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go once this
    // returns. A view whose data pointer is null binds NULL, not an empty string.
    int rc = sqlite3_bind_text64(_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) throw SqlError(rc, sqlite3_errmsg(_db));
    return *this;
}

Statement& Statement::bindNull(int index) {
    int rc = sqlite3_bind_null(_stmt, index);
    if (rc != SQLITE_OK) throw SqlError(rc, sqlite3_errmsg(_db));
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Message and extended code are read before the reset, which may change the connection's error
    // state. The extended code keeps the primary one in its low byte: 267 & 0xff is 11,
    // SQLITE_CORRUPT.
    std::string message = sqlite3_errmsg(_db);
    rc = sqlite3_extended_errcode(_db);
    sqlite3_reset(_stmt);
    throw SqlError(rc, message);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
}

std::string Statement::text(int column) const { return std::string(textView(column)); }

std::string_view Statement::textView(int column) const {
    const unsigned char* p = sqlite3_column_text(_stmt, column);
    if (!p) return {};
    // The length is asked for after the text, since fetching the text may convert the value. The
    // view lasts only until the next step, reset or finalize.
    int n = sqlite3_column_bytes(_stmt, column);
    return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

// --- Connection ---

void Connection::close() {
    for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
    cache.clear();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
}

void Connection::exec(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqlError(sqlite3_extended_errcode(db), message);
    }
}

void Connection::execQuietly(std::string_view sql) noexcept {
    try {
        exec(sql);
    } catch (...) {
        // Quietly by name: the callers run clean-ups whose failure changes nothing.
    }
}

namespace {

sqlite3_stmt* prepareRaw(sqlite3* db, std::string_view sql, unsigned flags) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt, nullptr);
    // SQL holding only white space or a comment prepares with SQLITE_OK but yields no statement.
    if (rc != SQLITE_OK || !stmt) {
        std::string message = rc != SQLITE_OK ? sqlite3_errmsg(db) : "empty statement";
        sqlite3_finalize(stmt);
        throw SqlError(rc, message);
    }
    return stmt;
}

}  // namespace

Statement Connection::prepare(std::string_view sql) { return Statement(db, prepareRaw(db, sql, 0), false); }

Statement Connection::cached(std::string_view sql) {
    auto it = cache.find(sql);
    // Preparing comes before the insertion, so SQL that fails to prepare leaves no cache entry.
    if (it == cache.end()) it = cache.emplace(std::string(sql), prepareRaw(db, sql, SQLITE_PREPARE_PERSISTENT)).first;
    // Handles for the same SQL share one statement, so two must not be in use at once: the end of
    // one resets the other.
    return Statement(db, it->second, true);
}

std::int64_t Connection::scalar(std::string_view sql) {
    auto s = cached(sql);
    if (!s.step() || s.isNull(0)) return 0;
    return s.integer(0);
}

bool Connection::tableExists(std::string_view name) {
    auto s = cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    s.bind(1, name);
    return s.step();
}

bool Connection::triggerExists(std::string_view name) {
    auto s = cached("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?");
    s.bind(1, name);
    return s.step();
}

void Connection::log(const std::string& line) {
    if (loop) loop->post([line] { debugLog(line); });
    else debugLog(line);
}

void Connection::requireOpen() const {
    if (db) return;
    if (openError) std::rethrow_exception(openError);
    throw std::runtime_error("the history database is not open");
}

// --- Transaction ---

Transaction::Transaction(Connection& c, const char* begin) : _c(c), _nested(!sqlite3_get_autocommit(c.db)) {
    // Autocommit is off while a transaction is open; the savepoint then replaces `begin`, which
    // goes unused.
    _c.exec(_nested ? "SAVEPOINT nested_transaction" : begin);
}

Transaction::~Transaction() {
    if (_done) return;
    if (_nested) {
        _c.execQuietly("ROLLBACK TO nested_transaction");
        // ROLLBACK TO undoes the changes but keeps the savepoint open, so it must also be
        // released.
        _c.execQuietly("RELEASE nested_transaction");
    } else {
        _c.execQuietly("ROLLBACK");
    }
}

void Transaction::commit() {
    _c.exec(_nested ? "RELEASE nested_transaction" : "COMMIT");
    // Set only after success, so a COMMIT that throws still leaves the destructor to roll back.
    _done = true;
}

}  // namespace quelvar::history
