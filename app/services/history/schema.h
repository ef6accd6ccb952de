#pragma once
// The stored format of the history (table, index, full-text table and its
// triggers, schema version 1), the opening sequence with the legacy
// migrations, and the repair of a damaged full-text table.
#include <functional>

#include "services/history/sqlite.h"
#include "services/history/store_options.h"

namespace quelvar::history {

inline constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS dictations ("
    "id TEXT PRIMARY KEY, "
    "text TEXT NOT NULL, "
    "timestamp INTEGER NOT NULL, "
    "auto_pasted INTEGER NOT NULL DEFAULT 1, "
    "duration_ms INTEGER NOT NULL DEFAULT 0, "
    "word_count INTEGER NOT NULL DEFAULT 0, "
    "wpm INTEGER NOT NULL DEFAULT 0)";
inline constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS idx_dictations_timestamp ON dictations(timestamp DESC)";
// Not part of the format: an index that serves the statistics from the
// figures alone, which older readers ignore.
inline constexpr const char* kCreateStatsIndex =
    "CREATE INDEX IF NOT EXISTS idx_dictations_figures ON dictations(timestamp, word_count, wpm, duration_ms)";
inline constexpr const char* kCreateFts =
    "CREATE VIRTUAL TABLE IF NOT EXISTS dictations_fts USING fts5(id UNINDEXED, text, tokenize = 'unicode61')";
inline constexpr const char* kCreateInsertTrigger =
    "CREATE TRIGGER IF NOT EXISTS trg_dictations_ai AFTER INSERT ON dictations BEGIN "
    "INSERT INTO dictations_fts(id, text) VALUES (new.id, new.text); END";
inline constexpr const char* kCreateDeleteTrigger =
    "CREATE TRIGGER IF NOT EXISTS trg_dictations_ad AFTER DELETE ON dictations BEGIN "
    "DELETE FROM dictations_fts WHERE id = old.id; END";
inline constexpr const char* kCreateUpdateTrigger =
    "CREATE TRIGGER IF NOT EXISTS trg_dictations_au AFTER UPDATE ON dictations BEGIN "
    "DELETE FROM dictations_fts WHERE id = old.id; "
    "INSERT INTO dictations_fts(id, text) VALUES (new.id, new.text); END";

// The opening sequence: folder and file, legacy database copy, schema,
// journal modes, full-text probe, legacy JSON history. Throws when the file
// cannot be opened or its table made.
void openDatabase(Connection& c, const HistoryStoreOptions& options);

// Runs a write (with its own transaction). When it fails because the
// full-text table is damaged, the table is rebuilt from `dictations` and the
// write runs again; when even that fails, the write runs without the
// full-text triggers and searches use the substring match.
void writeRepairingIndex(Connection& c, const std::function<void()>& write);

// The full-text triggers, held back inside the caller's transaction by bulk
// writes that keep the full-text table in step as one set (one statement
// instead of one per row). A rollback brings them back.
struct TriggerSet {
    bool onInsert = false;
    bool onDelete = false;
    bool onUpdate = false;
};
// Drops the triggers that exist and says which they were.
TriggerSet dropTriggers(Connection& c);
// Makes those triggers again.
void createTriggers(Connection& c, const TriggerSet& triggers);

// Makes the full-text table anew from `dictations`, in the caller's
// transaction (the triggers are not touched).
void refillFullText(Connection& c);

// SQL functions of the store's connection: quelvar_local_hour, and the
// dictation's own word count and speed (quelvar_word_count, quelvar_wpm).
void registerFunctions(Connection& c);

}  // namespace quelvar::history
