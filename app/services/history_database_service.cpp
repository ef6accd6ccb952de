/*
 * Stores dictations in an SQLite file and searches them, keeping the database work on one worker
 * thread. A public call prepares its values on the calling thread and queues a job; the job runs
 * against the worker's connection, and results, log lines and state changes are posted back to the
 * caller's loop. Opening is a queued job too, so jobs issued after it find either an open database
 * or the stored opening error. Triggers keep a full-text table in step with the main table. When
 * that table is missing or damaged, writes repair or bypass it and searches fall back to substring
 * matching.
 */
#include "services/history_database_service.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "constants/app_storage.h"
#include "core/date_time.h"
#include "core/debug_log.h"
#include "core/unicode_text.h"
#include "platform/app_support.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/text.h"
#include "services/history_store.h"

namespace quelvar {

namespace fs = std::filesystem;

namespace history {

// --- Statement ---

Statement::~Statement() {
    if (!_stmt) return;
    // A cached handle belongs to the connection's cache, so it is only made ready for its next
    // user: the reset ends its read and clearing the bindings drops the old values. A handle from
    // prepare is owned here and is freed.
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
    // SQLITE_TRANSIENT makes the engine copy the text at once. Callers rely on that when they bind
    // a temporary, such as the result of matchExpression.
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
    // The message is copied before the reset, because a later call on the same connection may
    // replace it. The reset leaves the statement usable again after the error.
    std::string message = sqlite3_errmsg(_db);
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

std::string Statement::text(int column) const {
    // The text must be fetched before its byte count, so that the count is that of the UTF-8 form.
    // Using the count keeps embedded zero bytes, and a NULL column gives an empty string.
    const unsigned char* p = sqlite3_column_text(_stmt, column);
    if (!p) return {};
    int n = sqlite3_column_bytes(_stmt, column);
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

// --- Connection ---

void Connection::close() {
    // Cached statements are finalized first, since an open statement would keep the closed
    // connection alive inside the engine. Emptying the cache and clearing db lets openDatabase
    // start afresh later, and makes a second close do nothing.
    for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
    cache.clear();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
}

void Connection::exec(std::string_view sql) {
    // sqlite3_exec needs a terminated string, which a string_view does not promise, hence the
    // copy.
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The engine allocates the error text, so it is copied into a string before sqlite3_free.
        // When no text was given, the general wording for the code is used.
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqlError(rc, message);
    }
}

// For rollbacks in destructors and catch blocks, where a second exception would end the process or
// hide the first one.
void Connection::execQuietly(std::string_view sql) noexcept {
    try {
        exec(sql);
    } catch (...) {
    }
}

Statement Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    // SQL that holds nothing but spaces or comments compiles with SQLITE_OK and a null handle, so
    // the handle is tested as well as the code.
    if (rc != SQLITE_OK || !stmt) {
        std::string message = rc != SQLITE_OK ? sqlite3_errmsg(db) : "empty statement";
        sqlite3_finalize(stmt);
        throw SqlError(rc, message);
    }
    return Statement(db, stmt, false);
}

// Compiles a text once and hands out the same handle for every later request. Two live Statements
// with the same SQL would therefore share bindings and position, and the first to be destroyed
// would reset the other; keep one at a time per text.
Statement Connection::cached(std::string_view sql) {
    auto it = cache.find(sql);
    if (it == cache.end()) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                    nullptr);
        if (rc != SQLITE_OK || !stmt) {
            std::string message = rc != SQLITE_OK ? sqlite3_errmsg(db) : "empty statement";
            sqlite3_finalize(stmt);
            throw SqlError(rc, message);
        }
        it = cache.emplace(std::string(sql), stmt).first;
    }
    return Statement(db, it->second, true);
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
    // The worker sets loop just for the length of a job, so lines written during a job are printed
    // on the loop that issued it. The line is captured by value because the post outlives this
    // call.
    if (loop) loop->post([line] { debugLog(line); });
    else debugLog(line);
}

void Connection::requireOpen() const {
    if (db) return;
    // Rethrowing the stored error tells each waiting job why opening failed, rather than just that
    // it did.
    if (openError) std::rethrow_exception(openError);
    throw std::runtime_error("the history database is not open");
}

// --- Transaction ---

Transaction::Transaction(Connection& c, const char* begin) : _c(c), _nested(!sqlite3_get_autocommit(c.db)) {
    _c.exec(_nested ? "SAVEPOINT nested_transaction" : begin);
}

Transaction::~Transaction() {
    if (_done) return;
    if (_nested) {
        // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE then takes
        // it off, so the outer transaction goes on as before.
        _c.execQuietly("ROLLBACK TO nested_transaction");
        _c.execQuietly("RELEASE nested_transaction");
    } else {
        _c.execQuietly("ROLLBACK");
    }
}

