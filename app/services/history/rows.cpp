#include "services/history/rows.h"

#include <algorithm>
#include <stdexcept>

#include "core/date_time.h"
#include "services/history/schema.h"

namespace quelvar::history {

Row rowFromItem(const DictationItem& item) {
    const int words = item.wordCount();  // counted once for both columns
    const std::int64_t duration = std::clamp<std::int64_t>(item.durationMs(), 0, kMaxStoredDurationMs);
    return Row{item.id(), item.text(), item.timestampMillis(), item.autoPasted() ? 1 : 0,
               duration,  words,       DictationItem::wordsPerMinute(words, duration)};
}

namespace {

constexpr const char* kInsertReplace =
    "INSERT OR REPLACE INTO dictations (id, text, timestamp, auto_pasted, duration_ms, word_count, wpm) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kInsertIgnore =
    "INSERT OR IGNORE INTO dictations (id, text, timestamp, auto_pasted, duration_ms, word_count, wpm) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kInsertNew =
    "INSERT INTO dictations (id, text, timestamp, auto_pasted, duration_ms, word_count, wpm) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";

}  // namespace

DictationItem mapToDictationItem(const Statement& s, int first) {
    std::string id = s.text(first);
    std::string text = s.isNull(first + 1) ? std::string() : s.text(first + 1);
    if (s.type(first + 2) != SQLITE_INTEGER) throw std::runtime_error("a stored timestamp is not an integer");
    std::int64_t ms = s.integer(first + 2);
    if (ms > datetime::kMaxTimestampMillis || ms < -datetime::kMaxTimestampMillis)
        throw std::runtime_error("a stored timestamp is out of range: " + std::to_string(ms));
    bool autoPasted = s.isNull(first + 3) ? true : s.integer(first + 3) == 1;
    std::int64_t durationMs = s.isNull(first + 4) ? 0 : s.integer(first + 4);
    return DictationItem(std::move(id), std::move(text), ms * 1000, autoPasted, durationMs);
}

void insertRows(Connection& c, const std::vector<Row>& rows, Conflict conflict) {
    auto insert = c.cached(conflict == Conflict::replace  ? kInsertReplace
                           : conflict == Conflict::ignore ? kInsertIgnore
                                                          : kInsertNew);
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
        insert.reset();
    }
}

std::int64_t deleteRowsInBulk(Connection& c, const std::string& where,
                              const std::function<void(Statement&)>& bindArgs) {
    auto plainDelete = [&] {
        auto s = c.prepare("DELETE FROM dictations WHERE " + where);
        if (bindArgs) bindArgs(s);
        s.run();
        return static_cast<std::int64_t>(sqlite3_changes64(c.db));
    };
    if (!c.tableExists("dictations_fts")) return plainDelete();

    // The delete trigger looks rows up by an unindexed column, one scan of
    // the full-text table per deleted row. Removing the full-text rows as
    // one set and the trigger for the time of the delete keeps this one
    // scan in all. When most rows go, making the full-text table anew from
    // the rows that stay is cheaper still: its cost follows the smaller
    // side. The savepoint makes it all or nothing.
    c.exec("SAVEPOINT bulk_delete");
    try {
        std::int64_t selected = 0;
        {
            auto count = c.prepare("SELECT COUNT(*) FROM dictations WHERE " + where);
            if (bindArgs) bindArgs(count);
            if (count.step()) selected = count.integer(0);
        }
        const std::int64_t total = c.scalar("SELECT COUNT(*) FROM dictations");
        std::int64_t deleted = 0;
        if (selected * 2 > total) {
            const TriggerSet held = dropTriggers(c);
            deleted = plainDelete();
            refillFullText(c);
            createTriggers(c, held);
        } else {
            auto ftsDelete =
                c.prepare("DELETE FROM dictations_fts WHERE id IN (SELECT id FROM dictations WHERE " + where + ")");
            if (bindArgs) bindArgs(ftsDelete);
            ftsDelete.run();
            const bool trigger = c.triggerExists("trg_dictations_ad");
            if (trigger) c.exec("DROP TRIGGER trg_dictations_ad");
            deleted = plainDelete();
            if (trigger) c.exec(kCreateDeleteTrigger);
        }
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

// An expression that the full-text row of `text` matches: its longest
// distinct words, each a quoted phrase. Empty when the text has no words.
std::string ownWordsExpression(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    std::sort(words.begin(), words.end(), [](std::string_view a, std::string_view b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    if (words.size() > 8) words.resize(8);  // long words are the rare ones
    std::string expr;
    for (std::string_view word : words) {
        if (!expr.empty()) expr += ' ';
        expr += '"';
        for (char ch : word) {
            if (ch == '"') expr += '"';
            expr += ch;
        }
        expr += '"';
    }
    return expr;
}

}  // namespace

void deleteOne(Connection& c, const std::string& id) {
    Transaction t(c);
    std::string text;
    {
        auto find = c.cached("SELECT text FROM dictations WHERE id = ?");
        find.bind(1, id);
        if (!find.step()) return t.commit();
        text = find.text(0);
    }
    auto plainDelete = [&] {
        auto remove = c.cached("DELETE FROM dictations WHERE id = ?");
        remove.bind(1, id);
        remove.run();
    };
    const std::string expr = c.fts ? ownWordsExpression(text) : std::string();
    if (expr.empty() || !c.triggerExists("trg_dictations_ad")) {
        plainDelete();
        return t.commit();
    }
    // The delete trigger looks the full-text row up by an unindexed column,
    // a scan of the whole full-text table. The row's own words find it
    // through the index instead; it is removed by its rowid, and the trigger
    // is held back for the delete inside this transaction.
    std::int64_t removed = 0;
    try {
        auto ftsDelete = c.cached(
            "DELETE FROM dictations_fts WHERE rowid IN "
            "(SELECT rowid FROM dictations_fts WHERE dictations_fts MATCH ? AND id = ?)");
        ftsDelete.bind(1, expr).bind(2, id);
        ftsDelete.run();
        removed = sqlite3_changes64(c.db);
    } catch (const SqlError& e) {
        if (e.isCorruption()) throw;
    }
    if (removed == 0) {
        // An index out of step with the table: the trigger's own way.
        plainDelete();
        return t.commit();
    }
    c.exec("DROP TRIGGER trg_dictations_ad");
    plainDelete();
    c.exec(kCreateDeleteTrigger);
    t.commit();
}

}  // namespace quelvar::history
