/*
 * Tests reach the service through HistoryFixture, turn its tasks into plain values by running the
 * loop until they are ready, and can then read the file back through RawDb. SetUp puts the
 * environment, current folder, current loop and log sink in place before open() builds a service,
 * and TearDown undoes them in reverse once the service is gone. The lambdas from options() read
 * the fixture's clock and support folder when called, so a test can change either while a service
 * is open.
 */
#pragma once
// Shared by the history store tests: a service on a database file in a
// scratch folder, driven by a ManualLoop, with its debug lines captured, and
// a second plain SQLite connection to look at (or damage) the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/debug_log.h"
#include "core/manual_loop.h"
#include "core/task.h"
#include "wide_text.h"
#include "services/history/history_database_service.h"
#include "support/test_env.h"

namespace quelvar::testing {

// A plain connection to a database file, for checks behind the service.
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& path) {
        if (sqlite3_open(platform::pathToUtf8(path).c_str(), &_db) != SQLITE_OK) ADD_FAILURE() << "cannot open";
        // Waits up to five seconds for a lock held by the service's own connection instead of
        // failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(_db, 5000);
    }
    ~RawDb() { sqlite3_close_v2(_db); }
    sqlite3* handle() const { return _db; }

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
            sqlite3_free(error);
        }
    }
    // The first column of the first row as text ("" for none or NULL).
    std::string scalar(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(_db);
            return out;
        }
        // The type is checked first because SQLite returns a null pointer for a NULL column, which
        // a std::string cannot be assigned from.
        if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // Finalizing frees the column text, so it has been copied into out before this.
        sqlite3_finalize(s);
        return out;
    }
    // The leading zero makes empty text read as 0, while "12" becomes "012" and still reads as 12.
    // It suits counts, not negative values: "-5" would become "0-5" and read as 0.
    std::int64_t count(const std::string& sql) { return std::stoll("0" + scalar(sql)); }

    // A row with chosen stored values.
    void insert(const std::string& id, const std::string& text, std::int64_t timestampMs, std::int64_t wordCount = 1,
                std::int64_t wpm = 100, std::int64_t durationMs = 1000) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(_db,
                           "INSERT INTO dictations (id, text, timestamp, auto_pasted, duration_ms, word_count, wpm) "
                           "VALUES (?, ?, ?, 1, ?, ?, ?)",
                           -1, &s, nullptr);
        sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, timestampMs);
        // The column list puts the duration before the word count and speed, unlike this method's
        // parameters, so the bind numbers do not follow the parameter order.
        sqlite3_bind_int64(s, 4, durationMs);
        sqlite3_bind_int64(s, 5, wordCount);
        sqlite3_bind_int64(s, 6, wpm);
        // A failed prepare is reported here too: the statement is then null, and stepping it
        // returns an error rather than SQLITE_DONE.
        if (sqlite3_step(s) != SQLITE_DONE) ADD_FAILURE() << "insert " << id << ": " << sqlite3_errmsg(_db);
        sqlite3_finalize(s);
    }

private:
    sqlite3* _db = nullptr;
};

// A service on <scratch>/db/quelvar.db with a pinned clock. The current
// directory is a scratch folder too (for history.json), and APPDATA,
// LOCALAPPDATA and the application-support lookup point into the scratch
// folder so nothing outside it is touched.
class HistoryFixture : public ::testing::Test {
protected:
    // Declared first because the paths below are built from it, and so destroyed after every other
    // member.
    TempDir root;
    std::filesystem::path cwd = root.path() / "cwd";
    std::filesystem::path dbPath = root.path() / "db" / "quelvar.db";
    std::optional<EnvOverride> appData, localAppData;
    std::optional<CurrentDirOverride> dir;
    ManualLoop loop;
    std::unique_ptr<HistoryDatabaseService> service;
    // Cut to whole milliseconds, so 5,123,456 becomes 5,123,000 and a time that passes through
    // milliseconds comes back equal.
    std::int64_t nowMicros = datetime::nowMicros() / 1000 * 1000;
    std::optional<std::filesystem::path> support;

    std::mutex logMutex;
    std::vector<std::string> lines;

    void SetUp() override {
        std::filesystem::create_directories(cwd);
        std::filesystem::create_directories(dbPath.parent_path());
        appData.emplace("APPDATA", platform::pathToUtf8(root.path() / "roaming"));
        localAppData.emplace("LOCALAPPDATA", platform::pathToUtf8(root.path() / "local"));
        dir.emplace(cwd);
        Loop::setCurrent(&loop);
        setDebugSink([this](const std::string& line) {
            std::lock_guard lock(logMutex);
            lines.push_back(line);
        });
    }
    void TearDown() override {
        // The service goes first, while the loop, log sink and folders it may use still exist.
        // Running the loop then finishes what its end left queued.
        service.reset();
        loop.runPending();
        setDebugSink(nullptr);
        Loop::setCurrent(nullptr);
        dir.reset();
        localAppData.reset();
        appData.reset();
    }

    HistoryDatabaseService::Options options() {
        HistoryDatabaseService::Options o;
        o.databasePath = dbPath;
        o.supportDirectory = [this] { return support; };
        o.clock = [this] { return nowMicros; };
        return o;
    }
    HistoryDatabaseService& open(HistoryDatabaseService::Options o) {
        // The old service is destroyed before the new one is built, so a test can reopen the same
        // file without two services holding it.
        service.reset();
        loop.runPending();
        service = std::make_unique<HistoryDatabaseService>(std::move(o));
        return *service;
    }
    HistoryDatabaseService& open() { return open(options()); }

    template <typename T>
    T await(Task<T> task) {
        EXPECT_TRUE(loop.runUntil([&] { return task.isReady(); }, 30000));
        if constexpr (std::is_void_v<T>) task.get();
        else return std::move(task.get());
    }
    // The error text of a task that must fail.
    template <typename T>
    std::string failure(Task<T> task) {
        EXPECT_TRUE(loop.runUntil([&] { return task.isReady(); }, 30000));
        if (!task.failed()) {
            ADD_FAILURE() << "the task succeeded";
            return {};
        }
        try {
            std::rethrow_exception(task.error());
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "?";
        }
    }

    std::vector<std::string> logLines() {
        // Pending work runs before the lock is taken, because a line it logs enters the sink,
        // which locks the same non-recursive mutex.
        loop.runPending();
        std::lock_guard lock(logMutex);
        return lines;
    }
    int linesStartingWith(const std::string& prefix) {
        int n = 0;
        // Searching backwards from position 0 can match only at the start of the line, and each
        // match adds one.
        for (const auto& l : logLines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    static DictationItem item(const std::string& id, const std::string& text, std::int64_t timestampMicros,
                              std::int64_t durationMs = 3000, bool autoPasted = true) {
        // The constructor takes the paste flag before the duration, the reverse of this helper.
        // Swapped arguments would still compile, since both types convert to each other.
        return DictationItem(id, text, timestampMicros, autoPasted, durationMs);
    }
    std::vector<std::string> ids(const std::vector<DictationItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.id());
        return out;
    }
};

}  // namespace quelvar::testing