void Transaction::commit() {
    // The flag is set after the statement succeeds. If COMMIT throws, for instance because the
    // file is busy, the destructor still rolls back.
    _c.exec(_nested ? "RELEASE nested_transaction" : "COMMIT");
    _done = true;
}

// --- Worker ---

Worker::Worker() : _thread([this] { run(); }) {}

Worker::~Worker() {
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex so that run cannot test the condition, miss the change and then
        // sleep through the notification.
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
            // A stop request alone does not end the loop: the wait keeps returning while jobs are
            // left, and the thread leaves when the queue is found empty.
            if (_queue.empty()) break;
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
    // Closed here, after the last job, so that the connection is not touched by another thread
    // while it is in use.
    _connection.close();
}

// --- Records and rows ---

Row rowFromItem(const DictationItem& item) {
    const int words = item.wordCount();  // counted once for both columns
    // The speed is worked out from the clamped duration, so the stored wpm agrees with the stored
    // duration_ms. A negative duration is stored as 0.
    const std::int64_t duration = std::clamp<std::int64_t>(item.durationMs(), 0, kMaxStoredDurationMs);
    return Row{item.id(), item.text(), item.timestampMillis(), item.autoPasted() ? 1 : 0,
               duration,  words,       DictationItem::wordsPerMinute(words, duration)};
}

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The column order here and in kInsertIgnore must match the bind numbers 1 to 7 in insertRows. The
// two differ on an existing id: this one puts the new row in place of the old, the other leaves
// the old row untouched.
constexpr const char* kInsertReplace =
    "INSERT OR REPLACE INTO dictations (id, text, timestamp, auto_pasted, duration_ms, word_count, wpm) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kInsertIgnore =
    "INSERT OR IGNORE INTO dictations (id, text, timestamp, auto_pasted, duration_ms, word_count, wpm) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS dictations ("
    "id TEXT PRIMARY KEY, "
    "text TEXT NOT NULL, "
    "timestamp INTEGER NOT NULL, "
    "auto_pasted INTEGER NOT NULL DEFAULT 1, "
    "duration_ms INTEGER NOT NULL DEFAULT 0, "
    "word_count INTEGER NOT NULL DEFAULT 0, "
    "wpm INTEGER NOT NULL DEFAULT 0)";
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS idx_dictations_timestamp ON dictations(timestamp DESC)";
// The id is stored but not indexed, so a search never matches it, while finding a row by id means
// scanning the table.
constexpr const char* kCreateFts =
    "CREATE VIRTUAL TABLE IF NOT EXISTS dictations_fts USING fts5(id UNINDEXED, text, tokenize = 'unicode61')";
// The three triggers are the sole means by which ordinary writes reach the full-text table. IF NOT
// EXISTS lets createTables run them again at each opening.
constexpr const char* kCreateInsertTrigger =
    "CREATE TRIGGER IF NOT EXISTS trg_dictations_ai AFTER INSERT ON dictations BEGIN "
    "INSERT INTO dictations_fts(id, text) VALUES (new.id, new.text); END";
constexpr const char* kCreateDeleteTrigger =
    "CREATE TRIGGER IF NOT EXISTS trg_dictations_ad AFTER DELETE ON dictations BEGIN "
    "DELETE FROM dictations_fts WHERE id = old.id; END";
constexpr const char* kCreateUpdateTrigger =
    "CREATE TRIGGER IF NOT EXISTS trg_dictations_au AFTER UPDATE ON dictations BEGIN "
    "DELETE FROM dictations_fts WHERE id = old.id; "
    "INSERT INTO dictations_fts(id, text) VALUES (new.id, new.text); END";

}  // namespace

// Reads five columns from position first on, in the order id, text, timestamp, auto_pasted,
// duration_ms; the list queries must select them in that order. A NULL auto_pasted counts as true,
// as the column default does, and a number other than 1 as false.
DictationItem mapToDictationItem(const Statement& s, int first) {
    std::string id = s.text(first);
    std::string text = s.isNull(first + 1) ? std::string() : s.text(first + 1);
    if (s.type(first + 2) != SQLITE_INTEGER) throw std::runtime_error("a stored timestamp is not an integer");
    std::int64_t ms = s.integer(first + 2);
    // Checked before the multiplication by 1000 below, which turns milliseconds into the
    // microseconds that DictationItem takes. A row that fails makes the whole read throw instead
    // of being left out.
    if (ms > datetime::kMaxTimestampMillis || ms < -datetime::kMaxTimestampMillis)
        throw std::runtime_error("a stored timestamp is out of range: " + std::to_string(ms));
    bool autoPasted = s.isNull(first + 3) ? true : s.integer(first + 3) == 1;
    std::int64_t durationMs = s.isNull(first + 4) ? 0 : s.integer(first + 4);
    return DictationItem(std::move(id), std::move(text), ms * 1000, autoPasted, durationMs);
}

