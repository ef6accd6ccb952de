#include "services/history/schema.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/unicode_text.h"
#include "platform/app_support.h"
#include "platform/env.h"
#include "platform/files.h"
#include "wide_text.h"
#include "services/history/backup.h"
#include "services/history/rows.h"

namespace quelvar::history {

namespace fs = std::filesystem;

namespace {

// Another program (a backup tool, a second copy) may hold the file for a
// moment: a write waits this long for it rather than being lost.
constexpr int kBusyTimeoutMs = 5000;

using Options = HistoryStoreOptions;

// A lookup that throws counts as having no such folder, so each caller goes on with what else it
// has.
std::optional<fs::path> supportDirectory(const Options& o) {
    try {
        return o.supportDirectory ? o.supportDirectory() : platform::applicationSupportDirectory();
    } catch (...) {
        return std::nullopt;
    }
}

// APPDATA wins when it is set, and the support folder is asked for only without it. Any failure on
// the way, including a folder that cannot be created, falls back to the current directory instead
// of stopping the open.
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

// The first candidate that exists is copied, with the APPDATA one ahead of the support folder.
// Errors are logged and not thrown, so the open that follows still goes ahead.
void copyLegacyDatabase(Connection& c, const Options& o, const fs::path& target) {
    std::vector<fs::path> candidates;
    if (auto appData = platform::getEnv("APPDATA"))
        candidates.push_back(platform::pathFromUtf8(*appData) / "com.example" / "orvandel" / "mirelund.db");
    if (auto support = supportDirectory(o)) candidates.push_back(*support / "mirelund.db");

    std::error_code ec;
    const fs::path* source = nullptr;
    for (const auto& candidate : candidates) {
        if (fs::is_regular_file(candidate, ec)) {
            source = &candidate;
            break;
        }
    }
    if (!source) return;
    try {
        c.log("[HistoryDB] Migrating legacy SQLite database from " + platform::pathToUtf8(*source) + " to " +
              platform::pathToUtf8(target) + "...");
        fs::copy_file(*source, target);
        // Committed rows may still sit in the write-ahead log alone, so the main file without its
        // companions could lack the latest ones.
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
        c.log(std::string("[HistoryDB] Legacy database copy notice: ") + e.what());
    }
}

// As an engine without FTS5: no virtual table can be made, and one that an
// earlier engine made cannot be used.
int denyFullText(void*, int action, const char* table, const char*, const char*, const char*) {
    if (action == SQLITE_CREATE_VTABLE) return SQLITE_DENY;
    // 14 is the length of the name without its terminator, so this is a prefix match: it also
    // covers the tables FTS5 keeps its data in, such as dictations_fts_data.
    const bool ftsTable = table && std::strncmp(table, "dictations_fts", 14) == 0;
    switch (action) {
        case SQLITE_READ: case SQLITE_INSERT: case SQLITE_UPDATE: case SQLITE_DELETE:
            return ftsTable ? SQLITE_DENY : SQLITE_OK;
        default:
            return SQLITE_OK;
    }
}

// Runs on every open, and twice for a new file, so its statements must accept objects that already
// exist. An error in the first two reaches the caller; one in the full-text part is rolled back
// and logged, leaving the base table usable.
void createTables(Connection& c) {
    c.exec(kCreateTable);
    c.exec(kCreateIndex);
    try {
        // Must be read before kCreateFts runs: afterwards the table is there in either case, and
        // older rows would not be filled in.
        const bool existed = c.tableExists("dictations_fts");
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
            // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE after
            // it.
            c.execQuietly("ROLLBACK TO fts_setup");
            c.execQuietly("RELEASE fts_setup");
            throw;
        }
    } catch (const std::exception& e) {
        c.log(std::string("[HistoryDB] FTS5 setup notice (fallback to LIKE): ") + e.what());
    }
}

bool isBlank(std::string_view text) { return text::trimSpace(text).empty(); }

// Imports history.json from the current directory and then renames it, so the next open does not
// find it again. A blank file is left where it is; content that decodes to no array, or to an
// empty one, is renamed without an import.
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
            // Ids already stored keep their stored row, so repeating the import after a failed
            // rename adds nothing twice.
            insertRows(c, rows, Conflict::ignore);
            t.commit();
            c.log("[HistoryDB] Migration complete.");
        }
        const fs::path backup = dir / "history.json.migrated_bak";
        if (fs::exists(backup)) fs::remove(backup);
        fs::rename(file, backup);
    } catch (const std::exception& e) {
        c.log(std::string("[HistoryDB] Legacy migration notice: ") + e.what());
    }
}

