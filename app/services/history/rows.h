#pragma once
// Records and rows of the `dictations` table: the mapping both ways, and
// writing and deleting rows with the full-text table kept in step.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/dictation_item.h"
#include "services/history/sqlite.h"

namespace quelvar::history {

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
inline constexpr std::string_view kItemColumns = "id, text, timestamp, auto_pasted, duration_ms";
// A stored timestamp outside the range of instants fails the read.
DictationItem mapToDictationItem(const Statement& s, int first = 0);

// Conflict::none is for rows known to be new (a plain insert, which fails on
// a stored id): the cheapest per row.
enum class Conflict { replace, ignore, none };

// Writes rows in the current transaction. With Conflict::replace a row with
// the same id is replaced, and the replaced text leaves the search index.
void insertRows(Connection& c, const std::vector<Row>& rows, Conflict conflict);

// Deletes the rows of `dictations` that `where` selects (with `bindArgs`
// binding its parameters from 1), and their full-text rows, with one pass
// over the full-text table. Inside the caller's transaction.
// Returns how many rows of `dictations` were deleted.
std::int64_t deleteRowsInBulk(Connection& c, const std::string& where,
                              const std::function<void(Statement&)>& bindArgs);

// Deletes the dictation with this id (nothing when there is none) and its
// full-text row, in its own transaction, without scanning the full-text
// table.
void deleteOne(Connection& c, const std::string& id);


}  // namespace quelvar::history