// Opens no transaction of its own: a caller that needs all rows or none must hold one, as
// otherwise a failure leaves the earlier rows stored.
void insertRows(Connection& c, const std::vector<Row>& rows, Conflict conflict) {
    auto insert = c.cached(conflict == Conflict::replace ? kInsertReplace : kInsertIgnore);
    for (const Row& row : rows) {
        if (conflict == Conflict::replace) {
            // Deleting first fires the delete trigger whatever the
            // connection's recursive-trigger setting, so a replaced text
            // never stays in the search index.
            auto remove = c.cached("DELETE FROM dictations WHERE id = ?");
            remove.bind(1, row.id);
            remove.run();
        }
        insert.bind(1, row.id)
            .bind(2, row.text)
            .bind(3, row.timestamp)
            .bind(4, row.autoPasted)
            .bind(5, row.durationMs)
            .bind(6, row.wordCount)
            .bind(7, row.wpm);
        insert.run();
        // The engine rejects new bindings on a statement that has been stepped and not reset, so
        // the next row would fail without this.
        insert.reset();
    }
}

// The condition is pasted into the SQL, so it must be a fixed expression with its values bound
// through bindArgs. That function is called for the full-text delete and again for the row delete,
// and once more after a fallback, so it must give the same bindings every time.
std::int64_t deleteRowsInBulk(Connection& c, const std::string& where,
                              const std::function<void(Statement&)>& bindArgs) {
    auto plainDelete = [&] {
        auto s = c.prepare("DELETE FROM dictations WHERE " + where);
        if (bindArgs) bindArgs(s);
        s.run();
        // This count leaves out rows removed by triggers, so it is the number of dictations
        // deleted.
        return static_cast<std::int64_t>(sqlite3_changes64(c.db));
    };
    if (!c.tableExists("dictations_fts")) return plainDelete();

    // The delete trigger looks rows up by an unindexed column, one scan of
    // the full-text table per deleted row. Removing the full-text rows as
    // one set and the trigger for the time of the delete keeps this one
    // scan in all; the savepoint makes it all or nothing.
    c.exec("SAVEPOINT bulk_delete");
    try {
        auto ftsDelete =
            c.prepare("DELETE FROM dictations_fts WHERE id IN (SELECT id FROM dictations WHERE " + where + ")");
        if (bindArgs) bindArgs(ftsDelete);
        ftsDelete.run();
        const bool trigger = c.triggerExists("trg_dictations_ad");
        if (trigger) c.exec("DROP TRIGGER trg_dictations_ad");
        std::int64_t deleted = plainDelete();
        // Put back only if it was there before. Dropping and creating a trigger are part of the
        // savepoint, so the rollback below also restores it.
        if (trigger) c.exec(kCreateDeleteTrigger);
        c.exec("RELEASE bulk_delete");
        return deleted;
    } catch (...) {
        c.execQuietly("ROLLBACK TO bulk_delete");
        c.execQuietly("RELEASE bulk_delete");
    }
    // A damaged full-text table: delete row by row as the triggers say.
    return plainDelete();
}

namespace {

bool rebuildFullText(Connection& c) {
    c.exec("SAVEPOINT fts_rebuild");
    try {
        // The triggers belong to dictations, not to this table, so they survive the drop and work
        // on the new table.
        c.exec("DROP TABLE IF EXISTS dictations_fts");
        c.exec(kCreateFts);
        c.exec("INSERT INTO dictations_fts(id, text) SELECT id, text FROM dictations");
        c.exec("RELEASE fts_rebuild");
        return true;
    } catch (const std::exception& e) {
        c.log(std::string("[HistoryDB] Search index rebuild failed: ") + e.what());
        c.execQuietly("ROLLBACK TO fts_rebuild");
        c.execQuietly("RELEASE fts_rebuild");
        return false;
    }
}

}  // namespace