// The drop and refill sit in one savepoint, so a failure brings the old table back. The result is
// reported as false, not thrown, because writeRepairingIndex has another way to go on.
bool rebuildFullText(Connection& c) {
    c.exec("SAVEPOINT fts_rebuild");
    try {
        refillFullText(c);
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

// Reports which triggers were there, so that createTriggers restores just those and a database
// without full text does not gain any. Call both inside one transaction or savepoint, or a failure
// in between leaves the triggers missing.
TriggerSet dropTriggers(Connection& c) {
    TriggerSet held;
    // The loop copies the pairs, but each carries the address of a flag, so writing through it
    // sets the field in held.
    for (auto [name, flag] : {std::pair{"trg_dictations_ai", &held.onInsert},
                              std::pair{"trg_dictations_ad", &held.onDelete},
                              std::pair{"trg_dictations_au", &held.onUpdate}}) {
        if (!c.triggerExists(name)) continue;
        c.exec(std::string("DROP TRIGGER ") + name);
        *flag = true;
    }
    return held;
}

void createTriggers(Connection& c, const TriggerSet& triggers) {
    if (triggers.onInsert) c.exec(kCreateInsertTrigger);
    if (triggers.onDelete) c.exec(kCreateDeleteTrigger);
    if (triggers.onUpdate) c.exec(kCreateUpdateTrigger);
}

void refillFullText(Connection& c) {
    c.exec("DROP TABLE IF EXISTS dictations_fts");
    c.exec(kCreateFts);
    // One statement: the full-text table gathers the terms of all rows in
    // memory and writes them as few segments.
    c.exec("INSERT INTO dictations_fts(id, text) SELECT id, text FROM dictations");
}

namespace {

// The word rule the stored figures follow. Rows written under an earlier
// rule (whitespace splitting, which counted a Japanese sentence as one word)
// are counted again once, in SQL by the rule itself, and the rule's number
// is kept in a table of its own that older copies of the program ignore.
constexpr int kWordRule = 2;

// The new rule number is committed together with the new figures, so a failed recount is tried
// again at the next open. With 1 stored, 1 >= 2 is false and the rows are recounted; the table
// then holds 2 and later opens return early.
void recountFigures(Connection& c) {
    try {
        c.exec("CREATE TABLE IF NOT EXISTS quelvar_word_rule (version INTEGER NOT NULL)");
        if (c.scalar("SELECT MAX(version) FROM quelvar_word_rule") >= kWordRule) return;
        Transaction t(c);
        // The text does not change, so the full-text table stays as it is.
        const TriggerSet held = dropTriggers(c);
        // IS NOT treats NULL as a value, so rows with no stored count are filled in too, where <>
        // would pass over them.
        c.exec("UPDATE dictations SET word_count = quelvar_word_count(text) "
               "WHERE word_count IS NOT quelvar_word_count(text)");
        // Comes second because the speed is worked out from the word_count just corrected.
        c.exec("UPDATE dictations SET wpm = quelvar_wpm(word_count, duration_ms) "
               "WHERE wpm IS NOT quelvar_wpm(word_count, duration_ms)");
        createTriggers(c, held);
        c.exec("DELETE FROM quelvar_word_rule");
        c.exec("INSERT INTO quelvar_word_rule (version) VALUES (" + std::to_string(kWordRule) + ")");
        t.commit();
    } catch (const std::exception& e) {
        c.log(std::string("[HistoryDB] Word count notice: ") + e.what());
    }
}

}  // namespace

// Does nothing on a connection that is already open.
void openDatabase(Connection& c, const Options& o) {
    if (c.db) return;
    const fs::path path = o.databasePath ? *o.databasePath : databaseFolder(o) / "quelvar.db";
    const std::string pathText = platform::pathToUtf8(path);
    c.log("[HistoryDB] Quelvar database path: " + pathText);

    std::error_code ec;
    // Has to come before the open, which would create an empty file at this path.
    if (!fs::exists(path, ec)) copyLegacyDatabase(c, o, path);

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(pathText.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails; it holds the message and still
        // has to be closed. c.db is not set until the open has succeeded.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqlError(rc, "cannot open " + pathText + ": " + message);
    }
    c.db = db;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // recountFigures calls these functions from SQL, so they must be registered before it runs.
    registerFunctions(c);
    try {
        // Set before any table is made, so that createTables already meets the refusal and falls
        // back.
        if (o.withoutFullText) sqlite3_set_authorizer(db, denyFullText, nullptr);
        // Schema version 1; the tables are made when the file is new.
        Transaction t(c);
        std::int64_t version = 0;
        {
            auto s = c.prepare("PRAGMA user_version");
            if (s.step()) version = s.integer(0);
        }
        if (version == 0) {
            createTables(c);
            c.exec("PRAGMA user_version = 1");
        }
        t.commit();
    } catch (...) {
        // The transaction and its statement belong to the try block, so they are destroyed before
        // the connection closes.
        c.close();
        throw;
    }

    try {
        // SQLite does not allow a switch to WAL inside a transaction, so this waits until the one
        // above has committed.
        c.exec("PRAGMA journal_mode = WAL;");
        c.exec("PRAGMA synchronous = NORMAL;");
    } catch (const std::exception& e) {
        c.log(std::string("[HistoryDB] Pragma configuration notice: ") + e.what());
    }
    // A replaced row fires the delete trigger too.
    if (!o.keepEngineTriggerDefault) c.execQuietly("PRAGMA recursive_triggers = ON;");

    try {
        // A file already at version 1 skipped the call above; here it gains whatever full-text
        // parts it lacks.
        createTables(c);
    } catch (...) {
        c.close();
        throw;
    }
    try {
        // The index affects speed and not results, so the open goes on without it.
        c.exec(kCreateStatsIndex);
    } catch (const std::exception& e) {
        c.log(std::string("[HistoryDB] Statistics index notice: ") + e.what());
    }

    try {
        // LIMIT 0 reads no rows, but preparing the statement already fails if the table is absent,
        // its module is unavailable or the authorizer refuses it.
        auto probe = c.prepare("SELECT * FROM dictations_fts LIMIT 0;");
        probe.run();
        c.fts = true;
    } catch (...) {
        c.fts = false;
    }

    recountFigures(c);
    // Can follow the recount, since rowFromItem gives imported rows their figures by the current
    // rule.
    migrateLegacyJson(c);
}

// Runs `write` at most twice, so a first run that throws must leave nothing half done. An error
// from the second run goes to the caller.
void writeRepairingIndex(Connection& c, const std::function<void()>& write) {
    try {
        write();
        return;
    } catch (const SqlError& e) {
        // Other errors, and damage in a database with no full-text table, are not something a
        // rebuild can cure.
        if (!e.isCorruption() || !c.tableExists("dictations_fts")) throw;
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
    // With the triggers gone the write does not touch the damaged table. Dropping, writing and
    // restoring commit together, so the stored file is not left without its triggers.
    Transaction t(c);
    const TriggerSet held = dropTriggers(c);
    write();
    createTriggers(c, held);
    t.commit();
}

}  // namespace quelvar::history