// The write may be called twice, so it must leave nothing behind when it throws and must set, not
// add to, any result it reports. Callers meet this with a Transaction or a single statement inside
// the write.
void writeRepairingIndex(Connection& c, const std::function<void()>& write) {
    try {
        write();
        return;
    } catch (const SqlError& e) {
        // The low byte is the primary code. SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff is 11,
        // which is SQLITE_CORRUPT, so damage reported by the full-text module is caught as well.
        // Other errors, or damage in a file without the full-text table, go to the caller.
        if ((e.code() & 0xff) != SQLITE_CORRUPT || !c.tableExists("dictations_fts")) throw;
        c.log(std::string("[HistoryDB] The search index is damaged (") + e.what() +
              "); rebuilding it from the history.");
    }
    if (rebuildFullText(c)) {
        write();
        return;
    }
    // The index cannot be rebuilt: the write goes through without it, and
    // searches use the substring match.
    c.fts = false;
    // Holds the dropped triggers, the write and their return together: if the write fails, the
    // rollback brings the triggers back.
    Transaction t(c);
    const char* triggers[][2] = {{"trg_dictations_ai", kCreateInsertTrigger},
                                 {"trg_dictations_ad", kCreateDeleteTrigger},
                                 {"trg_dictations_au", kCreateUpdateTrigger}};
    std::vector<const char*> dropped;
    for (const auto& [name, create] : triggers) {
        if (!c.triggerExists(name)) continue;
        c.exec(std::string("DROP TRIGGER ") + name);
        dropped.push_back(create);
    }
    // No trigger reaches the damaged table now. In deleteRowsInBulk the full-text delete may still
    // fail, but it rolls back to its savepoint and the plain delete after it then goes through.
    write();
    for (const char* create : dropped) c.exec(create);
    t.commit();
}

}  // namespace history

// --- Text helpers ---

namespace {

// "%text%" for LIKE with '\' as the escape character: the search text is
// matched literally.
std::string likePattern(std::string_view text) {
    std::string p = "%";
    for (char ch : text) {
        // A search for 50%_a becomes %50\%\_a%, where just the outer two signs are wildcards.
        if (ch == '%' || ch == '_' || ch == '\\') p += '\\';
        p += ch;
    }
    p += '%';
    return p;
}

constexpr const char* kListAll =
    "SELECT id, text, timestamp, auto_pasted, duration_ms FROM dictations "
    "ORDER BY timestamp DESC LIMIT ? OFFSET ?";
// The full-text table supplies the matching ids and the main table the values, so the timestamp
// order and the remaining columns do not depend on the index.
constexpr const char* kListMatch =
    "SELECT d.id, d.text, d.timestamp, d.auto_pasted, d.duration_ms "
    "FROM dictations AS d JOIN dictations_fts ON d.id = dictations_fts.id "
    "WHERE dictations_fts MATCH ? ORDER BY d.timestamp DESC LIMIT ? OFFSET ?";
constexpr const char* kListLike =
    "SELECT id, text, timestamp, auto_pasted, duration_ms FROM dictations "
    "WHERE text LIKE ? ESCAPE '\\' ORDER BY timestamp DESC LIMIT ? OFFSET ?";
// The same literal, ASCII-case-insensitive match for a search text longer
// than the engine's LIKE pattern limit.
constexpr const char* kListInstr =
    "SELECT id, text, timestamp, auto_pasted, duration_ms FROM dictations "
    "WHERE instr(lower(text), lower(?)) > 0 ORDER BY timestamp DESC LIMIT ? OFFSET ?";
constexpr const char* kCountInstr = "SELECT COUNT(*) FROM dictations WHERE instr(lower(text), lower(?)) > 0";
constexpr const char* kCountAll = "SELECT COUNT(*) FROM dictations";
constexpr const char* kCountMatch = "SELECT COUNT(*) FROM dictations_fts WHERE dictations_fts MATCH ?";
constexpr const char* kCountLike = "SELECT COUNT(*) FROM dictations WHERE text LIKE ? ESCAPE '\\'";

}  // namespace

std::string HistoryDatabaseService::trimSearch(std::string_view text) { return std::string(text::trimSpace(text)); }

// Turns a search into quoted prefix terms, which FTS5 joins with AND: the pieces hello and wor
// give "hello"* "wor"*, so every piece must begin some word of the text. Quoting keeps words such
// as OR or NOT from being read as operators.
std::string HistoryDatabaseService::matchExpression(std::string_view searchText) {
    std::string expr;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        if (!expr.empty()) expr += ' ';
        expr += '"';
        for (char ch : piece) {
            // Inside a quoted term a quote is written twice: a"b becomes "a""b"*.
            if (ch == '"') expr += '"';
            expr += ch;
        }
        expr += "\"*";
        piece.clear();
    };
    size_t i = 0;
    while (i < searchText.size()) {
        size_t at = i;
        char32_t cp = text::nextCodePoint(searchText, i);
        // nextCodePoint has moved i past the character, so at to i covers all its bytes and a
        // multi-byte character is copied whole.
        if (text::isWordSeparator(cp)) flush();
        else piece.append(searchText.substr(at, i - at));
    }
    flush();
    return expr;
}

// Looks for the number anywhere in the option, in this order, so "30 days" gives 30. Text that
// matches nothing gives 0, which pruneOldDictations takes as delete nothing. An option with a 7
// anywhere in it is caught by the first test.
int HistoryDatabaseService::retentionDays(std::string_view option) {
    if (option == "Keep forever") return 0;
    if (option.find('7') != std::string_view::npos) return 7;
    if (option.find("30") != std::string_view::npos) return 30;
    if (option.find("90") != std::string_view::npos) return 90;
    return 0;
}

namespace history {

std::vector<DictationItem> listDictations(Connection& c, std::int64_t limit, std::int64_t offset,
                                          const std::optional<std::string>& searchQuery) {
    const std::string search = searchQuery ? HistoryDatabaseService::trimSearch(*searchQuery) : std::string();
    std::vector<DictationItem> items;
    auto collect = [&](Statement& s) {
        // The full-text query can fail after some rows have been read; clearing here keeps those
        // from appearing twice when the substring query runs.
        items.clear();
        while (s.step()) items.push_back(mapToDictationItem(s));
    };
    if (search.empty()) {
        auto s = c.cached(kListAll);
        s.bind(1, limit).bind(2, offset);
        collect(s);
        return items;
    }
    if (c.fts) {
        try {
            auto s = c.cached(kListMatch);
            s.bind(1, HistoryDatabaseService::matchExpression(search)).bind(2, limit).bind(3, offset);
            collect(s);
            return items;
        } catch (...) {
            // Any failure of the full-text query: the substring match below.
        }
    }
    const std::string pattern = likePattern(search);
    // Passing -1 reads the limit without changing it. The pattern is measured, not the search
    // text, because escaping makes it longer: ten percent signs give 10 * 2 + 2 = 22 bytes. Beyond
    // the limit LIKE would raise an error, so instr takes over with the unescaped text.
    const bool fits =
        static_cast<std::int64_t>(pattern.size()) <= sqlite3_limit(c.db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    auto s = c.cached(fits ? kListLike : kListInstr);
    if (fits) s.bind(1, pattern);
    else s.bind(1, search);
    s.bind(2, limit).bind(3, offset);
    collect(s);
    return items;
}

namespace {

// Chooses between the queries by the same steps as listDictations, so that a total and the pages
// it belongs to follow the same matching rule.
std::int64_t countDictations(Connection& c, const std::optional<std::string>& searchQuery) {
    const std::string search = searchQuery ? HistoryDatabaseService::trimSearch(*searchQuery) : std::string();
    auto single = [](Statement& s) -> std::int64_t {
        if (!s.step() || s.isNull(0)) return 0;
        return s.integer(0);
    };
    if (search.empty()) {
        auto s = c.cached(kCountAll);
        return single(s);
    }
    if (c.fts) {
        try {
            auto s = c.cached(kCountMatch);
            s.bind(1, HistoryDatabaseService::matchExpression(search));
            return single(s);
        } catch (...) {
        }
    }
    const std::string pattern = likePattern(search);
    const bool fits =
        static_cast<std::int64_t>(pattern.size()) <= sqlite3_limit(c.db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    auto s = c.cached(fits ? kCountLike : kCountInstr);
    if (fits) s.bind(1, pattern);
    else s.bind(1, search);
    return single(s);
}

// --- Opening ---

using Options = HistoryDatabaseService::Options;

// A failure becomes an empty result, so that databaseFolder and copyLegacyDatabase can each go on
// without this folder.
std::optional<fs::path> supportDirectory(const Options& o) {
    try {
        return o.supportDirectory ? o.supportDirectory() : platform::applicationSupportDirectory();
    } catch (...) {
        return std::nullopt;
    }
}

// APPDATA comes before the application-support folder. If the chosen folder cannot be found or
// made, the current directory is used, so a path is still returned and opening can be tried.
fs::path databaseFolder(const Options& o) {
    try {
        fs::path base;
        if (auto appData = platform::getEnv("APPDATA")) {
            base = platform::pathFromUtf8(*appData);
        } else {
            auto support = supportDirectory(o);
            if (!support) throw std::runtime_error("no application-support folder");
            base = *support;
        }
        fs::path dir = base / "Quelvar";
        fs::create_directories(dir);
        if (!fs::is_directory(dir)) throw std::runtime_error("not a folder");
        return dir;
    } catch (...) {
        return platform::currentDirectory();
    }
}

void copyLegacyDatabase(Connection& c, const Options& o, const fs::path& target) {
    std::vector<fs::path> candidates;
    if (auto appData = platform::getEnv("APPDATA"))
        candidates.push_back(platform::pathFromUtf8(*appData) / "com.example" / "orvandel" / "mirelund.db");
    if (auto support = supportDirectory(o)) candidates.push_back(*support / "mirelund.db");

    std::error_code ec;
    const fs::path* source = nullptr;
    for (const auto& candidate : candidates) {
        if (fs::is_regular_file(candidate, ec)) {
            // The pointer refers into candidates, which must not grow from here on. The first file
            // that exists wins, so the order of the list is the order of preference.
            source = &candidate;
            break;
        }
    }
    if (!source) return;
    try {
        c.log("[HistoryDB] Migrating legacy SQLite database from " + platform::pathToUtf8(*source) + " to " +
              platform::pathToUtf8(target) + "...");
        fs::copy_file(*source, target);
        // The -wal file can hold committed changes that are not yet in the main file, so it must
        // be beside the copy before the engine first opens it, or those changes would be missing.
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::path companion = *source;
            companion += suffix;
            if (!fs::is_regular_file(companion, ec)) continue;
            fs::path companionTarget = target;
            companionTarget += suffix;
            fs::copy_file(companion, companionTarget, fs::copy_options::overwrite_existing);
        }
        c.log("[HistoryDB] Migration of legacy database successful.");
    } catch (const std::exception& e) {
        // A failed copy is logged and does not stop the opening.
        c.log(std::string("[HistoryDB] Legacy database copy notice: ") + e.what());
    }
}

// As an engine without FTS5: no virtual table can be made, and one that an
// earlier engine made cannot be used.
int denyFullText(void*, int action, const char* table, const char*, const char*, const char*) {
    // Refusing makes the statement fail when it is compiled, which is what createTables and the
    // probe in openDatabase take as a sign of no full-text search.
    if (action == SQLITE_CREATE_VTABLE) return SQLITE_DENY;
    // Comparing the first 14 characters, the length of dictations_fts, also covers the helper
    // tables whose names FTS5 builds from that name.
    const bool ftsTable = table && std::strncmp(table, "dictations_fts", 14) == 0;
    switch (action) {
        case SQLITE_READ: case SQLITE_INSERT: case SQLITE_UPDATE: case SQLITE_DELETE:
            return ftsTable ? SQLITE_DENY : SQLITE_OK;
        default:
            return SQLITE_OK;
    }
}

// Can be run again on a finished database. A failure in the first two statements goes to the
// caller; one in the full-text part is logged and leaves a usable history without it.
void createTables(Connection& c) {
    c.exec(kCreateTable);
    c.exec(kCreateIndex);
    try {
        // Asked before the table is made, since afterwards the answer would be yes and the older
        // rows would never be copied in, or would be copied again at each opening.
        const bool existed = c.tableExists("dictations_fts");
        // Keeps the table and its triggers together: a trigger left without its table would make
        // later writes to dictations fail.
        c.exec("SAVEPOINT fts_setup");
        try {
            c.exec(kCreateFts);
            c.exec(kCreateInsertTrigger);
            c.exec(kCreateDeleteTrigger);
            c.exec(kCreateUpdateTrigger);
            // Rows stored before the full-text table existed (an older
            // file, or one whose full-text part failed before) become
            // searchable now.
            if (!existed) c.exec("INSERT INTO dictations_fts(id, text) SELECT id, text FROM dictations");
            c.exec("RELEASE fts_setup");
        } catch (...) {
            c.execQuietly("ROLLBACK TO fts_setup");
            c.execQuietly("RELEASE fts_setup");
            throw;
        }
    } catch (const std::exception& e) {
        c.log(std::string("[HistoryDB] FTS5 setup notice (fallback to LIKE): ") + e.what());
    }
}

bool isBlank(std::string_view text) { return text::trimSpace(text).empty(); }

void migrateLegacyJson(Connection& c) {
    const fs::path dir = platform::currentDirectory();
    const fs::path file = dir / "history.json";
    std::error_code ec;
    if (!fs::exists(file, ec)) return;
    try {
        auto text = platform::readFile(file);
        if (!text) throw std::runtime_error("cannot read " + platform::pathToUtf8(file));
        if (isBlank(*text)) return;
        DecodedDictations decoded = decodeDictations(*text);
        if (decoded.isArray && decoded.elementCount > 0) {
            c.log("[HistoryDB] Migrating " + std::to_string(decoded.elementCount) + " items from history.json...");
            std::vector<Row> rows;
            rows.reserve(decoded.items.size());
            for (const auto& item : decoded.items) rows.push_back(rowFromItem(item));
            Transaction t(c);
            // Ignoring conflicts keeps a row already in the database over the one from the file.
            // It also makes a repeated import harmless if the rename below did not happen last
            // time.
            insertRows(c, rows, Conflict::ignore);
            t.commit();
            c.log("[HistoryDB] Migration complete.");
        }
        const fs::path backup = dir / "history.json.migrated_bak";
        // The file is renamed after the commit, so a failure before that leaves it in place for
        // the next opening to try again.
        if (fs::exists(backup)) fs::remove(backup);
        fs::rename(file, backup);
    } catch (const std::exception& e) {
        c.log(std::string("[HistoryDB] Legacy migration notice: ") + e.what());
    }
}

void openDatabase(Connection& c, const Options& o) {
    if (c.db) return;
    const fs::path path = o.databasePath ? *o.databasePath : databaseFolder(o) / "quelvar.db";
    const std::string pathText = platform::pathToUtf8(path);
    c.log("[HistoryDB] Quelvar database path: " + pathText);

    std::error_code ec;
    // Must come before the engine opens the path, because opening creates the file and the copy
    // would then find its target taken.
    if (!fs::exists(path, ec)) copyLegacyDatabase(c, o, path);

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(pathText.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle, which carries the message and has to be closed;
        // closing a null handle does nothing.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqlError(rc, "cannot open " + pathText + ": " + message);
    }
    c.db = db;
    // Another program (a backup tool, a second copy) may hold the file for a
    // moment: wait for it rather than lose the write.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    registerFunctions(c);
    try {
        if (o.withoutFullText) sqlite3_set_authorizer(db, denyFullText, nullptr);
        // Schema version 1; the tables are made when the file is new.
        Transaction t(c);
        std::int64_t version = 0;
        {
            auto s = c.prepare("PRAGMA user_version");
            if (s.step()) version = s.integer(0);
        }
        // A new file reports version 0. The number is raised in the same transaction that makes
        // the tables, so a file marked 1 has its main table.
        if (version == 0) {
            createTables(c);
            c.exec("PRAGMA user_version = 1");
        }
        t.commit();
    } catch (...) {
        c.close();
        throw;
    }

    try {
        // Run after the commit, because the engine cannot switch to WAL inside a transaction.
        // Failure here costs speed or concurrency, not the database, so it is just logged.
        c.exec("PRAGMA journal_mode = WAL;");
        c.exec("PRAGMA synchronous = NORMAL;");
    } catch (const std::exception& e) {
        c.log(std::string("[HistoryDB] Pragma configuration notice: ") + e.what());
    }
    // A replaced row fires the delete trigger too.
    if (!o.keepEngineTriggerDefault) c.execQuietly("PRAGMA recursive_triggers = ON;");

    try {
        // Run for existing files too, so a full-text part that could not be made earlier gets
        // another chance at this opening.
        createTables(c);
    } catch (...) {
        c.close();
        throw;
    }

    try {
        // Returns no rows, yet the engine must load the full-text table to compile it. This shows
        // whether searches can use it, even where the table exists but its module does not.
        auto probe = c.prepare("SELECT * FROM dictations_fts LIMIT 0;");
        probe.run();
        c.fts = true;
    } catch (...) {
        c.fts = false;
    }

    migrateLegacyJson(c);
}

}  // namespace
}  // namespace history

// --- The service ---

HistoryDatabaseService& HistoryDatabaseService::instance() {
    // Never destroyed: the connection stays open for the life of the
    // process, and no thread is joined while the module unloads.
    static HistoryDatabaseService* service = new HistoryDatabaseService();
    return *service;
}

HistoryDatabaseService::HistoryDatabaseService() : HistoryDatabaseService(Options{}) {}

HistoryDatabaseService::HistoryDatabaseService(Options options)
    : _options(std::move(options)), _worker(std::make_unique<history::Worker>()) {}

// The worker is stopped before the other members go, because a queued opening job writes to
// _ftsAvailable through a plain pointer.
HistoryDatabaseService::~HistoryDatabaseService() { _worker.reset(); }

std::int64_t HistoryDatabaseService::_now() const {
    return _options.clock ? _options.clock() : datetime::nowMicros();
}

void HistoryDatabaseService::_issueOpening(Loop& uiLoop) {
    // While an opening is under way or done, further calls do nothing.
    if (*_openState != OpenState::closed) return;
    *_openState = OpenState::opening;

    // Make sure the engine loads before any file is opened.
    sqlite3_initialize();
    sqlite3* probe = nullptr;
    // The handle is closed even when the open failed, since one may have been returned all the
    // same.
    if (sqlite3_open(":memory:", &probe) == SQLITE_OK || probe) sqlite3_close(probe);

    Loop* loop = &uiLoop;
    auto state = _openState;
    std::atomic<bool>* fts = &_ftsAvailable;
    // Copied, so the job does not read the service's own options from the worker thread.
    Options options = _options;
    _worker->enqueue(loop, [loop, state, fts, options](history::Connection& c) {
        bool opened = false;
        try {
            history::openDatabase(c, options);
            c.openError = nullptr;
            opened = true;
        } catch (...) {
            c.openError = std::current_exception();
        }
        fts->store(opened && c.fts);
        // The state is changed on the loop, not on the worker. After a failure it goes back to
        // closed, so a later call can try again.
        loop->post([state, opened] { *state = opened ? OpenState::open : OpenState::closed; });
    });
}

Task<void> HistoryDatabaseService::database() {
    return _run<void>([](history::Connection&) {});
}

Task<void> HistoryDatabaseService::insertDictation(const DictationItem& item) {
    // The row is built before the job is queued, so the caller's item need not outlive this call.
    return _run<void>([row = history::rowFromItem(item)](history::Connection& c) {
        history::writeRepairingIndex(c, [&] {
            // Replacing is a delete followed by an insert. The transaction undoes both if either
            // fails, so the old text is not lost and the write can be repeated.
            history::Transaction t(c);
            history::insertRows(c, {row}, history::Conflict::replace);
            t.commit();
        });
    });
}

Task<void> HistoryDatabaseService::deleteDictation(std::string id) {
    return _run<void>([id = std::move(id)](history::Connection& c) {
        history::writeRepairingIndex(c, [&] {
            // A single statement is atomic by itself, so no Transaction is needed for the retry.
            // An unknown id deletes nothing and is no error.
            auto s = c.cached("DELETE FROM dictations WHERE id = ?");
            s.bind(1, id);
            s.run();
        });
    });
}

Task<void> HistoryDatabaseService::clearAll() {
    return _run<void>([](history::Connection& c) {
        history::writeRepairingIndex(c, [&] {
            history::Transaction t(c);
            history::deleteRowsInBulk(c, "1", nullptr);
            t.commit();
        });
        // The bulk delete removes full-text rows whose id is still in dictations; this also takes
        // any left over from rows that no longer exist. The history is already gone by then, so a
        // failure is ignored.
        if (c.fts) c.execQuietly("DELETE FROM dictations_fts");
    });
}

// Every path returns a value, which the caller relies on when it dereferences the result. An
// argument wins over the stored setting, and a setting that cannot be read means that nothing is
// pruned.
std::optional<std::string> HistoryDatabaseService::_resolveRetention(std::optional<std::string> retention) {
    if (retention && !retention->empty()) return retention;
    try {
        auto value = AppStorage::readSettingValue("historyRetention");
        if (value && value->is_string()) return value->get<std::string>();
    } catch (...) {
    }
    return std::string("Keep forever");
}

Task<std::int64_t> HistoryDatabaseService::pruneOldDictations(std::optional<std::string> retention) {
    const std::string option = *_resolveRetention(std::move(retention));
    const int days = retentionDays(option);
    // Fixed when the call is made, so time spent waiting in the queue does not move it. For 30
    // days this goes back 2,592,000 seconds, counted in microseconds.
    const std::int64_t cutoff = _now() - static_cast<std::int64_t>(days) * 86400LL * datetime::kMicrosPerSecond;
    return _run<std::int64_t>([days, cutoff](history::Connection& c) -> std::int64_t {
        // With 0 days the cutoff equals the present moment, and going on would delete nearly the
        // whole history.
        if (days == 0) return 0;
        std::int64_t cutoffMs = cutoff / 1000;
        // Division rounds toward zero, so times before 1970 need one step down: -1500 microseconds
        // gives -1 with remainder -500, and becomes -2 milliseconds.
        if (cutoff % 1000 < 0) --cutoffMs;
        std::int64_t deleted = 0;
        history::writeRepairingIndex(c, [&] {
            history::Transaction t(c);
            // A dictation stamped exactly at the cutoff is kept.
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
    // Reads skip writeRepairingIndex: listDictations handles a failing full-text query itself by
    // matching substrings.
    return _run<std::vector<DictationItem>>(
        [limit, offset, searchQuery = std::move(searchQuery)](history::Connection& c) {
            return history::listDictations(c, limit, offset, searchQuery);
        });
}

Task<std::int64_t> HistoryDatabaseService::getTotalCount(std::optional<std::string> searchQuery) {
    return _run<std::int64_t>([searchQuery = std::move(searchQuery)](history::Connection& c) {
        return history::countDictations(c, searchQuery);
    });
}

}  // namespace quelvar
